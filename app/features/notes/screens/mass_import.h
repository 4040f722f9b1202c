#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class SongsScope;

// Picks audio files (several, group "Audio") and makes each a new song named after its file,
// holding the file as its one recording, in folderId (empty: Singles). Runs to the end even when
// the page goes; only the final message is then dropped.
QCoro::Task<> massImportAudioIdeas(QWidget* context, SongsScope& scope, QString folderId);
