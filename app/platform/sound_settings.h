#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The desktop's sound settings program: where a user unmutes an input device or raises its level.
struct SoundSettingsProgram {
    QString program;
    QStringList arguments;

    bool operator==(const SoundSettingsProgram&) const = default;
};

// The first installed program of a short list of known sound settings programs (PulseAudio and
// PipeWire mixers, the GNOME, KDE and MATE sound panels); none when no such program is
// installed. `find` answers a program name's path or an empty text (default: QStandardPaths's
// search of PATH).
std::optional<SoundSettingsProgram> findSoundSettingsProgram(
    const std::function<QString(const QString&)>& find = {});

// Starts the program on its own, without waiting for it; a program that cannot start is logged
// (tag "app") and answers false. Never blocks and never shows anything.
bool openSoundSettings(const SoundSettingsProgram& program);
