/*
 * Exercises the theme controller over stored preferences: what it derives from the keys, and what
 * its setters change, announce and write. The first tests use in-memory preferences and compare
 * seeds, modes and whole themes with values computed through the same colour helpers or written
 * out as numbers. The later ones use a real file in a temporary home, because they depend on when
 * a key reaches the disk and on what happens when the write fails. Setters return tasks, which the
 * tests await before they look at the stored result.
 */
#include "core/atomic_file.h"
#include "core/preferences.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/colour/seed_ops.h"
#include "kit/theme/qt_colour.h"
#include "kit/theme/theme_controller.h"

#include "support/await.h"
#include "support/temp_home.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace {

// Turns a 0xAARRGGBB value into the QColor type that the controller's getters return, so the two
// can be compared directly.
QColor c(Argb argb) { return toQColor(argb); }

// Plain channels without alpha. The value-initialised {0, 0, 0} doubles as the mark for "not
// checked" in the table of cases below.
struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb rgbOf(const QColor& q) { return {q.red(), q.green(), q.blue()}; }
// GoogleTest finds this by argument-dependent lookup and prints the channels in a failure instead
// of raw bytes.
void PrintTo(const Rgb& v, std::ostream* os) { *os << "(" << v.r << ", " << v.g << ", " << v.b << ")"; }

// What a controller made over these stored keys derives.
struct StateCase
{
    const char* what;
    std::function<void(Preferences&)> store;
    // The mode as stored, which a pack leaves alone; the effective mode below is what remains
    // after the pack has had its say.
    ThemeMode mode;
    QString pack;
    ThemeMode effective;
    Rgb seed;
    // Left as {} in the rows for other packs, which skips the four space checks.
    Rgb songs, studio, live, tools;
};

TEST(ThemeController, DerivesItsStateFromTheStoredKeys)
{
    // Chains the steps into one function that awaits them from left to right, each finished before
    // the next starts. With no steps it does nothing, which is the fresh install.
    const auto put = [](auto... steps) {
        return [=](Preferences& p) { (await(steps(p)), ...); };
    };
    const auto setS = [](const char* k, const char* v) {
        return [=](Preferences& p) { return p.setString(QString::fromLatin1(k), QString::fromLatin1(v)); };
    };
    // The value is 64 bits wide because an opaque colour such as 0xFF4D7CFE does not fit a signed
    // 32-bit int.
    const auto setI = [](const char* k, qint64 v) {
        return [=](Preferences& p) { return p.setInt(QString::fromLatin1(k), v); };
    };
    const Rgb accent{0x4D, 0x7C, 0xFE};
    // The spaces are turned around the accent's hue of about 224°: studio lies near 294° (+70),
    // live near 154° (−70) and tools near 14° (+150).
    const Rgb studio{140, 55, 149}, live{55, 149, 108}, tools{149, 77, 55};
    // The second row shows that a stored accent is treated differently from an absent one, even
    // with the same value. Clamping brings saturation to 0.46 and lightness to 0.42 there, and
    // likewise for the pure red songs colour: half the channel spread is 0.42 × 0.46 = 0.1932, so
    // the extremes are (0.42 ± 0.1932) × 255, or 156 and 58.
    const StateCase cases[] = {
        {"fresh install", put(), ThemeMode::system, "melvarra", ThemeMode::system, accent, accent, studio, live, tools},
        {"custom accent equal to the default is band-clamped", put(setI("accent_color", 0xFF4D7CFE)),
         ThemeMode::system, "melvarra", ThemeMode::system, {58, 84, 156}, {58, 84, 156}, {115, 53, 122},
         {53, 122, 92}, {122, 70, 53}},
        {"dark mode", put(setS("theme_mode", "dark")), ThemeMode::dark, "melvarra", ThemeMode::dark, accent, accent,
         studio, live, tools},
        {"unknown mode reads as system", put(setS("theme_mode", "sepia")), ThemeMode::system, "melvarra",
         ThemeMode::system, accent, accent, studio, live, tools},
        {"mode of the wrong type reads as absent", put(setI("theme_mode", 2)), ThemeMode::system, "melvarra",
         ThemeMode::system, accent, accent, studio, live, tools},
        {"accent of the wrong type reads as absent", put(setS("accent_color", "0xFF000000")), ThemeMode::system,
         "melvarra", ThemeMode::system, accent, accent, studio, live, tools},
        {"a light pack forces light over a stored dark mode",
         put(setS("theme_mode", "dark"), setS("theme.pack", "morningPages")), ThemeMode::dark, "morningPages",
         ThemeMode::light, accent, {}, {}, {}, {}},
        {"a dark pack forces dark", put(setS("theme_mode", "light"), setS("theme.pack", "neonGarage")),
         ThemeMode::light, "neonGarage", ThemeMode::dark, accent, {}, {}, {}, {}},
        {"an unknown pack behaves as the classic pack", put(setS("theme.pack", "nope"), setS("theme_mode", "light")),
         ThemeMode::light, "melvarra", ThemeMode::light, accent, accent, studio, live, tools},
        {"a stored songs colour is band-clamped", put(setI("home.cardColor.songs", 0xFFFF0000)), ThemeMode::system,
         "melvarra", ThemeMode::system, accent, {156, 58, 58}, studio, live, tools},
    };
    for (const StateCase& t : cases) {
        SCOPED_TRACE(t.what);
        InMemoryPreferences prefs;
        t.store(prefs);
        // The controller is made only after the keys are stored, so its state comes from reading
        // them and not from a setter.
        ThemeController theme(prefs);
        EXPECT_EQ(theme.themeMode(), t.mode);
        EXPECT_EQ(theme.pack().id, t.pack);
        EXPECT_EQ(theme.effectiveThemeMode(), t.effective);
        EXPECT_EQ(rgbOf(theme.seed()), t.seed);
        EXPECT_EQ(theme.seed().alpha(), 255);
        if (t.songs != Rgb{}) {
            EXPECT_EQ(rgbOf(theme.spaceSeed("songs")), t.songs);
            EXPECT_EQ(rgbOf(theme.spaceSeed("studio")), t.studio);
            EXPECT_EQ(rgbOf(theme.spaceSeed("live")), t.live);
            EXPECT_EQ(rgbOf(theme.spaceSeed("tools")), t.tools);
        }
    }
}

