/*
 * Drives the practice hub page through its widgets' object names and compares what it shows with
 * the demo controller and the stored JSON. The tests load the stores and add demos, open the hub,
 * wait for its file checks, then click, search or use a card's menu. Store writes and file copies
 * finish later than the click that starts them, so the tests wait for a message or a condition and
 * let the writes settle before they read the file. Two groups without the fixture check the text
 * of a demo's facts and the drawn wave picture.
 */
#include "studio_fixture.h"

#include "kit/furniture/banner_search_pill.h"
#include "core/async.h"
#include "kit/furniture/text_controller.h"
#include "kit/ui/chip.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "features/practice/screens/demo_cards.h"
#include "features/practice/screens/hub_logic.h"
#include "features/practice/screens/performances_hub_screen.h"
#include "features/practice/screens/studio_waves_art.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

namespace {

// Holds the one hub a test works on, with helpers that look widgets up afresh at each call,
// because the hub rebuilds its cards and an old pointer may not outlast a rebuild.
class HubTest : public StudioTest
{
protected:
    // Keeps the page in hub, which settleHub needs. A test may call this before or after loadAll,
    // depending on whether it wants to see the loading state.
    PerformancesHubScreen* openHub()
    {
        // The seeding task only counts its runs and finishes at once, so tests can tell when and
        // how often the hub starts it without sample demos turning up in the list.
        hub = new PerformancesHubScreen(scope, {}, [this]() -> QCoro::Task<> {
            ++seedRuns;
            co_return;
        });
        pushPage(hub, QStringLiteral("studioSpace"));
        return hub;
    }
    // Lets the file checks after a build finish and the hub rebuild with their marks.
    void settleHub()
    {
        settle();
        // The hub's map gets an entry for each demo, also for one without layers, so equal sizes
        // mean that the checks are through. With three demos the wait ends at three entries. hub
        // must be set by then, and the wait gives up after 5 seconds.
        waitUntil([this]() {
            settle();
            return hub->missingAudio().size() == scope.performanceController->projects().size();
        }, 5000);
        // One more round, so that the cards are rebuilt from the finished map before a test reads
        // them.
        settle();
    }
    // Lists titles in the order in which the cards sit in the widget tree, which the tests read as
    // their order on the page. Filtered-out demos have no card and so no title here.
    QStringList cardTitles() const
    {
        QStringList titles;
        for (auto* card : window.findChildren<ProjectCard*>())
            if (auto* title = card->findChild<QLabel*>(QStringLiteral("projectCard.title")))
                titles << title->text();
        return titles;
    }
    // Matches the whole title, so "Muted" doesn't find "Muted (copy)". Gives null when no such
    // card is shown, which is also how a test sees that a demo is hidden.
    ProjectCard* card(const QString& title) const
    {
        for (auto* c : window.findChildren<ProjectCard*>())
            if (auto* t = c->findChild<QLabel*>(QStringLiteral("projectCard.title")); t && t->text() == title)
                return c;
        return nullptr;
    }
    QString subtitle() const { return text(QStringLiteral("spaceHeader.subtitle")); }
    QString segment(int i) const
    {
        auto* c = find<SegmentedControl>(QStringLiteral("practiceHub.segment"));
        return c ? c->label(i) : QStringLiteral("<no segments>");
    }
    // Replaces the whole search text, so searches don't add up and an empty string clears the
    // filter. The pill must be on the page, which takes at least four demos.
    void search(const QString& typed)
    {
        auto* pill = find<BannerSearchPill>(QStringLiteral("practiceHub.search"));
        ASSERT_NE(pill, nullptr);
        pill->field()->setText(typed);
        settle();
    }
    // Opens the card's menu and picks the entry with this value, such as "delete". The menu needs
    // the settle in between to appear before choose looks for the entry.
    void cardMenu(const QString& title, const QString& value)
    {
        ProjectCard* c = card(title);
        ASSERT_NE(c, nullptr) << title.toStdString();
        // A failed assertion above leaves only this helper, not the test that called it, so the
        // click is never made on a null card.
        c->findChild<QAbstractButton*>(QStringLiteral("projectCard.menu"))->click();
        settle();
        choose(value);
    }
    // Reads the file and not the controller, so it shows what has really been written. Let the
    // writes settle first, or poll it. Unreadable JSON gives an empty array.
    QJsonArray storedDemos() const { return QJsonDocument::fromJson(readStore(QStringLiteral("performances.json"))).array(); }

