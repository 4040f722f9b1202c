// A gig made through the UI: its running order reordered by dragging a row's grip, and the show
// played from the keyboard alone, as from a pedal, with no click once it has started.
#include "scenario/scenario_fixture.h"

#include <QStringList>

namespace {

const QString kSample = QStringLiteral("Welcome to Melvarra");
const QString kTitle = QStringLiteral("Harbour Lights");
const QString kLyrics = QStringLiteral("[G]Down by the [C]harbour\n[D]lights are low");

// Brings a gig to two songs and reads its state from the stored JSON files, so the tests check
// what was saved as well as what is on screen.
class GigScenario : public ScenarioTest
{
protected:
    // The sample gig with a new song added as its second row, open on its page.
    void openTwoSongGig()
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(passTour());
        ASSERT_NO_FATAL_FAILURE(writeSong(kTitle, kLyrics));
        // The entry can be dereferenced unchecked because writeSong() succeeds only once the song
        // is in notes.json.
        const QString noteId = storeEntry(QStringLiteral("notes.json"), QStringLiteral("title"), kTitle)->value("id").toString();
        // The helpers below take the first gig, so there must be exactly one for the clicks and
        // the checks to mean the same gig.
        ASSERT_EQ(gigs().size(), 1);
        ASSERT_TRUE(key(QStringLiteral("Escape")));
        ASSERT_TRUE(click(QStringLiteral("rootShell.bar.2")));
        ASSERT_TRUE(click(QStringLiteral("gigCard.%1.card").arg(gigs().first().toObject().value("id").toString())));
        ASSERT_TRUE(click(QStringLiteral("gigPage.dock.add")));
        ASSERT_TRUE(click(QStringLiteral("addSongs.note.") + noteId));
        ASSERT_TRUE(waitUntil(QStringLiteral("two rows in setlists.json"), [this]() { return gigItems().size() == 2; }));
        ASSERT_TRUE(click(QStringLiteral("addSongs.done")));
        // Row names count from 0, so gigRow.1 is the second row. The sheet must be gone as well,
        // since it could still cover the page.
        ASSERT_TRUE(waitUntil(QStringLiteral("the gig page with two rows"), [this]() {
            const UiState state = ui();
            return !state.widget(QStringLiteral("addSongs")) && state.widget(QStringLiteral("gigRow.1.handle"));
        }));
    }

    QJsonArray gigs() const { return store(QStringLiteral("setlists.json")); }
    QJsonArray gigItems() const { return gigs().first().toObject().value("items").toArray(); }
    // The running order by the titles of the gig's songs (songs.json).
    QStringList order() const
    {
        // The items hold song ids, which are looked up in songs.json for their titles. An id
        // without a song keeps its place in the list as "(missing song)", so a wrong order and a
        // lost song look different in a failure.
        QStringList titles;
        for (const QJsonValue& item : gigItems()) {
            const std::optional<QJsonObject> song =
                storeEntry(QStringLiteral("songs.json"), QStringLiteral("id"), item.toObject().value("songId").toString());
            titles << (song ? song->value("title").toString() : QStringLiteral("(missing song)"));
        }
        return titles;
    }
};