TEST(ThemeController, AGreyAccentStaysGreyWithItsLightnessCapped)
{
    InMemoryPreferences prefs;
    // The stored grey has a lightness of 224 / 255 = 0.88, well above the cap.
    await(prefs.setInt("accent_color", 0xFFE0E0E0));
    ThemeController theme(prefs);
    const Hsl seed = Hsl::fromArgb(toArgb(theme.seed()));
    EXPECT_EQ(seed.saturation, 0);
    // Rounding to whole channels stays under the cap: 107 / 255 = 0.4196, while 108 would already
    // give 0.4235.
    EXPECT_LE(seed.lightness, 0.42);
    EXPECT_EQ(theme.seed(), c(0xFF6B6B6B)); // 0.42 × 255 = 107.1
}

TEST(ThemeController, SpaceSeedsOfTheShelvesAndOfAPack)
{
    InMemoryPreferences prefs;
    ThemeController theme(prefs);
    EXPECT_EQ(theme.spaceSeed("mySongs"), theme.spaceSeed("live"));
    // An id the controller has no rule for falls back to the seed.
    EXPECT_EQ(theme.spaceSeed("anything"), theme.seed());
    const Hsl accent = Hsl::fromArgb(0xFF4D7CFE);
    // Under the classic pack covers sits 40° from the songs colour, which is the accent itself
    // while nothing is stored.
    EXPECT_EQ(theme.spaceSeed("covers"), c(deepen(hueShift(accent, 40)).toArgb()));

    await(theme.setPack("venueHaze"));
    // The pack's own colour. All four spaces are deepened from it, at offsets of 0, 40, −40 and
    // 80°, whereas the classic pack leaves songs at the plain accent.
    const Hsl p = Hsl::fromArgb(0xFFE0A866);
    EXPECT_EQ(theme.spaceSeed("songs"), c(deepen(p).toArgb()));
    EXPECT_EQ(theme.spaceSeed("studio"), c(deepen(hueShift(p, 40)).toArgb()));
    EXPECT_EQ(theme.spaceSeed("live"), c(deepen(hueShift(p, -40)).toArgb()));
    EXPECT_EQ(theme.spaceSeed("tools"), c(deepen(hueShift(p, 80)).toArgb()));
    EXPECT_EQ(theme.spaceSeed("mySongs"), theme.spaceSeed("live"));
    // The songs seed is already deepened, so covers is deepened twice.
    EXPECT_EQ(theme.spaceSeed("covers"), c(deepen(hueShift(deepen(p), 25)).toArgb()));
    // The hero seed is the pack colour as it stands, without the deepening the spaces get.
    EXPECT_EQ(theme.heroSeed(), c(0xFFE0A866));
}

