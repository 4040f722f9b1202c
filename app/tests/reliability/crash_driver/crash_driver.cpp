// crash_driver DATA_FOLDER SEED: saves songs through the notes controller and setlists through the
// setlist store over DATA_FOLDER, forever, until it is killed. After each save has completed it
// prints "<id> <revision>" and flushes, so a line on stdout means "this state was acknowledged".
// The revision is kept in the record itself (a song's body, a setlist's notes), so a restarted
// driver goes on counting from what it finds on disk.

#include "core/async.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <exception>
#include <random>

namespace {

constexpr int kMaxSongs = 30;
constexpr int kMaxSetlists = 4;

qint64 revisionIn(const QString& text)
{
    static const QString prefix = QStringLiteral("revision ");
    return text.startsWith(prefix) ? text.mid(prefix.size()).toLongLong() : 0;
}

QString revisionText(qint64 revision) { return QStringLiteral("revision %1").arg(revision); }

void acknowledge(const QString& id, qint64 revision)
{
    std::printf("%s %lld\n", qPrintable(id), static_cast<long long>(revision));
    std::fflush(stdout);
}

// Lyrics of a few hundred bytes to some tens of kilobytes, so that writes take long enough to be
// interrupted in the middle.
QString lyrics(std::mt19937& random)
{
    std::uniform_int_distribution<int> lines(4, 400);
    QString text;
    const int count = lines(random);
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("[C]line %1 of a [G]song that goes [Am]on and on\n").arg(random());
    return text;
}

QCoro::Task<> run(QString folder, unsigned seed)
{
    std::mt19937 random(seed);
    JsonNoteRepository noteStore(folder);
    JsonFolderRepository folderStore(folder);
    JsonSetlistRepository setlistStore(folder);
    AudioStorage audio(folder);
    TrashStore trash(folder);
    InMemoryPreferences preferences;
    NotesController notes(noteStore, audio, folderStore, preferences, trash, Clock::instance());

    co_await notes.load();
    RecordList<Setlist> setlists = co_await setlistStore.loadAll();

    std::uniform_int_distribution<int> choice(0, 99);
    for (;;) {
        const int pick = choice(random);
        if (pick < 25) {
            // A setlist: a new one while there are few, else the next revision of one of them.
            std::shared_ptr<Setlist> setlist;
            if (setlists.size() < kMaxSetlists && (setlists.isEmpty() || choice(random) < 30)) {
                setlist = std::make_shared<Setlist>(Setlist{.name = QStringLiteral("Gig")});
                setlists.append(setlist);
            } else {
                setlist = setlists[std::uniform_int_distribution<qsizetype>(0, setlists.size() - 1)(random)];
            }
            const qint64 revision = revisionIn(setlist->notes) + 1;
            setlist->notes = revisionText(revision);
            setlist->items.clear();
            for (const std::shared_ptr<Note>& note : notes.heldNotes())
                setlist->items.append(SetlistItem{.songId = note->id});
            co_await setlistStore.saveAll(setlists);
            acknowledge(setlist->id, revision);
            continue;
        }
        std::shared_ptr<Note> note;
        const RecordList<Note>& held = notes.heldNotes();
        if (held.size() < kMaxSongs && (held.isEmpty() || choice(random) < 20)) {
            note = std::make_shared<Note>(Note{.title = QStringLiteral("Song %1").arg(held.size() + 1)});
        } else {
            note = held[std::uniform_int_distribution<qsizetype>(0, held.size() - 1)(random)];
        }
        const qint64 revision = revisionIn(note->body) + 1;
        note->body = revisionText(revision);
        note->lyrics = lyrics(random);
        co_await notes.save(note);
        acknowledge(note->id, revision);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_driver DATA_FOLDER SEED\n");
        return 2;
    }
    setUncaughtErrorHook([](std::exception_ptr error) {
        std::fprintf(stderr, "crash_driver: %s\n", qPrintable(describeException(error)));
        std::fflush(stderr);
        std::_Exit(1);
    });
    fireAndForget(run(QString::fromLocal8Bit(argv[1]), static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))));
    return app.exec();
}
