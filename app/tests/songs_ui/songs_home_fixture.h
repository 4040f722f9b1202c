/*
 * Lets tests act on the Songs pages by object name and gives them a filled library to act on.
 * Clicks and presses settle the page before returning, so a check may follow directly. Routes can
 * be swapped for factories that note their arguments and return a plain label, which shows what a
 * page tried to open without building the real target. A test that wants this calls recordRoutes
 * before the action it checks. Seeded songs and albums are kept by name, so tests can reach their
 * generated ids.
 */
#pragma once

#include "songs_fixture.h"

#include "features/notes/screens/songs_home_screen.h"
#include "kit/ui/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QImage>

#include "support/await.h"

// Helpers to drive the Songs space's pages the way a user does.
class SongsUiTest : public SongsTest
{
protected:
    // Searches the whole tree under the window and answers null when nothing of that name and type
    // exists.
    template<class T = QWidget>
    T* find(const QString& name) const
    {
        return window.findChild<T*>(name);
    }
    // Clicks the named button (or any widget) in its middle and lets the page rebuild.
    void click(const QString& name)
    {
        QWidget* w = find(name);
        ASSERT_NE(w, nullptr) << "no " << name.toStdString();
        // A mouse event sent by a test can reach a hidden widget, so visibility is checked first;
        // a user could not click it.
        ASSERT_TRUE(w->isVisible()) << name.toStdString() << " is hidden";
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    void rightClick(const QString& name)
    {
        QWidget* w = find(name);
        ASSERT_NE(w, nullptr) << "no " << name.toStdString();
        // The menu event is built and sent directly, with the position in both widget and screen
        // coordinates. sendEvent delivers it before returning, so it can live on the stack.
        QContextMenuEvent event(QContextMenuEvent::Mouse, w->rect().center(), w->mapToGlobal(w->rect().center()));
        QCoreApplication::sendEvent(w, &event);
        settle();
    }
    // Holds the left button on the widget for 500 ms of the manual clock.
    void pressAndHold(const QString& name)
    {
        QWidget* w = find(name);
        ASSERT_NE(w, nullptr) << "no " << name.toStdString();
        const QPoint at(12, 12);
        QTest::mousePress(w, Qt::LeftButton, {}, at);
        // The clock moves between press and release, so a hold timer runs out while the button is
        // still down. No real time has to pass.
        clock.advance(500);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
        settle();
    }
    // The text of a label, or the label of a button.
    QString textOf(const QString& name) const
    {
        QWidget* w = find(name);
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            return button->text();
        // Other widgets answer their accessible name. A missing one answers a text that names it,
        // so a failed comparison tells what was not found.
        return w ? w->accessibleName() : QStringLiteral("<missing %1>").arg(name);
    }
    // Opens the page of routes.songsSpace at 1280 × 720.
    SongsHomeScreen* openHome()
    {
        auto* page = new SongsHomeScreen(scope);
        pushPage(page, QStringLiteral("songs"));
        settle();
        return page;
    }
    // The review library: 12 songs (4 finished) in the albums "Demos", "Live set" and "Ballads"
    // and Singles, with tags, a photo and recordings; 3 covers, the first on a setlist "Friday".
    void seedLibrary(bool withPhoto = true);
    QHash<QString, std::shared_ptr<Note>> songs; // by title
    QHash<QString, std::shared_ptr<Folder>> albums; // by name
    // In the order they were saved, so the first is "Jolene", the one on the setlist.
    QList<std::shared_ptr<Song>> covers;
    std::shared_ptr<Setlist> friday;
    // Every route pushed through a recording factory, as "<route> <argument>".
    QStringList pushed;
    void recordRoutes();
    // Waits for file work on workers (imports, trash) while the manual clock runs.
    void runUntil(const std::function<bool()>& done)
    {
        // Each round gives workers real time, then moves the manual clock 120 ms, up to 48 seconds
        // over 400 rounds. Running out of rounds is not reported here, so the caller must check
        // the outcome itself.
        for (int i = 0; i < 400 && !done(); ++i) {
            waitUntil(done, 25);
            clock.advance(120);
            settle();
        }
        settle();
        settle();
    }
};

inline void SongsUiTest::recordRoutes()
{
    // The object name uses only the first word: "songEditor Night drive - 0" becomes
    // "pushed.songEditor". The factories below copy this helper, since they are called after this
    // function has returned.
    auto page = [](const QString& name) {
        auto* w = new QLabel(name);
        w->setObjectName(QStringLiteral("pushed.") + name.section(QLatin1Char(' '), 0, 0));
        return w;
    };
    // A null note is written as "<new>", an empty folder id as "-" and the flag as 1 or 0. A new
    // song in "album-1" without recording reads "songEditor <new> album-1 0".
    scope.appRoutes.songEditor = [this, page](std::shared_ptr<Note> note, const QString& folderId, bool record) {
        const QString text = QStringLiteral("songEditor %1 %2 %3")
                                 .arg(note ? note->title : QStringLiteral("<new>"), folderId.isEmpty() ? QStringLiteral("-") : folderId)
                                 .arg(record);
        pushed << text;
        return page(text);
    };
    // Notes only whether a setlist was given and how many cues came, not which ones.
    scope.appRoutes.stageView = [this, page](std::shared_ptr<Song> song, std::shared_ptr<Setlist> setlist, bool rehearsal,
                                    QStringList cues) {
        const QString text = QStringLiteral("stageView %1 %2 %3 %4")
                                 .arg(song->title, setlist ? QStringLiteral("setlist") : QStringLiteral("none"))
                                 .arg(rehearsal)
                                 .arg(cues.size());
        pushed << text;
        return page(text);
    };
    scope.appRoutes.librarySongEditor = [this, page](std::shared_ptr<Song> song, SongCategory category) {
        const QString text = QStringLiteral("librarySongEditor %1 %2").arg(song ? song->title : QStringLiteral("<new>"), songCategoryName(category));
        pushed << text;
        return page(text);
    };
    // Opens no page; it records only whether a context widget was passed.
    scope.appRoutes.addCover = [this](QWidget* context) { pushed << QStringLiteral("addCover %1").arg(context ? 1 : 0); };
    scope.appRoutes.demoProject = [this, page](const QString& id) {
        // The id is left out of the record and appears only in the label's text.
        pushed << QStringLiteral("demoProject");
        return page(QStringLiteral("demoProject ") + id);
    };
}

inline void SongsUiTest::seedLibrary(bool withPhoto)
{
    loadAll();
    for (const char* name : {"Demos", "Live set", "Ballads"})
        albums[QString::fromUtf8(name)] = addAlbum(QString::fromUtf8(name));
    if (withPhoto) {
        QImage photo(64, 64, QImage::Format_RGB32);
        photo.fill(QColor(0x8A, 0x38, 0x5C));
        const QString path = home.path() + QStringLiteral("/cover.png");
        photo.save(path);
        const QString name = await(scope.images->importImage(path));
        albums[QStringLiteral("Ballads")]->appearance = Appearance{.iconKey = {}, .colorValue = {}, .imageFileName = name};
        // The line above changes the folder in memory; this call passes the look to the controller
        // and waits for it.
        await(scope.notes().setFolderAppearance(albums[QStringLiteral("Ballads")], albums[QStringLiteral("Ballads")]->appearance));
    }
    // A null album means Singles, and a missing colour leaves the note's appearance untouched.
    // Titles must differ, because they are the keys of songs.
    struct Row {
        const char* title;
        const char* album;
        bool finished;
        const char* body;
        const char* lyrics;
        QStringList tags;
        int recordings;
        std::optional<quint32> colour;
    };
    const Row rows[] = {
        {"Harbour lights", "Demos", false, "", "[Am]By the harbour [G]lights", {"Rock", "night"}, 1, 0xFF367584},
        {"Night drive", "Demos", true, "Neon, rain, the long way home", "", {"rock"}, 2, std::nullopt},
        {"Paper moon", "Demos", false, "A lullaby for the band", "Hang the paper moon", {}, 0, 0xFF8A5438},
        {"Salt", "Live set", true, "", "[E]Salt in the [A]wound", {"live"}, 1, std::nullopt},
        {"Glass house", "Live set", false, "Bridge needs work", "", {}, 0, std::nullopt},
        {"Undertow", "Live set", false, "", "Pulled under, pulled under", {"live", "slow"}, 0, 0xFF5E7D33},
        {"Lantern", "Ballads", true, "", "A lantern in the window", {"slow"}, 1, std::nullopt},
        {"Wildfire", "Ballads", false, "Chorus idea only", "", {}, 0, std::nullopt},
        {"Loose ends", nullptr, false, "", "Tie them, tie them", {}, 0, std::nullopt},
        {"Drift", nullptr, true, "Instrumental", "", {}, 1, std::nullopt},
        {"Harbour reprise", nullptr, false, "", "[D]Back to the [A]harbour", {"Rock"}, 0, std::nullopt},
        {"Second verse", nullptr, false, "Maybe for Harbour lights", "", {}, 0, std::nullopt},
    };
    int take = 0;
    for (const Row& r : rows) {
        // Seven minutes between songs keep their save times apart, with 77 minutes from the first
        // to the last.
        clock.advance(7 * 60'000);
        Note note;
        note.title = QString::fromUtf8(r.title);
        if (r.album)
            note.folderId = albums[QString::fromUtf8(r.album)]->id;
        note.finished = r.finished;
        note.body = QString::fromUtf8(r.body);
        note.lyrics = QString::fromUtf8(r.lyrics);
        note.tags = r.tags;
        // Widened from unsigned 32 bits, so a colour such as 0xFF367584 stays positive.
        if (r.colour)
            note.appearance = Appearance{.iconKey = {}, .colorValue = qint64(*r.colour), .imageFileName = {}};
        for (int i = 0; i < r.recordings; ++i) {
            AudioAttachment a;
            // The count runs on across songs, so no file is overwritten: "Harbour lights" gets
            // take_1, "Night drive" take_2 and take_3, and "Drift" ends with take_6.
            a.fileName = makeRecording(QStringLiteral("take_%1.wav").arg(++take));
            // The length is simply stated; the file behind it holds only a few bytes and could not
            // supply it.
            a.durationMs = 30'000;
            note.attachments << a;
        }
        // The note is passed as a copy, since its title is still needed as the key after the save.
        songs[note.title] = addSong(note);
    }
    for (const char* title : {"Jolene", "Wonderwall", "Valerie"}) {
        auto cover = std::make_shared<Song>(Song{.category = SongCategory::covers, .title = QString::fromUtf8(title),
            .artist = QStringLiteral("Various"), .lyrics = QStringLiteral("[C]la"), .bpm = 100});
        await(scope.setlists().saveSong(cover));
        covers << cover;
    }
    friday = await(scope.setlists().createSetlist(QStringLiteral("Friday")));
    // The setlist refers to the cover by id, so the covers are saved first.
    await(scope.setlists().addSongToSetlist(friday, covers.first()->id));
    settle();
}
