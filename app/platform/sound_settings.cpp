/*
 * Finds a sound settings program by trying a fixed table in order, and starts the one found as a
 * separate process.
 */
#include "platform/sound_settings.h"

#include "core/app_log.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// Mixers that open on the input devices first, then the desktops' own sound panels.
const SoundSettingsProgram kKnownPrograms[] = {
    {QStringLiteral("pavucontrol"), {}},
    {QStringLiteral("pwvucontrol"), {}},
    {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
    {QStringLiteral("kcmshell6"), {QStringLiteral("kcm_pulseaudio")}},
    {QStringLiteral("kcmshell5"), {QStringLiteral("kcm_pulseaudio")}},
    {QStringLiteral("mate-volume-control"), {}},
};

} // namespace

std::optional<SoundSettingsProgram> findSoundSettingsProgram(const std::function<QString(const QString&)>& find)
{
    for (const SoundSettingsProgram& known : kKnownPrograms) {
        // An empty find selects the search of PATH. The first hit wins, so the table's order is
        // the order of preference.
        const QString path = find ? find(known.program) : QStandardPaths::findExecutable(known.program);
        // Carries the path that was found, not the bare name, together with the table's arguments.
        if (!path.isEmpty())
            return SoundSettingsProgram{path, known.arguments};
    }
    return std::nullopt;
}

bool openSoundSettings(const SoundSettingsProgram& program)
{
    // True means only that the process started, not that its window opened.
    if (QProcess::startDetached(program.program, program.arguments))
        return true;
    AppLog::log(QStringLiteral("app"), QStringLiteral("the sound settings (%1) could not be started").arg(program.program));
    return false;
}
