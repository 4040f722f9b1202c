/*
 * Checks how the stage display settings are read from preferences, changed and written back.
 * Reading fills in defaults, ignores values of the wrong type and can derive the chord size from
 * an older factor. A setter first brings its value into range; if that differs from the current
 * one, it notifies and then writes that one key. Tests use in-memory preferences, whose stored
 * values can be checked right after a setter returns.
 */
#include "features/setlist/stage/stage_settings.h"

#include "core/preferences.h"
#include "support/await.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The settings gathered into one value, so that a test compares them in a single expectation. The
// order of the fields is the order of the expected lists below.
struct Shown {
    double fontSize, chordSize;
    LyricPlacement placement;
    double scrollSpeed;
    bool dark, nashville;
    bool operator==(const Shown&) const = default;
};

Shown shown(const StageSettings& s)
{
    return {s.fontSize(), s.chordSize(), s.placement(), s.scrollSpeed(), s.darkStage(), s.nashville()};
}

// Each case stores raw values into empty preferences and lists everything the settings then
// report, so a change that leaks into another setting shows up too.
TEST(StageSettings, ReadsStoredValuesWithDefaultsAndTheOldChordScale)
{
    const struct {
        std::function<void(Preferences&)> store;
        Shown expected;
    } cases[] = {
        {[](Preferences&) {}, {30, 15, LyricPlacement::center, 30, true, false}},
        {[](Preferences& p) {
             // Font size and scroll speed come back as stored, even outside the range the setters
             // allow. The chord size does not: 61 is read as 60.
             await(p.setDouble(QStringLiteral("stage.fontSize"), 100)); // not clamped when read
             await(p.setDouble(QStringLiteral("stage.scrollSpeed"), 3));
             await(p.setInt(QStringLiteral("stage.placement"), 0));
             await(p.setBool(QStringLiteral("stage.dark"), false));
             await(p.setBool(QStringLiteral("stage.nashville"), true));
             await(p.setDouble(QStringLiteral("stage.chordSize"), 61));
         },
         {100, 60, LyricPlacement::left, 3, false, true}},
        {[](Preferences& p) { await(p.setDouble(QStringLiteral("stage.chordScale"), 2)); }, {30, 30, LyricPlacement::center, 30, true, false}},
        {[](Preferences& p) { await(p.setDouble(QStringLiteral("stage.chordScale"), 0.5)); }, {30, 10, LyricPlacement::center, 30, true, false}},
        {[](Preferences& p) { await(p.setDouble(QStringLiteral("stage.chordScale"), 5)); }, {30, 60, LyricPlacement::center, 30, true, false}},
        {[](Preferences& p) {
             // The old factor multiplies 15 in these cases: 2 gives 30, 0.5 gives 7.5 and is
             // raised to 10, and 5 gives 75 and is lowered to 60. With a size stored as well, that
             // size is used and the factor plays no part.
             await(p.setDouble(QStringLiteral("stage.chordScale"), 5));
             await(p.setDouble(QStringLiteral("stage.chordSize"), 12)); // the size wins over the old factor
         },
         {30, 12, LyricPlacement::center, 30, true, false}},
        {[](Preferences& p) { await(p.setInt(QStringLiteral("stage.placement"), 7)); }, {30, 15, LyricPlacement::right, 30, true, false}},
        {[](Preferences& p) { await(p.setInt(QStringLiteral("stage.placement"), -3)); }, {30, 15, LyricPlacement::left, 30, true, false}},
        {[](Preferences& p) {
             // Values of another type read as absent.
             await(p.setString(QStringLiteral("stage.fontSize"), QStringLiteral("big")));
             // The placement is stored as a number, so the word "right" counts as absent and gives
             // the centre, whereas a number out of range goes to the nearer end: 7 to right, -3 to
             // left.
             await(p.setString(QStringLiteral("stage.placement"), QStringLiteral("right")));
             await(p.setInt(QStringLiteral("stage.dark"), 0));
             await(p.setBool(QStringLiteral("stage.chordSize"), true));
         },
         {30, 15, LyricPlacement::center, 30, true, false}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        InMemoryPreferences prefs;
        // The values are stored before the settings object is created, as they would be when an
        // app starts with saved preferences.
        cases[i].store(prefs);
        StageSettings settings(prefs);
        EXPECT_EQ(shown(settings), cases[i].expected) << "case " << i;
    }
}

TEST(StageSettings, SettersClampNotifyAndWriteOnlyOnAChange)
{
    // One action on the settings and what it must cause. A null key means that nothing may be
    // written, and stored is then left empty because it is not called.
    struct Step {
        const char* what;
        std::function<void(StageSettings&)> set;
        bool notifies;
        const char* key;             // written key, or nullptr
        std::function<bool(Preferences&)> stored;
    };
    // Builds a check that the key holds exactly v as a real number. The getInt() half matters for
    // whole values such as 60, which must not be stored as an integer, since a value of another
    // type reads as absent. The lambda keeps just the pointer to the key, which is fine for string
    // literals.
    auto real = [](const char* key, double v) {
        return [key, v](Preferences& p) { return p.getDouble(QString::fromLatin1(key)) == v && p.getInt(QString::fromLatin1(key)) == std::nullopt; };
    };
    // The steps run in order on one settings object, so each depends on those before it. "font 60
    // again" changes nothing because 100 was already lowered to 60, and the second "font 17" is
    // raised to 18, the value in place. NaN is ignored. Inserting or moving a step can change what
    // the later ones should expect.
    const Step steps[] = {
        {"font 100", [](StageSettings& s) { s.setFontSize(100); }, true, "stage.fontSize", real("stage.fontSize", 60)},
        {"font 60 again", [](StageSettings& s) { s.setFontSize(60); }, false, nullptr, {}},
        {"font 17", [](StageSettings& s) { s.setFontSize(17); }, true, "stage.fontSize", real("stage.fontSize", 18)},
        {"font 17 at 18", [](StageSettings& s) { s.setFontSize(17); }, false, nullptr, {}},
        {"font NaN", [](StageSettings& s) { s.setFontSize(std::nan("")); }, false, nullptr, {}},
        {"chord 61", [](StageSettings& s) { s.setChordSize(61); }, true, "stage.chordSize", real("stage.chordSize", 60)},
        {"chord 9", [](StageSettings& s) { s.setChordSize(9); }, true, "stage.chordSize", real("stage.chordSize", 10)},
        {"speed 3", [](StageSettings& s) { s.setScrollSpeed(3); }, true, "stage.scrollSpeed", real("stage.scrollSpeed", 8)},
        {"speed 500", [](StageSettings& s) { s.setScrollSpeed(500); }, true, "stage.scrollSpeed", real("stage.scrollSpeed", 140)},
        {"placement centre", [](StageSettings& s) { s.setPlacement(LyricPlacement::center); }, false, nullptr, {}},
        {"placement right", [](StageSettings& s) { s.setPlacement(LyricPlacement::right); }, true, "stage.placement",
         [](Preferences& p) { return p.getInt(QStringLiteral("stage.placement")) == 2; }},
        {"dark on", [](StageSettings& s) { s.setDarkStage(true); }, false, nullptr, {}},
        {"dark off", [](StageSettings& s) { s.setDarkStage(false); }, true, "stage.dark",
         [](Preferences& p) { return p.getBool(QStringLiteral("stage.dark")) == false; }},
        {"nashville on", [](StageSettings& s) { s.setNashville(true); }, true, "stage.nashville",
         [](Preferences& p) { return p.getBool(QStringLiteral("stage.nashville")) == true; }},
    };
    InMemoryPreferences prefs;
    StageSettings settings(prefs);
    QSignalSpy notified(&settings, &StageSettings::changed);
    QSignalSpy written(&prefs, &Preferences::changed);
    for (const Step& step : steps) {
        // Both spies are emptied before each step, so the counts belong to that step alone.
        notified.clear();
        written.clear();
        step.set(settings);
        EXPECT_EQ(notified.size(), step.notifies ? 1 : 0) << step.what;
        if (!step.key) {
            EXPECT_EQ(written.size(), 0) << step.what;
            continue;
        }
        // Stops the test if there is no write, because the next line reads the first recorded
        // signal. That signal's first argument is the key.
        ASSERT_EQ(written.size(), 1) << step.what;
        EXPECT_EQ(written.at(0).at(0).toString().toStdString(), step.key) << step.what;
        EXPECT_TRUE(step.stored(prefs)) << step.what;
    }
    // The last value set for each field, after clamping: font 17 raised to 18, chord 9 to 10, and
    // speed 500 lowered to 140.
    EXPECT_EQ(shown(settings), (Shown{18, 10, LyricPlacement::right, 140, false, true}));
    EXPECT_EQ(shown(StageSettings(prefs)), shown(settings)) << "what was written reads back";
}

TEST(StageSettings, NotifiesBeforeTheWriteStarts)
{
    InMemoryPreferences prefs;
    StageSettings settings(prefs);
    std::optional<bool> storedWhenNotified;
    // The slot looks into the preferences while the signal is being sent. The new font size must
    // not be there yet, so listeners have to take it from the settings object, not from storage.
    // The show clock has the opposite order: it writes first and then bumps.
    QObject::connect(&settings, &StageSettings::changed,
                     [&] { storedWhenNotified = prefs.contains(QStringLiteral("stage.fontSize")); });
    settings.setFontSize(40);
    EXPECT_EQ(storedWhenNotified, false);
    // The write has followed by the time the setter returns.
    EXPECT_EQ(prefs.getDouble(QStringLiteral("stage.fontSize")), 40.0);
}

// Each placement maps to a horizontal flag alone; the vertical alignment is left to whoever uses
// it.
TEST(LyricPlacement, CarriesItsAlignment)
{
    EXPECT_EQ(lyricAlignment(LyricPlacement::left), Qt::AlignLeft);
    EXPECT_EQ(lyricAlignment(LyricPlacement::center), Qt::AlignHCenter);
    EXPECT_EQ(lyricAlignment(LyricPlacement::right), Qt::AlignRight);
}

} // namespace
