/*
 * Copies the picked audio files into storage and saves a note for each, one after another.
 * massImportAudioIdeas awaits the picker, then the copy, the length probe and the save of each
 * file, and counts the outcomes for the closing message. The page can vanish during any of these
 * waits, so tell checks it before touching the snack bar.
 */
#include "features/notes/screens/mass_import.h"

#include "core/async.h"
#include "data/audio_storage.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/probe_duration.h"
#include "features/notes/screens/songs_scope.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/file_selection.h"

#include <QFileInfo>
#include <QPointer>

namespace {

FileTypeGroup audioGroup()
{
    FileTypeGroup group;
    group.label = QStringLiteral("Audio");
    group.extensions = QStringList{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"),
        QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("flac"), QStringLiteral("wma"),
        QStringLiteral("aiff"), QStringLiteral("opus")};
    return group;
}

void tell(const QPointer<QWidget>& page, const QString& text, qint64 durationMs)
{
    if (!isStillShown(page))
        return;
    if (auto* host = SnackBarHost::of(page)) {
        host->hideCurrent();
        host->show(text, std::nullopt, durationMs);
    }
}

} // namespace

QCoro::Task<> massImportAudioIdeas(QWidget* context, SongsScope& scope, QString folderId)
{
    QPointer<QWidget> page(context);
    QStringList picked;
    try {
        // A failing picker is reported and ends the import, while an empty pick just ends it.
        picked = co_await scope.fileSelection()->openFiles(audioGroup(), true);
    } catch (...) {
        reportUncaughtError(std::current_exception());
        co_return;
    }
    if (picked.isEmpty() || !isStillShown(page))
        co_return;
    const int n = int(picked.size());
    tell(page, QStringLiteral("Importing %1 %2…").arg(n).arg(n == 1 ? QStringLiteral("snippet") : QStringLiteral("snippets")),
        2000);

    // These references are used across the waits, so the scope has to outlive the whole import,
    // not just the page.
    AudioStorage& storage = scope.audioStorage();
    NotesController& notes = scope.notes();
    int imported = 0;
    int skipped = 0;
    for (const QString& path : picked) {
        // The try block covers one file, so a failure counts it as skipped and the loop goes on.
        try {
            const QString fileName = co_await storage.importFile(path);
            // completeBaseName drops just the last suffix: "take.2.mp3" becomes "take.2".
            const QString title = QFileInfo(path).completeBaseName();
            const qint64 length = co_await probeDurationMs(storage, fileName);
            auto note = std::make_shared<Note>();
            note->title = title;
            if (!folderId.isEmpty())
                note->folderId = folderId;
            AudioAttachment take;
            // The attachment holds the name storage returned, not the path that was picked.
            take.fileName = fileName;
            take.durationMs = length;
            take.label = title;
            note->attachments << take;
            co_await notes.save(note);
            ++imported;
        } catch (...) {
            ++skipped;
        }
    }
    const QString songs = imported == 1 ? QStringLiteral("song") : QStringLiteral("songs");
    tell(page,
        skipped == 0 ? QStringLiteral("Imported %1 %2.").arg(imported).arg(songs)
                     : QStringLiteral("Imported %1 — %2 skipped (couldn’t copy or save them).").arg(imported).arg(skipped),
        SnackBarHost::defaultDurationMs);
}