TEST(ThemeController, AStoredSpaceColourShowsOnlyUnderTheClassicPack)
{
    InMemoryPreferences prefs;
    ThemeController theme(prefs);
    await(theme.setSpaceColor("songs", c(0xFF2F745F)));
    const QColor tinted = theme.spaceSeed("songs");
    EXPECT_EQ(tinted, c(bandClamp(Hsl::fromArgb(0xFF2F745F)).toArgb()));
    EXPECT_EQ(theme.spaceCustom("songs"), c(0xFF2F745F)); // stored exactly as picked
    // mySongs follows live, covers follows the (stored) songs colour.
    EXPECT_EQ(theme.spaceSeed("covers"), c(deepen(hueShift(bandClamp(Hsl::fromArgb(0xFF2F745F)), 40)).toArgb()));

    // Another pack hides the stored colour without deleting it, so returning to the classic pack
    // brings back the same tint.
    await(theme.setPack("greenRoom"));
    EXPECT_NE(theme.spaceSeed("songs"), tinted);
    await(theme.setPack("melvarra"));
    EXPECT_EQ(theme.spaceSeed("songs"), tinted);
}

TEST(ThemeController, ThemesFollowSeedAndPack)
{
    InMemoryPreferences prefs;
    ThemeController theme(prefs);
    // The default accent goes into the themes unclamped; a custom one goes in as the clamped seed,
    // as the comparison with theme.seed() shows further down.
    EXPECT_EQ(theme.lightTheme(), AppTheme::light(c(0xFF4D7CFE)));
    EXPECT_EQ(theme.darkTheme(), AppTheme::dark(c(0xFF4D7CFE)));
    EXPECT_EQ(theme.heroSeed(), theme.seed());

    await(theme.setCustomColor(c(0xFF8A3838)));
    EXPECT_EQ(theme.lightTheme(), AppTheme::light(theme.seed()));
    EXPECT_NE(theme.lightTheme().colors.primary, AppTheme::light(c(0xFF4D7CFE)).colors.primary);

    await(theme.setPack("morningPages"));
    const Theme morning = AppTheme::fromPack(themePackById("morningPages"));
    // A pack has a single look, so both getters return it and the active theme is the same
    // whatever the brightness.
    EXPECT_EQ(theme.lightTheme(), morning);
    EXPECT_EQ(theme.darkTheme(), morning);
    EXPECT_EQ(theme.lightTheme().colors.surfaceContainerLowest, c(0xFFFFFFFF));
    EXPECT_EQ(theme.activeTheme(), morning);
}

TEST(ThemeController, SystemModeFollowsThePlatformBrightness)
{
    InMemoryPreferences prefs;
    ThemeController theme(prefs);
    EXPECT_EQ(theme.effectiveBrightness(), Brightness::light); // offscreen is light
    // From here each step overrides the one before: the platform decides in system mode, an
    // explicit mode beats the platform, and a pack with a fixed brightness beats the mode.
    theme.setPlatformBrightness([] { return Brightness::dark; });
    EXPECT_EQ(theme.effectiveBrightness(), Brightness::dark);
    EXPECT_EQ(theme.activeTheme(), theme.darkTheme());
    await(theme.setThemeMode(ThemeMode::light));
    EXPECT_EQ(theme.effectiveBrightness(), Brightness::light);
    await(theme.setPack("feltBrass"));
    EXPECT_EQ(theme.effectiveBrightness(), Brightness::dark);
}

// Runs the controller over a real preferences file. The disk check opens a second Preferences on
// the same path, so it sees what was written and not what the controller's own instance holds in
// memory.
class ThemeControllerWrites : public TempHomeTest
{
protected:
    // Whether the preferences file holds the key now.
    bool onDisk(const QString& key) const { return Preferences(m_path).contains(key); }
    // The write fault outlives the test that sets it, so it is cleared after each one, even when
    // an assertion has failed.
    void TearDown() override { setAtomicWriteFault({}); }

    QString m_path = home.path() + QStringLiteral("/prefs.json");
};

