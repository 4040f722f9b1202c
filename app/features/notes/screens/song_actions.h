#pragma once

#include "models/folder.h"
#include "models/note.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class SongsScope;
struct AppRoutes;

// The message of a write that failed: logged through the uncaught-error hook and, while page is
// still shown, "Couldn’t save your songs: <reason>" for 4 s.
void showSaveFailure(const QPointer<QWidget>& page, std::exception_ptr error);
// Awaits a write of the notes controller; a failure goes to showSaveFailure and answers false.
QCoro::Task<bool> awaitWrite(QPointer<QWidget> page, QCoro::Task<> write);
// Starts a write nobody waits for; its failure still reaches showSaveFailure.
void startWrite(QPointer<QWidget> page, QCoro::Task<> write);

// Opens the song editor for note (a new song when null) over page's navigator; nothing while the
// route is empty. Returns at once.
void openSongEditor(QWidget* page, const AppRoutes& routes, std::shared_ptr<Note> note, const QString& folderId = {},
    bool record = false);
// The newIdea route's work: a new song in folderId (empty: Singles), with the recorder when asked.
void newIdea(QWidget* context, const AppRoutes& routes, const QString& folderId, bool record);

// Deletes the song and, only once that succeeded, offers "Song deleted" with Undo; a failure shows
// the save failure and leaves the list as the controller holds it.
QCoro::Task<> deleteNoteWithUndo(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Note> note);
// Flips the finished flag, saves, then shows "🎉 “<title>” marked as finished" or
// "“<title>” back in progress" for 2 s.
QCoro::Task<> toggleFinished(QPointer<QWidget> page, SongsScope& scope, std::shared_ptr<Note> note);
// Sends the song to the studio from page (a new demo opened through the demoProject route).
void sendToStudio(QWidget* page, SongsScope& scope, const std::shared_ptr<Note>& note);

// "Delete song?" for a song; true only on "Delete".
QCoro::Task<bool> confirmDeleteNote(QWidget* context, const Note& note);
// A dialog with one album-name field; the text as typed on "Save" or Enter, nothing otherwise.
QCoro::Task<std::optional<QString>> promptName(QWidget* context, QString title, QString initial = {});
