#include "stage_view_fixture.h"

#include "features/lyrics/ui/chord_sheet.h"

#include <functional>

namespace {

// What the stage draws over the song, measured against what of the song shows.
class StageLayout : public StageView
{
protected:
    // The song as it shows now, in the stage's coordinates: each chord pill, each run of words and
    // each section label, cut to the sheet's view; what is scrolled out of it is left out.
    QList<QRect> shownSong() const
    {
        PerformanceScreen* view = stage();
        const QRect seen = placeOf(viewport());
        QList<QRect> shown;
        auto add = [&](const QWidget* on, const QRect& r) {
            const QRect part = QRect(on->mapTo(view, r.topLeft()), r.size()) & seen;
            if (!part.isEmpty())
                shown << part;
        };
        for (ChordSheet* sheet : view->findChildren<ChordSheet*>()) {
            for (int i = 0; i < sheet->chordCount(); ++i)
                add(sheet, sheet->chordRect(i));
            for (qsizetype at = 0; at < sheet->text().size(); ++at)
                if (const QRect words = sheet->wordRect(at); words.isValid())
                    add(sheet, words);
        }
        for (QWidget* pill : view->findChildren<QWidget*>(QStringLiteral("sectionedSheet.pill")))
            add(pill, pill->rect());
        return shown;
    }
    QRect placeOf(const QWidget* part) const { return QRect(part->mapTo(stage(), QPoint()), part->size()); }
    // How many of the song's shown bits lie under the named widget.
    int coveredBy(const QString& name) const
    {
        const QWidget* part = stage()->findChild<QWidget*>(name);
        if (!part || !part->isVisible()) {
            ADD_FAILURE() << name.toStdString() << " not shown";
            return -1;
        }
        const QRect over = placeOf(part);
        int covered = 0;
        for (const QRect& bit : shownSong())
            covered += bit.intersects(over) ? 1 : 0;
        return covered;
    }
    // A click at a point of the stage as a mouse gives it: to the window, which hands it to the
    // topmost widget there that takes the mouse.
    void tapAt(QPoint at)
    {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, stage()->mapTo(&window, at));
        settle();
    }
};

TEST_F(StageLayout, TheSongScrollsClearOfTheSetClockAndTheCues)
{
    const auto a = song(QStringLiteral("A"));
    SetlistItem cued = row(a);
    cued.cue = QStringLiteral("Capo 2 · start soft");
    auto gig = addGig(QStringLiteral("Friday"), on(3, 10), {note(QStringLiteral("Thank the sound engineer")), cued});
    await(scope.setlistController->setTargetMinutes(gig, 45));
    gig = scope.setlistController->setlistById(gig->id);

    open(a, gig, false, {QStringLiteral("Thank the sound engineer")});
    ASSERT_TRUE(waitUntil([this] { return scope.clockOfShow->isRunning(); }));
    advance(12 * 60'000 + 34'000);
    EXPECT_TRUE(text(QStringLiteral("setClock.text")).endsWith(QStringLiteral(" / 45m")));

    QScrollBar* bar = stage()->findChild<QScrollArea*>(QStringLiteral("stage.sheetArea"))->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (const double at : {0.0, 0.1, 0.25, 0.4, 0.5, 0.75, 1.0}) {
        SCOPED_TRACE(at);
        bar->setValue(int(bar->maximum() * at));
        settle();
        EXPECT_FALSE(shownSong().isEmpty());
        for (const char* part : {"stage.setClock", "stage.cues", "stage.rowCue"})
            EXPECT_EQ(coveredBy(QString::fromLatin1(part)), 0) << part;
    }

    // The band the clock keeps is still the sheet to a tap: it starts the scroll, and so does a tap
    // on the hint's band below.
    bar->setValue(0);
    const QRect clock = placeOf(find(QStringLiteral("stage.setClock")));
    tapAt(QPoint(40, clock.center().y()));
    EXPECT_TRUE(stage()->scroller().isPlaying());
    key(Qt::Key_Space);
    ASSERT_FALSE(stage()->scroller().isPlaying());
    tapAt(placeOf(find(QStringLiteral("stage.tapHint"))).center());
    EXPECT_TRUE(stage()->scroller().isPlaying());
}

TEST_F(StageLayout, TheTapHintLiesOverNoLineOnOpeningOrAfterASongChange)
{
    const auto a = song(QStringLiteral("A"));
    const auto b = song(QStringLiteral("B"));
    const auto c = song(QStringLiteral("C"));
    const auto gig = addGig(QStringLiteral("Friday"), on(3, 10), {row(a), row(b), row(c)});

    open(a, gig);
    const struct {
        const char* what;
        std::function<void()> change;
        const char* lands;
    } moments[] = {
        {"opening", [] {}, "A"},
        {"paused a page further down", [this] { key(Qt::Key_PageDown); }, "A"},
        {"Right", [this] { key(Qt::Key_Right); }, "B"},
        {"the next-song button", [this] {
             QWidget* next = find(QStringLiteral("stage.next"));
             ASSERT_NE(next, nullptr);
             QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
             settle();
         }, "C"},
        {"Left", [this] { key(Qt::Key_Left); }, "B"},
        {"Next", [this] { key(Qt::Key_MediaNext); }, "C"},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.what);
        moment.change();
        settle();
        ASSERT_EQ(stage()->song().title, QLatin1String(moment.lands));
        ASSERT_FALSE(stage()->scroller().isPlaying());
        EXPECT_FALSE(shownSong().isEmpty());
        EXPECT_EQ(coveredBy(QStringLiteral("stage.tapHint")), 0);
    }
}

} // namespace
