/*
 * Checks how the desktop's sound settings program is looked up and started. The lookup takes a
 * function that turns a program name into a path, so the table can fake any set of installed
 * programs. Starting is tried with a path that does not exist, and the outcome is read back from
 * the application log.
 */
#include "core/app_log.h"
#include "platform/sound_settings.h"
#include "support/await.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SoundSettings, TheFirstInstalledKnownProgramIsTheOneOpened)
{
    const struct {
        const char* what;
        QSet<QString> installed;
        std::optional<SoundSettingsProgram> expected;
    } cases[] = {
        {"nothing installed", {}, std::nullopt},
        {"only unrelated programs", {QStringLiteral("firefox"), QStringLiteral("pulseaudio")}, std::nullopt},
        {"GNOME", {QStringLiteral("gnome-control-center")},
            SoundSettingsProgram{QStringLiteral("/usr/bin/gnome-control-center"), {QStringLiteral("sound")}}},
        {"KDE 5", {QStringLiteral("kcmshell5")},
            SoundSettingsProgram{QStringLiteral("/usr/bin/kcmshell5"), {QStringLiteral("kcm_pulseaudio")}}},
        {"a mixer before the desktop's panel", {QStringLiteral("gnome-control-center"), QStringLiteral("pavucontrol")},
            SoundSettingsProgram{QStringLiteral("/usr/bin/pavucontrol"), {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList asked;
        // An empty string means "not installed"; the names are recorded to prove the lookup went
        // through this function.
        const auto find = [&](const QString& name) {
            asked << name;
            return c.installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
        EXPECT_EQ(findSoundSettingsProgram(find), c.expected);
        EXPECT_FALSE(asked.isEmpty());
    }
}

TEST(SoundSettings, AProgramThatCannotStartIsLoggedAndNothingWaits)
{
    QTemporaryDir dir;
    // The log is shared by the whole process, so it is reset before it moves to the temporary
    // folder and again before that folder is deleted.
    AppLog::resetForTest();
    AppLog::init(dir.path());
    EXPECT_FALSE(openSoundSettings({QStringLiteral("/nonexistent/melvarra-sound-settings"), {}}));
    EXPECT_TRUE(await(AppLog::tail()).contains(
        QStringLiteral("[app] the sound settings (/nonexistent/melvarra-sound-settings) could not be started")));
    AppLog::resetForTest();
}