    // Null until openHub is called.
    PerformancesHubScreen* hub = nullptr;
    int seedRuns = 0;
};

} // namespace

TEST_F(HubTest, HeaderCountsDemosAndLayersAndOffersSearchFromTheFourthDemo)
{
    // Opened before the stores are loaded, because the loading view can be seen only in that gap.
    openHub();
    EXPECT_NE(find(QStringLiteral("practiceHub.loading")), nullptr) << "a progress view until the demos load";
    EXPECT_EQ(seedRuns, 0) << "no seeding before the demos have loaded";
    loadAll();
    EXPECT_EQ(subtitle(), QStringLiteral("Layer tracks into a demo"));
    // The label exists from the start and is only hidden, so the test asks for its visibility
    // relative to the hub and not whether it can be found.
    EXPECT_FALSE(find(QStringLiteral("practiceHub.lastSession"))->isVisibleTo(hub));
    EXPECT_EQ(text(QStringLiteral("practiceHub.empty.title")), QStringLiteral("No demos yet"));

    // A single layer of 90,000 ms is one and a half minutes, which the last-session line gives as
    // 2 min.
    addDemo(QStringLiteral("Night Drive"), {90'000});
    settleHub();
    EXPECT_EQ(subtitle(), QStringLiteral("1 demo · 1 layer recorded"));
    EXPECT_TRUE(text(QStringLiteral("practiceHub.lastSession")).startsWith(QStringLiteral("Last session ")));
    EXPECT_TRUE(text(QStringLiteral("practiceHub.lastSession")).endsWith(QStringLiteral(" · 2 min recorded")));

    // Neither of these has a layer, so they raise the demo count but not the layer count.
    addDemo(QStringLiteral("Two"));
    addDemo(QStringLiteral("Three"));
    settleHub();
    EXPECT_EQ(find(QStringLiteral("practiceHub.search")), nullptr) << "three demos need no search";
    // The fourth demo brings two layers: 1 + 0 + 0 + 2 makes the 3 in the subtitle, and the count
    // of 4 brings up the search.
    addDemo(QStringLiteral("Four"), {1000, 2000});
    settleHub();
    EXPECT_EQ(subtitle(), QStringLiteral("4 demos · 3 layers recorded"));
    EXPECT_NE(find(QStringLiteral("practiceHub.search")), nullptr);
    EXPECT_EQ(seedRuns, 1) << "seeding starts once per hub, however often it rebuilds";
}

TEST_F(HubTest, SearchStatusAndMissingAudioFilterTheListButNotTheCounts)
{
    loadAll();
    addDemo(QStringLiteral("Old finished"), {1000});
    // The list holds a single demo at this point, so first() is certain to be "Old finished".
    await(scope.performanceController->setFinished(scope.performanceController->projects().first(), true));
    addDemo(QStringLiteral("Lullaby"), {1000}, true, QStringLiteral("The Harbour Lights"));
    // The false makes this the demo whose recording can't be found, so the hub hides it behind the
    // chip.
    addDemo(QStringLiteral("Gone"), {1000}, false);
    addDemo(QStringLiteral("Empty idea"));
    openHub();
    settleHub();

    // Unfinished first (newest first), the finished one last; the demo whose audio is elsewhere hidden.
    EXPECT_EQ(cardTitles(), (QStringList{QStringLiteral("Empty idea"), QStringLiteral("Lullaby"), QStringLiteral("Old finished")}));
    EXPECT_EQ(text(QStringLiteral("continueCard.title")), QStringLiteral("Empty idea"));
    auto* chip = find<Chip>(QStringLiteral("practiceHub.missingChip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), QStringLiteral("Audio not here (1)"));
    // value() would give false for an absent entry too, but settleHub has already waited until the
    // map is as long as the list.
    EXPECT_FALSE(hub->missingAudio().value(scope.performanceController->projects().first()->id))
        << "a demo without layers is never marked";
    // The hidden demo is counted as well: three unfinished ones and one finished make four,
    // although only three cards are shown.
    EXPECT_EQ(segment(0), QStringLiteral("All (4)"));
    EXPECT_EQ(segment(1), QStringLiteral("In progress (3)"));
    EXPECT_EQ(segment(2), QStringLiteral("Finished (1)"));

    // Turns the hidden demo's card on, and it stays on for the searches below.
    click(QStringLiteral("practiceHub.missingChip"));
    ASSERT_NE(card(QStringLiteral("Gone")), nullptr);
    EXPECT_NE(card(QStringLiteral("Gone"))->findChild<QWidget*>(QStringLiteral("projectCard.missing")), nullptr);
    // A card with missing audio carries the mark and no play button, while its neighbour keeps the
    // button.
    EXPECT_EQ(card(QStringLiteral("Gone"))->findChild<QWidget*>(QStringLiteral("projectCard.play")), nullptr);
    EXPECT_NE(card(QStringLiteral("Lullaby"))->findChild<QWidget*>(QStringLiteral("projectCard.play")), nullptr);

    // The word is only in the artist, "The Harbour Lights", and not in the title, so this checks
    // both the searched field and the letter case.
    search(QStringLiteral("harbour"));
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("Lullaby")}) << "lower-case words find a capitalised artist";
    EXPECT_EQ(segment(0), QStringLiteral("All (4)")) << "filters leave the counts alone";
    // Spaces alone count as no search. Four cards come back and not three, because the chip still
    // shows the demo with missing audio.
    search(QStringLiteral("   "));
    EXPECT_EQ(cardTitles().size(), 4);
    search(QStringLiteral("zebra"));
    EXPECT_TRUE(cardTitles().isEmpty());
    EXPECT_EQ(text(QStringLiteral("practiceHub.noMatches")), QStringLiteral("No demos match “zebra”."));
    // Clears the search, so that the segment below is the only thing narrowing the list.
    search(QString());

    find<SegmentedControl>(QStringLiteral("practiceHub.segment"))->findChild<QAbstractButton*>(QStringLiteral("practiceHub.segment.finished"))->click();
    settle();
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("Old finished")});
}