TEST_F(ThemeControllerWrites, StateSettersNotifyBeforeWritingSpaceSettersAfter)
{
    struct Case
    {
        const char* what;
        std::function<QCoro::Task<>(ThemeController&)> set;
        QString key;
        bool notifiedAfterWrite;
    };
    const Case cases[] = {
        {"mode", [](ThemeController& t) { return t.setThemeMode(ThemeMode::dark); }, "theme_mode", false},
        {"accent", [](ThemeController& t) { return t.setCustomColor(c(0xFF8A3838)); }, "accent_color",
         false},
        {"pack", [](ThemeController& t) { return t.setPack("marquee"); }, "theme.pack", false},
        {"space colour", [](ThemeController& t) { return t.setSpaceColor("live", c(0xFF38528A)); },
         "home.cardColor.live", true},
        {"space icon", [](ThemeController& t) { return t.setSpaceIcon("studio", QStringLiteral("console")); },
         "home.cardIcon.studio", true},
        {"space photo", [](ThemeController& t) { return t.setSpaceImage("songs", QStringLiteral("a.jpg")); },
         "home.cardImage.songs", true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // Starts each case without a file, so neither the key nor a state stored by the previous
        // case can affect the result.
        QFile::remove(m_path);
        Preferences prefs(m_path);
        ThemeController theme(prefs);
        // Holds one entry per notification, telling whether the key was on disk at that moment.
        // Comparing with a one-element vector therefore also proves that exactly one notification
        // came.
        std::vector<bool> writtenAtNotify;
        QObject::connect(&theme, &ThemeController::changed,
                         [&] { writtenAtNotify.push_back(onDisk(t.key)); });
        // The task starts running as soon as the setter is called, so a state setter has already
        // notified when this line returns. The test looks at the list before awaiting the rest.
        auto task = t.set(theme);
        if (!t.notifiedAfterWrite) {
            // Screens restyle at once, before the write.
            EXPECT_EQ(writtenAtNotify, std::vector<bool>{false});
        }
        await(std::move(task));
        EXPECT_TRUE(onDisk(t.key));
        EXPECT_EQ(writtenAtNotify, std::vector<bool>{t.notifiedAfterWrite});
    }
}

TEST_F(ThemeControllerWrites, SettersThatChangeNothingNeitherNotifyNorWrite)
{
    Preferences prefs(m_path);
    ThemeController theme(prefs);
    int notified = 0;
    QObject::connect(&theme, &ThemeController::changed, [&] { ++notified; });
    // These values equal the defaults of an empty store. Even the absent keys must not be written
    // out, so no file may appear.
    await(theme.setThemeMode(ThemeMode::system));
    await(theme.setPack("melvarra"));
    await(theme.setPack("Melvarra")); // resolves to the classic pack too
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(QFile::exists(m_path));
}

TEST_F(ThemeControllerWrites, AnUnknownPackIsStoredAsTheClassicPack)
{
    Preferences prefs(m_path);
    ThemeController theme(prefs);
    // Moves away from the classic pack first; otherwise the next call would change nothing and
    // write nothing.
    await(theme.setPack("neonGarage"));
    await(theme.setPack("nope"));
    EXPECT_EQ(prefs.getString("theme.pack"), QStringLiteral("melvarra"));
    EXPECT_EQ(theme.pack().id, QStringLiteral("melvarra"));
}

TEST_F(ThemeControllerWrites, ClearingRemovesTheKeys)
{
    Preferences prefs(m_path);
    ThemeController theme(prefs);
    await(theme.setCustomColor(c(0xFF8A3838)));
    await(theme.setSpaceColor("live", c(0xFF38528A)));
    await(theme.setSpaceIcon("live", QStringLiteral("heart")));
    await(theme.setSpaceImage("live", QStringLiteral("p.png")));
    EXPECT_EQ(theme.spaceIconKey("live"), QStringLiteral("heart"));
    EXPECT_EQ(theme.spaceImage("live"), QStringLiteral("p.png"));

    // An empty optional removes the key instead of storing a blank value, which the empty key list
    // below proves for all four setters.
    await(theme.setCustomColor(std::nullopt));
    await(theme.setSpaceColor("live", std::nullopt));
    await(theme.setSpaceIcon("live", std::nullopt));
    await(theme.setSpaceImage("live", std::nullopt));
    EXPECT_EQ(prefs.keys(), QStringList());
    EXPECT_EQ(theme.seed(), c(0xFF4D7CFE));
    EXPECT_EQ(theme.spaceIconKey("live"), std::nullopt);
    // A fresh controller over the file sees the same.
    Preferences reread(m_path);
    EXPECT_EQ(reread.keys(), QStringList());
}

TEST_F(ThemeControllerWrites, AFailedWriteFailsTheTaskAfterTheStateChanged)
{
    Preferences prefs(m_path);
    ThemeController theme(prefs);
    // Makes every step of an atomic write fail with EIO, whichever step asks.
    setAtomicWriteFault([](AtomicWriteStep) { return EIO; });
    int notified = 0;
    QObject::connect(&theme, &ThemeController::changed, [&] { ++notified; });
    EXPECT_THROW(await(theme.setThemeMode(ThemeMode::dark)), FileWriteError);
    // The new mode stays in force although the write failed; it is not rolled back, and the one
    // notification has already gone out.
    EXPECT_EQ(theme.themeMode(), ThemeMode::dark);
    EXPECT_EQ(notified, 1);
    // A space setter notifies only after a write that succeeded.
    EXPECT_THROW(await(theme.setSpaceIcon("songs", QStringLiteral("tag"))), FileWriteError);
    EXPECT_EQ(notified, 1);
}

} // namespace
