/*
 * Checks the note arithmetic and the table of instruments, tunings and strings. The arithmetic
 * tests use fixed frequencies, including ones close to a boundary. The table test recomputes each
 * string's frequency from its printed name, so a wrong name and a wrong number both show up.
 */
#include "features/tuner/pitch/instruments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const tuner::Tuning& tuningOf(const std::string& instrument, const std::string& tuning)
{
    // Both names must be in the table, since the search results are dereferenced without a check.
    const auto& all = instruments();
    const auto i = std::find_if(all.begin(), all.end(), [&](const tuner::Instrument& x) { return x.name == instrument; });
    const auto t = std::find_if(i->tunings.begin(), i->tunings.end(), [&](const tuner::Tuning& x) { return x.name == tuning; });
    return *t;
}

// Note name with octave ("Eb2", "F#3", "B0") to its MIDI number.
int midiOfName(const std::string& name)
{
    // The position of a letter is its semitone above C, with blanks for the sharps: C 0, E 4, F 5,
    // B 11.
    static const std::string letters = "C D EF G A B";
    int pc = static_cast<int>(letters.find(name[0]));
    std::size_t at = 1;
    if (name[at] == '#')
        ++pc, ++at;
    else if (name[at] == 'b')
        --pc, ++at;
    // "Eb2" gives 4 - 1 + 12 * 3 = 39, and "B0" gives 11 + 12 = 23.
    return pc + 12 * (std::stoi(name.substr(at)) + 1);
}

} // namespace

TEST(NoteMath, MidiOfFrequency)
{
    struct Case {
        double hz;
        double reference;
        int midi;
    };
    // 452 Hz is 46.6 cents above A and still rounds down, while 454 Hz is 54.2 cents above and
    // becomes the next note.
    const Case cases[] = {
        {440.0, 440.0, 69}, {261.63, 440.0, 60}, {466.16, 466.16, 69}, {27.5, 440.0, 21},
        {452.0, 440.0, 69}, {454.0, 440.0, 70}, {440.0, 432.0, 69},
    };
    for (const auto& [hz, reference, midi] : cases)
        EXPECT_EQ(midiOfFrequency(hz, reference), midi) << hz << " @ " << reference;
}

TEST(NoteMath, NearestString)
{
    struct Case {
        const char* tuning;
        double hz;
        const char* string;
    };
    const Case cases[] = {{"Standard", 100.0, "A2"}, {"Standard", 185.0, "G3"}, {"Standard", 20.0, "E2"},
                          {"Standard", 5000.0, "E4"}, {"Open G", 97.0, "G2"},    {"Open G", 196.0, "G3"}};
    for (const auto& [tuning, hz, string] : cases)
        EXPECT_EQ(nearestStringIn(tuningOf("Guitar", tuning).strings, hz).name, string) << tuning << " " << hz;

    // On a tie the earlier string wins, whichever order the list has.
    const std::vector<tuner::GuitarString> twins = {{"low", 100.0}, {"high", 400.0}};
    EXPECT_EQ(nearestStringIn(twins, 200.0).name, "low");
    const std::vector<tuner::GuitarString> reversed = {{"high", 400.0}, {"low", 100.0}};
    EXPECT_EQ(nearestStringIn(reversed, 200.0).name, "high");
}

TEST(Instruments, TableShapeAndStringsMatchTheirNames)
{
    const auto& all = instruments();
    std::vector<std::string> names;
    std::size_t tunings = 0;
    for (const auto& i : all) {
        names.push_back(i.name);
        tunings += i.tunings.size();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Guitar", "Bass", "Ukulele", "Violin", "Viola", "Cello", "Mandolin",
                                               "Banjo", "Chromatic"}));
    EXPECT_EQ(tunings, 21u);
    EXPECT_EQ(all[0].tunings.size(), 9u);
    EXPECT_EQ(all[0].tunings[0].name, "Standard");
    EXPECT_EQ(all[1].minHz, 26.0);
    EXPECT_EQ(all[1].maxHz, 500.0);
    EXPECT_TRUE(all.back().tunings[0].strings.empty());
    EXPECT_EQ(tuningOf("Ukulele", "Standard (gCEA)").strings.front().name, "G4");

    // Every frequency is its name's equal-tempered value rounded to two decimals (flat names too).
    for (const auto& i : all)
        for (const auto& t : i.tunings)
            for (const auto& s : t.strings) {
                const double exact = 440.0 * std::pow(2.0, (midiOfName(s.name) - 69) / 12.0);
                // Rounding to two decimals is off by at most 0.005; the rest is slack for floating
                // point.
                EXPECT_NEAR(s.hz, exact, 0.0051) << i.name << " " << t.name << " " << s.name;
            }
}