TEST_F(HubTest, AlbumChipsFollowTheLinkedSongsAndDropAVanishedSelection)
{
    // An album chip stands for a song folder. The demo has no folder of its own: it is linked to a
    // note by sourceNoteId, and the note's folderId leads to the folder.
    loadAll();
    auto folder = await(scope.notesController->createFolder(QStringLiteral("Road songs")));
    auto note = std::make_shared<Note>();
    note->title = QStringLiteral("Highway");
    note->lyrics = QStringLiteral("[G]Drive on");
    note->folderId = folder->id;
    await(scope.notesController->save(note));
    ProjectPtr linked = await(scope.performanceController->createProject(
        QStringLiteral("Highway"), QString(), CreateProjectOptions{.sourceNoteId = note->id}));
    // Has no source note, so it belongs to no album and must disappear while the chip is chosen.
    addDemo(QStringLiteral("Loose"));
    openHub();
    settleHub();

    click(QStringLiteral("practiceHub.album.") + folder->id);
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("Highway")});
    // Only the demo goes; the folder and the note stay. The chip must therefore depend on demos
    // that are linked to the folder, and the choice made above must not outlive the chip, or
    // "Loose" would stay hidden.
    await(scope.performanceController->deleteProject(scope.performanceController->byId(linked->id)));
    settleHub();
    EXPECT_EQ(find(QStringLiteral("practiceHub.album.all")), nullptr) << "no album is left to choose";
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("Loose")}) << "the vanished album no longer filters";
}

