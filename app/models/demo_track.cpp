/*
 * Reads and writes one layer of a demo. Reading starts from a default-built layer and overlays the
 * stored values, while writing leaves out several settings when they are at rest, so for those a
 * missing key and the default mean the same. A new setting therefore needs the same default in the
 * struct, the reader and the condition in the writer.
 */
#include "models/demo_track.h"

#include <algorithm>

DemoTrack DemoTrack::fromJson(const Json& obj)
{
    using namespace jsonread;
    DemoTrack t;
    // The layer already has a fresh id from its initializer, which stays when none is stored. Such
    // a record gets a different id on each read until it is saved.
    if (auto id = optText(obj, "id"))
        t.id = *id;
    t.name = text(obj, "name", QStringLiteral("Track"));
    t.fileName = text(obj, "fileName");
    t.durationMs = integer(obj, "durationMs", 0);
    t.muted = boolean(obj, "muted", false);
    t.offsetMs = integer(obj, "offsetMs", 0);
    // A stored 1.4 becomes 1.0 here, and the next save writes the clamped number.
    t.volume = std::clamp(real(obj, "volume", 1.0), 0.0, 1.0);
    t.pan = std::clamp(real(obj, "pan", 0.0), -1.0, 1.0);
    t.trimStartMs = integer(obj, "trimStartMs", 0);
    t.trimEndMs = integer(obj, "trimEndMs", 0);
    t.fadeInMs = integer(obj, "fadeInMs", 0);
    t.fadeOutMs = integer(obj, "fadeOutMs", 0);
    if (const Json* effects = optObject(obj, "effects")) {
        try {
            t.effects = TrackEffects::fromJson(*effects);
        } catch (const RecordReadError& err) {
            throw err.within(QStringLiteral("effects"));
        }
    }
    t.enhance = boolean(obj, "enhance", false);
    t.leadInMs = integer(obj, "leadInMs", 0);
    t.previousTakes = strictTextList(obj, "previousTakes");
    t.loopSpec = optText(obj, "loopSpec");
    t.loopGroupId = optText(obj, "loopGroupId");
    t.loopRole = optText(obj, "loopRole");
    return t;
}

Json DemoTrack::toJson() const
{
    Json j = Json::object();
    j["id"] = jsonwrite::text(id);
    j["name"] = jsonwrite::text(name);
    j["fileName"] = jsonwrite::text(fileName);
    j["durationMs"] = durationMs;
    j["muted"] = muted;
    j["offsetMs"] = offsetMs;
    j["volume"] = volume;
    if (pan != 0.0)
        j["pan"] = pan;
    j["trimStartMs"] = trimStartMs;
    j["trimEndMs"] = trimEndMs;
    j["fadeInMs"] = fadeInMs;
    j["fadeOutMs"] = fadeOutMs;
    if (effects.isActive())
        j["effects"] = effects.toJson();
    if (enhance)
        j["enhance"] = true;
    // Zero and negative values are both left out and read back as 0.
    if (leadInMs > 0)
        j["leadInMs"] = leadInMs;
    if (!previousTakes.isEmpty())
        j["previousTakes"] = jsonwrite::textList(previousTakes);
    if (loopSpec)
        j["loopSpec"] = jsonwrite::text(*loopSpec);
    if (loopGroupId)
        j["loopGroupId"] = jsonwrite::text(*loopGroupId);
    if (loopRole)
        j["loopRole"] = jsonwrite::text(*loopRole);
    return j;
}
