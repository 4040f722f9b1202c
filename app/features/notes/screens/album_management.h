#pragma once

#include "models/folder.h"
#include "models/note.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class SongsScope;

// "New album": asks a name and, when it is not blank, makes the album and opens its page.
QCoro::Task<> createFolder(QPointer<QWidget> page, SongsScope& scope);
// The manage sheet of one album: rename, pin or unpin, change its look, delete with Undo.
QCoro::Task<> manageFolder(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Folder> folder);
// "Move to album" of one song: the picker with its current place marked, then the move.
QCoro::Task<> moveNoteTo(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Note> note);
// Opens the page of an album (none: Singles) over page.
void openFolder(QWidget* page, SongsScope& scope, std::optional<QString> folderId);