TEST_F(HubTest, DeletingAsksFirstStopsNothingElseAndUndoBringsTheDemoBackWithItsFiles)
{
    loadAll();
    ProjectPtr demo = addDemo(QStringLiteral("Sample groove — press play"), {25944});
    addDemo(QStringLiteral("Keeper"));
    openHub();
    settleHub();
    // Noted before the deletion, so the last check looks for the same file name that the layer had
    // at the start.
    const QString file = recordingsDir() + QLatin1Char('/') + demo->tracks.first()->fileName;

    cardMenu(QStringLiteral("Sample groove — press play"), QStringLiteral("delete"));
    EXPECT_EQ(text(QStringLiteral("deleteDemo.title")), QStringLiteral("Delete demo?"));
    EXPECT_EQ(text(QStringLiteral("deleteDemo.message")),
        QStringLiteral("Delete \"Sample groove — press play\"? Its recorded tracks and takes go with it. It moves to the "
                       "Trash for 30 days, so you can undo right away or bring it back later."));
    click(QStringLiteral("deleteDemo.cancel"));
    // Both demos are still in the file, so opening the dialog has not removed anything ahead of
    // the answer.
    EXPECT_EQ(storedDemos().size(), 2) << "cancel deletes nothing";

    cardMenu(QStringLiteral("Sample groove — press play"), QStringLiteral("delete"));
    click(QStringLiteral("deleteDemo.confirm"));
    // The trash entry is written on a worker.
    EXPECT_TRUE(waitUntil([this]() { return snackText() == QStringLiteral("Demo deleted"); }));
    // The message can appear before the store file is up to date, so the writes must settle before
    // storedDemos is read.
    await(scope.performanceController->settleWrites());
    settleHub();
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("Keeper")});
    EXPECT_EQ(storedDemos().size(), 1);

    // Undo is the action on the message itself, so it has to be pressed while that message is
    // showing.
    pressSnackAction();
    EXPECT_TRUE(waitUntil([this]() { return storedDemos().size() == 2; }));
    await(scope.performanceController->settleWrites());
    settleHub();
    EXPECT_TRUE(cardTitles().contains(QStringLiteral("Sample groove — press play")));
    EXPECT_TRUE(QFile::exists(file)) << "the layer's recording comes back with the demo";
}

TEST_F(HubTest, DuplicateFinishAndQuickPlayOfAnAllMutedDemo)
{
    loadAll();
    ProjectPtr demo = addDemo(QStringLiteral("Muted"), {4000});
    // The demo has a layer, but its only one is muted, which leaves nothing to hear.
    await(scope.performanceController->setTrackMuted(demo->tracks.first(), true));
    openHub();
    settleHub();

    card(QStringLiteral("Muted"))->findChild<QAbstractButton*>(QStringLiteral("projectCard.play"))->click();
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("No tracks to play yet — open the demo and record the first layer."));
    // The refusal must leave the hub idle: no card is marked as playing or as still preparing.
    EXPECT_FALSE(hub->playingProject());
    EXPECT_FALSE(hub->preparingProject());

    cardMenu(QStringLiteral("Muted"), QStringLiteral("duplicate"));
    // The layer files are copied on a worker first.
    EXPECT_TRUE(waitUntil([this]() { return snackText() == QStringLiteral("Duplicated as “Muted (copy)”"); }));
    await(scope.performanceController->settleWrites());
    settleHub();
    EXPECT_EQ(storedDemos().size(), 2);

    cardMenu(QStringLiteral("Muted"), QStringLiteral("finish"));
    // Looks the demo up by id at each poll, so the check holds even if the controller replaces the
    // object when it saves.
    EXPECT_TRUE(waitUntil([&]() { return scope.performanceController->byId(demo->id)->finished; }));
    await(scope.performanceController->settleWrites());
    settleHub();
    EXPECT_TRUE(scope.performanceController->byId(demo->id)->finished);
    // The copy is still unfinished, so it comes first and the finished original moves to the end.
    EXPECT_EQ(cardTitles().last(), QStringLiteral("Muted")) << "finished demos follow the unfinished ones";
}