TEST_F(GigScenario, ARowDraggedByItsGripChangesTheRunningOrder)
{
    ASSERT_NO_FATAL_FAILURE(openTwoSongGig());
    ASSERT_EQ(order(), (QStringList{kSample, kTitle}));
    const std::optional<QRect> grip = settledRect(QStringLiteral("gigRow.1.handle"));
    // Tiles are named by song id, not by position, so secondRow keeps meaning the dragged song
    // while the rows change places.
    const QString firstRow = QStringLiteral("songTile.") + gigItems()[0].toObject().value("songId").toString();
    const QString secondRow = QStringLiteral("songTile.") + gigItems()[1].toObject().value("songId").toString();
    const std::optional<QRect> first = settledRect(firstRow);
    ASSERT_TRUE(grip && first);
    // Held on the grip of row 2, carried up until the row lies over row 1, let go there.
    input().moveTo(grip->center());
    input().press();
    // Straight up from the grip to 4 pixels above the middle of row 1. With the grip at y 300 and
    // that middle at 204 the target is y 200, and the second of the eight steps goes to 300 - 100
    // * 2 / 8 = 275.
    const QPoint target(grip->center().x(), first->center().y() - 4);
    for (int step = 1; step <= 8; ++step)
        input().moveTo(grip->center() + (target - grip->center()) * step / 8);
    // The button stays down until the page has caught up with the pointer; letting go earlier
    // could drop the row at a place it had merely passed.
    ASSERT_TRUE(waitUntil(QStringLiteral("the lifted row over row 1"), [&]() {
        const std::optional<QRect> lifted = ui().rect(secondRow);
        return lifted && lifted->top() <= first->top() + 4;
    }));
    input().release();
    EXPECT_TRUE(waitUntil(QStringLiteral("the new order in setlists.json"),
        [this]() { return order() == QStringList{kTitle, kSample}; }));
}

TEST_F(GigScenario, ATwoSongShowIsPlayedFromTheKeyboardAlone)
{
    ASSERT_NO_FATAL_FAILURE(openTwoSongGig());
    ASSERT_TRUE(click(QStringLiteral("gigPage.dock.start")));

    // From here on only keys.
    const auto onStage = [this](const QString& title) {
        // Title and focus are read from one snapshot. The focus matters because the keys that
        // follow go to whatever holds it.
        return waitUntil(QStringLiteral("the stage showing ") + title + QStringLiteral(" with the focus"), [&]() {
            const UiState state = ui();
            return state.text(QStringLiteral("stage.title")) == title && state.focusIn(QStringLiteral("stage"));
        });
    };
    ASSERT_TRUE(onStage(kSample));
    // Scrolling down moves the sheet up, so its y must become smaller than this one.
    const int top = ui().rect(QStringLiteral("stage.sheet"))->y();
    ASSERT_TRUE(key(QStringLiteral("Page_Down")));
    ASSERT_TRUE(waitUntil(QStringLiteral("PageDown scrolls the sheet"),
        [&]() { return ui().rect(QStringLiteral("stage.sheet"))->y() < top; }));

    // The same key starts and pauses the scroll, and the tap hint is the visible sign: gone while
    // it runs, back when it is paused.
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(waitUntil(QStringLiteral("Space starts the scroll: the hint goes"),
        [this]() { return !ui().widget(QStringLiteral("stage.tapHint")); }));
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(waitUntil(QStringLiteral("Space again pauses it: the hint is back"),
        [this]() { return ui().widget(QStringLiteral("stage.tapHint")).has_value(); }));

    ASSERT_TRUE(key(QStringLiteral("Right")));
    ASSERT_TRUE(onStage(kTitle));
    // The size is checked first because the file is read anew on each poll and the row is then
    // taken by its index.
    ASSERT_TRUE(waitUntil(QStringLiteral("the first song marked played in setlists.json"), [this]() {
        const QJsonArray items = gigItems();
        return items.size() == 2 && items[0].toObject().value("played").toBool();
    }));

    ASSERT_TRUE(key(QStringLiteral("Left")));
    ASSERT_TRUE(onStage(kSample));

    ASSERT_TRUE(key(QStringLiteral("b")));
    ASSERT_TRUE(waitUntil(QStringLiteral("B blacks the stage out"),
        [this]() { return ui().widget(QStringLiteral("stage.blackout.time")).has_value(); }));
    // The first Escape is used up by waking the stage, which the check for the sample song
    // confirms; it takes the second one below to leave.
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitUntil(QStringLiteral("a key (even Escape) only wakes the stage"),
        [this]() { return !ui().widget(QStringLiteral("stage.blackout.time")); }));
    ASSERT_TRUE(onStage(kSample));

    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntil(QStringLiteral("Escape leaves the stage for the gig page"), [this]() {
        const UiState state = ui();
        return !state.widget(QStringLiteral("stage")) && state.widget(QStringLiteral("gigPage"));
    }));
}

} // namespace
