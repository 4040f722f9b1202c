/*
 * Reads and writes references to recordings. The kind name ties the two directions together:
 * toJson() stamps it as "type", and Attachment::fromJson checks it before passing the object to
 * AudioAttachment::fromJson, which does not look at the type itself.
 */
#include "models/audio_attachment.h"

QString attachmentTypeName(AttachmentType type)
{
    switch (type) {
    case AttachmentType::audio: return QStringLiteral("audio");
    }
    return {};
}

AudioAttachment AudioAttachment::fromJson(const Json& obj)
{
    using namespace jsonread;
    AudioAttachment a;
    a.id = requiredText(obj, "id");
    a.createdAt = requiredTimestamp(obj, "createdAt");
    a.fileName = requiredText(obj, "fileName");
    a.durationMs = requiredInt(obj, "durationMs");
    a.label = text(obj, "label");
    return a;
}

Json AudioAttachment::toJson() const
{
    Json j = Json::object();
    j["type"] = attachmentTypeName(AttachmentType::audio).toStdString();
    j["id"] = jsonwrite::text(id);
    j["createdAt"] = jsonwrite::stamp(createdAt);
    j["fileName"] = jsonwrite::text(fileName);
    j["durationMs"] = durationMs;
    j["label"] = jsonwrite::text(label);
    return j;
}

AudioAttachment AudioAttachment::copyWith(const QString& newLabel) const
{
    AudioAttachment a = *this;
    a.label = newLabel;
    return a;
}

std::optional<AudioAttachment> Attachment::fromJson(const Json& obj)
{
    auto it = obj.find("type");
    // The order matters: the iterator is dereferenced only once the key is known to exist. After
    // the type matches, a failure in the audio reader passes through to the caller instead of
    // becoming nullopt.
    if (it == obj.end() || !it->is_string() || *it != attachmentTypeName(AttachmentType::audio).toStdString())
        return std::nullopt;
    return AudioAttachment::fromJson(obj);
}