TEST_F(HubTest, NewDemoSheetMakesAndOpensTheChosenKindAndDismissingMakesNothing)
{
    loadAll();
    openHub();
    settleHub();

    // Started without waiting for it, because the task ends only after the sheet is answered;
    // awaiting it here would keep the test from ever reaching the click.
    fireAndForget(hub->createDemo());
    settle();
    navigator->pop();
    settle();
    EXPECT_TRUE(scope.performanceController->projects().isEmpty()) << "leaving the sheet makes nothing";

    fireAndForget(hub->createDemo());
    settle();
    click(QStringLiteral("newDemoSheet.idea"));
    EXPECT_EQ(text(QStringLiteral("pickSheet.empty")), QStringLiteral("No songs with lyrics yet."));
    // Leaves the song picker without a choice. This second step has to make nothing either, just
    // like the first sheet.
    navigator->pop();
    settle();
    EXPECT_TRUE(scope.performanceController->projects().isEmpty());

    fireAndForget(hub->createDemo());
    settle();
    // This kind picks from the covers and not from the songs, hence the different text for an
    // empty list.
    click(QStringLiteral("newDemoSheet.lyrics"));
    EXPECT_EQ(text(QStringLiteral("pickSheet.empty")),
        QStringLiteral("No covers yet — add one on the Covers shelf in Songs, or look one up in the Lyrics tool."));
    navigator->pop();
    settle();

    auto note = std::make_shared<Note>();
    // The blank title and the chords in the lyrics test the row's text: the title falls back to
    // "Untitled song", the subtitle loses [Am] and [F], and the line break becomes a space.
    note->title = QStringLiteral("  ");
    note->lyrics = QStringLiteral("[Am]Hold the [F]line\nand wait");
    await(scope.notesController->save(note));
    fireAndForget(hub->createDemo());
    settle();
    click(QStringLiteral("newDemoSheet.idea"));
    auto* row = find<ListTile>(QStringLiteral("pickSheet.item.0"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(text(QStringLiteral("pickSheet.item.0.title")), QStringLiteral("Untitled song"));
    EXPECT_EQ(text(QStringLiteral("pickSheet.item.0.subtitle")), QStringLiteral("Hold the line and wait"));
    click(QStringLiteral("pickSheet.item.0"));
    EXPECT_TRUE(waitUntil([this]() { return !scope.openedDemos.isEmpty(); }));
    await(scope.performanceController->settleWrites());
    settle();
    ASSERT_EQ(scope.performanceController->projects().size(), 1);
    const ProjectPtr made = scope.performanceController->projects().first();
    EXPECT_EQ(made->sourceNoteId, std::optional<QString>(note->id));
    // The demo takes over the lyrics as they were written, chords and line break included; only
    // the picker's row strips them.
    EXPECT_EQ(made->lyrics, note->lyrics);
    EXPECT_EQ(scope.openedDemos, QStringList{made->id}) << "the new demo opens at once";
}

TEST_F(HubTest, AnUnreadableStoreShowsTheErrorAndEveryWriteIsRefused)
{
    // Cut-off JSON, written before loadAll so that the first load already meets it.
    const QByteArray broken = "[{ not json";
    writeStore(QStringLiteral("performances.json"), broken);
    openHub();
    loadAll();
    EXPECT_TRUE(text(QStringLiteral("practiceHub.error")).startsWith(QStringLiteral("Your demos couldn’t be loaded: ")));
    EXPECT_EQ(find(QStringLiteral("practiceHub.loading")), nullptr);
    // A failed load isn't an empty list: seeding now would put sample demos in place of the ones
    // that couldn't be read.
    EXPECT_EQ(seedRuns, 0);

    fireAndForget(hub->createDemo());
    settle();
    click(QStringLiteral("newDemoSheet.blank"));
    EXPECT_TRUE(waitUntil([this]() { return !snackText().isEmpty(); })) << "the refusal is said";
    EXPECT_TRUE(scope.openedDemos.isEmpty());
    // Compared byte for byte, because any write would replace content that might still be
    // recovered.
    EXPECT_EQ(readStore(QStringLiteral("performances.json")), broken);
}

TEST(HubFacts, MixLengthAndFactsLine)
{
    struct Case {
        QList<std::pair<qint64, qint64>> layers; // offset, duration
        std::optional<QString> length;
    };
    // The length is the latest end of a layer, offset plus duration, and not the sum of durations:
    // 60,000 + 1,000 ms gives 1:01. Part seconds are dropped, so 59,999 ms reads 0:59 and 125,500
    // ms reads 2:05. No layers, or only an empty one, give no length.
    const QList<Case> cases{
        {{}, std::nullopt},
        {{{0, 0}}, std::nullopt},
        {{{0, 59'999}}, QStringLiteral("0:59")},
        {{{0, 1000}, {60'000, 1000}}, QStringLiteral("1:01")},
        {{{0, 125'500}}, QStringLiteral("2:05")},
    };
    for (const Case& c : cases) {
        PerformanceProject p;
        for (const auto& [offset, duration] : c.layers)
            p.tracks.append(std::make_shared<DemoTrack>(DemoTrack{.durationMs = duration, .offsetMs = offset}));
        EXPECT_EQ(mixLength(p), c.length);
    }
    PerformanceProject p;
    // A title of spaces counts as none, and the artist is trimmed before it goes into the line.
    p.title = QStringLiteral("   ");
    p.artist = QStringLiteral(" Ana ");
    p.tracks.append(std::make_shared<DemoTrack>(DemoTrack{.durationMs = 61'000}));
    p.takes.append(AudioAttachment{.fileName = QStringLiteral("take_1.wav")});
    p.updatedAt = *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 7, .hour = 23});
    EXPECT_EQ(demoTitle(p), QStringLiteral("Untitled demo"));
    EXPECT_EQ(demoFacts(p), QStringLiteral("Ana · 1 layer · 1:01 · 1 take · Last worked Mar 7"));
    // Without layers the length drops out of the line altogether, and the second take switches the
    // word to its plural.
    p.tracks.clear();
    p.takes.append(p.takes.first());
    EXPECT_EQ(demoFacts(p), QStringLiteral("Ana · No layers yet · 2 takes · Last worked Mar 7"));
}

TEST(HubArt, TheSameSeedDrawsTheSamePictureAndAWiderOneMoreLines)
{
    const QImage a = StudioWavesArt::render(7, QSize(230, 110));
    EXPECT_EQ(a, StudioWavesArt::render(7, QSize(230, 110)));
    EXPECT_NE(a, StudioWavesArt::render(8, QSize(230, 110)));
    // Lines stand every 9 px: a wider picture reaches further right.
    auto lastInkColumn = [](const QImage& image) {
        for (int x = image.width() - 1; x >= 0; --x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return x;
        return -1;
    };
    EXPECT_LT(lastInkColumn(StudioWavesArt::render(7, QSize(100, 110))), 100);
    // At 9 px apart, lines that fill a width of 230 must reach past column 200; a picture that
    // merely kept the narrower one's lines would end before 100.
    EXPECT_GT(lastInkColumn(StudioWavesArt::render(7, QSize(230, 110))), 200);
}

TEST_F(HubTest, SeedingWaitsUntilTheHubHasShown)
{
    loadAll();
    // The shell makes its spaces at start; a hub nobody has looked at seeds nothing.
    auto* hidden = new PerformancesHubScreen(scope, {}, [this]() -> QCoro::Task<> {
        ++seedRuns;
        co_return;
    });
    // Gives seeding the chance to start, so that the zero below means it is waiting and not merely
    // late.
    settle();
    EXPECT_EQ(seedRuns, 0);
    pushPage(hidden, QStringLiteral("studioSpace"));
    settle();
    EXPECT_EQ(seedRuns, 1);
    navigator->pop();
    settle();
}

TEST_F(HubTest, QuickPlayOfAnUnreadableLayerLeavesNoCardPreparing)
{
    loadAll();
    ProjectPtr demo = addDemo(QStringLiteral("Broken file"), {3000}); // "RIFF" and nothing else
    openHub();
    settleHub();
    bool done = false;
    // The lambda captures nothing and takes all it needs as parameters, since a coroutine keeps
    // its parameters but not the closure, which is gone once this statement ends. done is a
    // reference to the test's local.
    fireAndForget([](PerformancesHubScreen* hub, ProjectPtr demo, bool& done) -> QCoro::Task<> {
        QCoro::Task<> toggling = hub->togglePlay(demo);
        co_await std::move(toggling);
        done = true;
    }(hub, demo, done));
    // Checked without running the event loop first: the task runs at once up to its first
    // suspension, and by then the card must already be marked as preparing.
    EXPECT_EQ(hub->preparingProject(), std::optional<QString>(demo->id));
    ASSERT_TRUE(waitUntil([&]() { return done; }));
    settle();
    EXPECT_FALSE(hub->preparingProject());
    // Looked up again after the settle, since the hub may have rebuilt its cards in the meantime.
    ASSERT_NE(card(QStringLiteral("Broken file")), nullptr);
    EXPECT_NE(card(QStringLiteral("Broken file"))->findChild<QWidget*>(QStringLiteral("projectCard.play")), nullptr)
        << "the card offers play again";
}
