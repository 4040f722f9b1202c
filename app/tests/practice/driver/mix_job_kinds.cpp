// Job kinds of the offline mix engine and the level tools: "mix", "stem", "align", "master", "lift".

#include "job_kinds.h"

#include "features/practice/dsp/demo_mix_engine.h"
#include "features/practice/dsp/mastering.h"

namespace {

// The stored JSON form of the effect settings (missing keys keep their defaults).
EffectSettings effectsOf(const DriverJson& j)
{
    EffectSettings fx;
    // value() throws on a null, so this check must come first. It lets a null entry stand for
    // default settings.
    if (j.is_null())
        return fx;
    // The fallback is the field's own initial value, so the defaults live in EffectSettings alone
    // and a change there reaches the driver too.
    fx.cleanup = j.value("cleanup", fx.cleanup);
    fx.reverb = j.value("reverb", fx.reverb);
    fx.reverbSize = j.value("reverbSize", fx.reverbSize);
    fx.tone = j.value("tone", fx.tone);
    fx.compress = j.value("compress", fx.compress);
    fx.modType = j.value("modType", fx.modType);
    fx.modAmount = j.value("modAmount", fx.modAmount);
    fx.delayMs = j.value("delayMs", fx.delayMs);
    fx.delayFeedback = j.value("delayFeedback", fx.delayFeedback);
    fx.delayMix = j.value("delayMix", fx.delayMix);
    return fx;
}

// T is the element type the job struct needs, for example std::int64_t for times in ms. A missing
// key gives an empty list; a null or wrongly typed value throws.
template<class T>
std::vector<T> listOf(const DriverJson& job, const char* key)
{
    return job.contains(key) ? job.at(key).get<std::vector<T>>() : std::vector<T>{};
}

// The lists are read independently and their lengths are not compared here. paths may be left out
// and is then empty, while outPath is required.
const RegisterJobKind mix("mix", [](const DriverJson& j) {
    MixJob job{.paths = listOf<std::string>(j, "paths"),
               .offsets = listOf<std::int64_t>(j, "offsets"),
               .volumes = listOf<double>(j, "volumes"),
               .outPath = j.at("outPath").get<std::string>(),
               .pans = listOf<double>(j, "pans"),
               .effects = {},
               .trimStarts = listOf<std::int64_t>(j, "trimStarts"),
               .trimEnds = listOf<std::int64_t>(j, "trimEnds"),
               .fadeIns = listOf<std::int64_t>(j, "fadeIns"),
               .fadeOuts = listOf<std::int64_t>(j, "fadeOuts")};
    // Adds one entry per array element, null included, so positions are kept: [null, {...}] gives
    // default settings at index 0 and the given ones at index 1.
    if (j.contains("effects"))
        for (const auto& fx : j.at("effects"))
            job.effects.push_back(effectsOf(fx));
    // Round brackets matter with this JSON type: braces could be read as a list and wrap the
    // answer in an array.
    return DriverJson(mixTracksToWav(job));
});

// A missing "effects" becomes a null value, which effectsOf turns into the defaults. The typed
// zeros make value() read 64-bit numbers; a plain 0 would read them as int and could cut large
// ones.
const RegisterJobKind stem("stem", [](const DriverJson& j) {
    return DriverJson(renderStemToWav({.sourcePath = j.at("sourcePath").get<std::string>(),
                                       .outPath = j.at("outPath").get<std::string>(),
                                       .offsetMs = j.value("offsetMs", std::int64_t{0}),
                                       .effects = effectsOf(j.value("effects", DriverJson())),
                                       .trimStartMs = j.value("trimStartMs", std::int64_t{0}),
                                       .trimEndMs = j.value("trimEndMs", std::int64_t{0}),
                                       .fadeInMs = j.value("fadeInMs", std::int64_t{0}),
                                       .fadeOutMs = j.value("fadeOutMs", std::int64_t{0})}));
});

// path is required; without the other keys the job runs with a trim of 0 ms and a drift of 1.0.
const RegisterJobKind align("align", [](const DriverJson& j) {
    return DriverJson(alignWavHead({.path = j.at("path").get<std::string>(),
                                    .trimMs = j.value("trimMs", std::int64_t{0}),
                                    .drift = j.value("drift", 1.0)}));
});

// Like lift, this passes no output path: the work is done on the named file, so a test that still
// needs the input should give a copy.
const RegisterJobKind master("master", [](const DriverJson& j) {
    return DriverJson(masterWavInPlace(j.at("path").get<std::string>()));
});

const RegisterJobKind lift("lift", [](const DriverJson& j) {
    return DriverJson(liftTakeLevelInPlace(j.at("path").get<std::string>()));
});

} // namespace
