/*
 * Stores, compares and copies the effect settings of a layer, and guesses an instrument kind from
 * a layer's name. toJson drops what is not in effect and fromJson fills the gaps from defaults(),
 * so the defaults are part of the stored format: changing one changes how existing layers read.
 */
#include "models/track_effects.h"

#include <initializer_list>

namespace {

const QString kNone = QStringLiteral("none");

// Case-sensitive substring search; kindFromName lowers the text before calling it.
bool containsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts)
        if (text.contains(QLatin1String(part)))
            return true;
    return false;
}

} // namespace

const TrackEffects& TrackEffects::defaults()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const TrackEffects value;
    return value;
}

TrackEffects TrackEffects::fromJson(const Json& value)
{
    using namespace jsonread;
    // Must come before the object test, which would reject null with an error.
    if (value.is_null())
        return defaults();
    if (!value.is_object())
        throw RecordReadError(QString(), QStringLiteral("expected an object, found %1").arg(typeName(value)));
    const TrackEffects& d = defaults();
    return {
        .cleanup = boolean(value, "cleanup", d.cleanup),
        .reverb = real(value, "reverb", d.reverb),
        .reverbSize = real(value, "reverbSize", d.reverbSize),
        .tone = text(value, "tone", d.tone),
        .compress = real(value, "compress", d.compress),
        .modType = text(value, "modType", d.modType),
        .modAmount = real(value, "modAmount", d.modAmount),
        .delayMs = real(value, "delayMs", d.delayMs),
        .delayFeedback = real(value, "delayFeedback", d.delayFeedback),
        .delayMix = real(value, "delayMix", d.delayMix),
    };
}

// An effect's secondary settings are written only while its main one is on. With reverb 0 and
// reverbSize 0.8 nothing is written, and reverbSize reads back as 0.5.
Json TrackEffects::toJson() const
{
    Json j = Json::object();
    if (cleanup)
        j["cleanup"] = true;
    if (reverb > 0) {
        j["reverb"] = reverb;
        j["reverbSize"] = reverbSize;
    }
    if (tone != kNone)
        j["tone"] = jsonwrite::text(tone);
    if (compress > 0)
        j["compress"] = compress;
    if (modType != kNone) {
        j["modType"] = jsonwrite::text(modType);
        j["modAmount"] = modAmount;
    }
    if (delayMs > 0) {
        j["delayMs"] = delayMs;
        j["delayFeedback"] = delayFeedback;
        j["delayMix"] = delayMix;
    }
    return j;
}

// Tests the same six conditions as toJson, so it is false exactly when toJson gives an empty
// object. A new effect must be added to both.
bool TrackEffects::isActive() const
{
    return cleanup || reverb > 0 || tone != kNone || compress > 0 || modType != kNone || delayMs > 0;
}

// An unset change keeps the present value; a set one wins even when it is 0 or false.
TrackEffects TrackEffects::copyWith(const Changes& c) const
{
    return {
        .cleanup = c.cleanup.value_or(cleanup),
        .reverb = c.reverb.value_or(reverb),
        .reverbSize = c.reverbSize.value_or(reverbSize),
        .tone = c.tone.value_or(tone),
        .compress = c.compress.value_or(compress),
        .modType = c.modType.value_or(modType),
        .modAmount = c.modAmount.value_or(modAmount),
        .delayMs = c.delayMs.value_or(delayMs),
        .delayFeedback = delayFeedback,
        .delayMix = c.delayMix.value_or(delayMix),
    };
}

// The first group with a match wins, wherever the word stands: "Lead Guitar" is voice, "Keys 2" is
// piano, "Bass" is other.
QString TrackEffects::kindFromName(const QString& name)
{
    const QString n = name.toLower();
    // Order matters: a "lead gtr" is a voice first.
    if (containsAny(n, {"voc", "voice", "sing", "harmon", "lead"}))
        return QStringLiteral("voice");
    if (containsAny(n, {"guitar", "gtr", "strum"}))
        return QStringLiteral("guitar");
    if (containsAny(n, {"piano", "key"}))
        return QStringLiteral("piano");
    if (containsAny(n, {"drum", "perc", "beat", "clap", "shaker"}))
        return QStringLiteral("percussion");
    return QStringLiteral("other");
}

// Takes in the same ten fields that operator== compares. A field added to the struct belongs here
// too.
size_t TrackEffects::hash(size_t seed) const
{
    // qHash(double) maps -0.0 to 0.0, keeping the hash in step with numeric equality.
    return qHashMulti(seed, cleanup, reverb, reverbSize, tone, compress, modType, modAmount, delayMs, delayFeedback,
                      delayMix);
}
