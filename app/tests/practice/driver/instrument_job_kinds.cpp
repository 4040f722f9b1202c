// Job kinds of the built-in backing synthesiser: "drumLoop", "bassLine", "chordPad", "loopPreview".
// Each writes its WAV bytes to "outPath" and answers that path.

#include "job_kinds.h"

#include "features/practice/dsp/audio_files.h"
#include "features/practice/dsp/instrument_synth.h"

namespace {

// A missing or null key answers nullopt, which differs from an empty array: that gives a list that
// is present but has no bars.
std::optional<std::vector<DrumBar>> drumBarsOf(const DriverJson& j)
{
    if (!j.contains("drumBars") || j.at("drumBars").is_null())
        return std::nullopt;
    std::vector<DrumBar> bars;
    for (const DriverJson& bar : j.at("drumBars"))
        bars.push_back(DrumBar::fromJson(bar));
    return bars;
}

std::optional<BassLanes> lanesOf(const DriverJson& j)
{
    if (!j.contains("lanes") || j.at("lanes").is_null())
        return std::nullopt;
    BassLanes lanes;
    // Null entries keep their place: [0, null, 4, 5] gives four lanes with the second one empty.
    // Dropping them would shift the later lanes.
    for (const DriverJson& entry : j.at("lanes"))
        lanes.push_back(entry.is_null() ? std::nullopt : std::optional<int>(entry.get<int>()));
    return lanes;
}

// A missing key gives an empty list. A key that is present but null throws, unlike in drumBarsOf
// and lanesOf.
std::vector<std::string> textsOf(const DriverJson& j, const char* key)
{
    return j.contains(key) ? j.at(key).get<std::vector<std::string>>() : std::vector<std::string>{};
}

// Shared by the bass line and the chord pad, so both read the same keys with the same defaults.
// value() falls back for a missing key; a null or wrongly typed one throws.
BassLineJob bassJobOf(const DriverJson& j)
{
    return BassLineJob{.chords = textsOf(j, "chords"),
                       .bpm = j.value("bpm", 120),
                       .bars = j.value("bars", 4),
                       .style = j.value("style", 0),
                       .lanes = lanesOf(j),
                       .ending = j.value("ending", 0)};
}

// outPath is required, as at() throws without it. The path comes back as the answer, so a caller
// can check where the bytes went.
DriverJson written(const DriverJson& j, const std::vector<std::uint8_t>& wav)
{
    const std::string out = j.at("outPath").get<std::string>();
    writeFileBytes(out, wav);
    return DriverJson(out);
}

// The constructor of this static object enters the kind in the map before main looks it up. Names
// must be unique across the driver's sources, since a second registration replaces the first. The
// 0.0 for swing also sets the type read: an integer default would cut 0.33 to 0.
const RegisterJobKind drumLoop("drumLoop", [](const DriverJson& j) {
    return written(j, renderDrumLoop({.style = j.value("style", 0),
                                      .bpm = j.value("bpm", 120),
                                      .bars = j.value("bars", 4),
                                      .drumBars = drumBarsOf(j),
                                      .swing = j.value("swing", 0.0),
                                      .introBars = j.value("introBars", 0),
                                      .ending = j.value("ending", 0)}));
});

// Differs from chordPad in the renderer alone; the job is read in the same way.
const RegisterJobKind bassLine("bassLine", [](const DriverJson& j) { return written(j, renderBassLine(bassJobOf(j))); });

const RegisterJobKind chordPad("chordPad", [](const DriverJson& j) { return written(j, renderChordPad(bassJobOf(j))); });

const RegisterJobKind loopPreview("loopPreview", [](const DriverJson& j) {
    // Stays empty for a missing or null key, because 0 is a style of its own and could not stand
    // for no style.
    std::optional<int> drumStyle;
    if (j.contains("drumStyle") && !j.at("drumStyle").is_null())
        drumStyle = j.at("drumStyle").get<int>();
    // Bass and pad have separate chord lists here, and neither reads the "chords" key of the
    // single jobs. A missing list is passed on empty.
    return written(j, renderLoopPreview({.bpm = j.value("bpm", 120),
                                         .bars = j.value("bars", 4),
                                         .drumStyle = drumStyle,
                                         .drumVol = j.value("drumVol", 1.0),
                                         .drumBars = drumBarsOf(j),
                                         .swing = j.value("swing", 0.0),
                                         .bassChords = textsOf(j, "bassChords"),
                                         .bassStyle = j.value("bassStyle", 0),
                                         .lanes = lanesOf(j),
                                         .bassVol = j.value("bassVol", 1.0),
                                         .padChords = textsOf(j, "padChords"),
                                         .padVol = j.value("padVol", 1.0)}));
});

} // namespace
