#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class FileSelection;
class Sharing;

// Hands a produced file to the user: the save dialog proposes suggestedName; the file at path is
// copied over whatever is at the chosen place; then, when context's page still shows, the
// current snack bar gives way to "Saved to <chosen path>" for 4 s. A cancelled dialog does
// nothing. The copy finishes even when the page has closed meanwhile. A failing dialog or copy
// fails the task.
QCoro::Task<> shareOrSaveFile(QWidget* context, std::shared_ptr<FileSelection> files, QString path,
    QString suggestedName);

// Hands a produced text to the user: puts it on the clipboard, then, when context's page still
// shows, "Copied to clipboard" for 4 s. subject (the song's name, "Setlist") is not used on this
// platform. A failing clipboard fails the task.
QCoro::Task<> shareOrCopyText(QWidget* context, std::shared_ptr<Sharing> sharing, QString text, QString subject);
