#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// What the song-length sheet was closed with.
struct SongLengthAnswer
{
    enum class Kind { save, backToAuto };
    Kind kind;
    QString text; // the field as typed, for save
};

// Asks for a song's length ("3:45" or seconds) so the stage can fit its scroll to it; offers
// "Back to auto" when the song scrolls at a speed of its own. Nothing when cancelled or
// dismissed. Parts: stageLength.{title, field, auto, cancel, save}.
QCoro::Task<std::optional<SongLengthAnswer>> askSongLength(QWidget* context, std::optional<qint64> lengthSec,
    bool offerAuto);
