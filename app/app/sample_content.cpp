/*
 * Fills an empty library once with linked examples and marks older examples as samples. Seeding
 * runs the stamping first, and a stored preference flag for each of the two keeps it from
 * repeating. The writes are awaited one after another because later records use the ids of earlier
 * ones: the song and the demo point at the note, the gig at the song. A write that throws ends the
 * whole chain.
 */
#include "app/sample_content.h"

#include "core/preferences.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "models/is_app_seeded.h"

#include <QStringList>

namespace samplecontent {

// The same constant is what stampLegacySamples() matches old demos against, so a new title here
// also changes which demos it recognizes.
QString welcomeTitle() { return kWelcomeDemoTitle; }

QString welcomeBody()
{
    return QStringLiteral("This sample shows the whole journey: the song here in Songs, a demo shell waiting in "
                          "the Studio, and a one-song setlist in Live — open it and tap the song to see the stage "
                          "view scroll.") +
           QStringLiteral("\n\n") +
           QStringLiteral("Delete all of it whenever you like; it is a normal song.");
}

QString welcomeLyrics()
{
    static const QStringList lines{
        QStringLiteral("[Verse]"),
        QStringLiteral("[G]This is a sample song, [D]tap anything you see"),
        QStringLiteral("[Em]Change a chord, change a [C]line, make it yours — it's [G]free"),
        QStringLiteral("[D]Every song you write starts [Em]small like [C]this"),
        QString(),
        QStringLiteral("[Chorus]"),
        QStringLiteral("[C]Mel[D]varra — from a [G]hum to the [Em]stage"),
        QStringLiteral("[C]Write it, [D]demo it, then [G]play"),
        QString(),
        QStringLiteral("[Verse]"),
        QStringLiteral("Hold the [G]chord pills to peek, [D]tap one to swap"),
        QStringLiteral("[Em]Send it to the Studio, [C]layer it on [G]top"),
        QStringLiteral("[D]Then build a setlist and [Em]take it to the [C]show"),
    };
    QString text;
    // The last line gets its newline too, and an empty entry becomes the blank line between two
    // sections.
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

} // namespace samplecontent

using namespace samplecontent;

QCoro::Task<> stampLegacySamples(PerformanceController& performances, Preferences& preferences,
    SetlistController& setlists)
{
    if (preferences.getBool(QString::fromLatin1(kSamplesStamped)) == true)
        co_return;
    // Leaves without storing the flag, so a call made before both controllers have loaded costs
    // nothing and a later one tries again.
    if (!setlists.loaded() || !performances.loaded())
        co_return;
    // An empty library stores no flag either. After a first run that seeds, the next run finds the
    // seeded records already flagged, skips them and stores the flag then.
    if (performances.heldProjects().isEmpty() && setlists.heldSetlists().isEmpty())
        co_return;

    // Copies of the lists: each write notifies, and screens may change the held lists meanwhile.
    const RecordList<PerformanceProject> projects = performances.heldProjects();
    for (const ProjectPtr& project : projects) {
        if (project->isSample)
            continue;
        // Compared without surrounding spaces but otherwise exactly: a demo the user has renamed
        // is no longer taken for an example.
        const QString title = project->title.trimmed();
        if (title != kWelcomeDemoTitle && title != kSampleGrooveTitle)
            continue;
        project->isSample = true;
        // Passes the value the project already has, so finished stays as it is; the call is made
        // for its write, with the new sample flag already set on the project.
        QCoro::Task<> storing = performances.setFinished(project, project->finished);
        co_await std::move(storing);
    }
    const RecordList<Setlist> all = setlists.heldSetlists();
    for (const std::shared_ptr<Setlist>& setlist : all) {
        if (setlist->isSample || setlist->isTemplate || setlist->name.trimmed() != QLatin1String(kGigName))
            continue;
        setlist->isSample = true;
        QCoro::Task<> storing = setlists.setFinished(setlist, setlist->finished);
        co_await std::move(storing);
    }
    // Stored last: if a write above throws, the flag stays unset and the next run goes through the
    // lists again.
    QCoro::Task<> marking = preferences.setBool(QString::fromLatin1(kSamplesStamped), true);
    co_await std::move(marking);
}

QCoro::Task<> seedSampleContentIfFirstRun(NotesController& notes, PerformanceController& performances,
    Preferences& preferences, SetlistController& setlists)
{
    QCoro::Task<> stamping = stampLegacySamples(performances, preferences, setlists);
    co_await std::move(stamping);
    if (preferences.getBool(QString::fromLatin1(kSeedDone)) == true)
        co_return;
    // Read before the next await, so the answer describes the library as it was on entry. One
    // record in any of the four lists is enough to make it false.
    const bool empty = notes.heldNotes().isEmpty() && setlists.heldSongs().isEmpty() &&
                       setlists.heldSetlists().isEmpty() && performances.heldProjects().isEmpty();
    // Stored for a library with content too: a user who starts with one song and later deletes it
    // gets no examples.
    QCoro::Task<> marking = preferences.setBool(QString::fromLatin1(kSeedDone), true);
    co_await std::move(marking);
    if (!empty)
        co_return;

    auto note = std::make_shared<Note>();
    note->title = welcomeTitle();
    note->body = welcomeBody();
    note->lyrics = welcomeLyrics();
    note->key = QString::fromLatin1(kKey);
    // Saved before the song and the demo are made, so the note id they carry belongs to a note
    // that has been stored.
    QCoro::Task<> savingNote = notes.save(note);
    co_await std::move(savingNote);

    auto song = std::make_shared<Song>();
    song->category = SongCategory::mySongs;
    song->title = welcomeTitle();
    song->lyrics = welcomeLyrics();
    song->songKey = QString::fromLatin1(kKey);
    song->sourceNoteId = note->id;
    QCoro::Task<> savingSong = setlists.saveSong(song);
    co_await std::move(savingSong);

    QCoro::Task<std::shared_ptr<Setlist>> creating = setlists.createSetlist(QString::fromLatin1(kGigName));
    const std::shared_ptr<Setlist> gig = co_await std::move(creating);
    // Set before the song is added, so the gig already carries the flag when addSongToSetlist()
    // works on it.
    gig->isSample = true;
    QCoro::Task<> adding = setlists.addSongToSetlist(gig, song->id);
    co_await std::move(adding);

    CreateProjectOptions options;
    options.bpm = kDemoBpm;
    options.isSample = true;
    options.sourceNoteId = note->id;
    QCoro::Task<ProjectPtr> demo = performances.createProject(welcomeTitle(), welcomeLyrics(), options);
    co_await std::move(demo);
}
