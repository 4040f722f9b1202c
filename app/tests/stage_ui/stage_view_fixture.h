/*
 * Drives the stage view from a test. song() saves a song through the controller, open() pushes the
 * screen that the stageView route builds, and the key and drag helpers send it input events and
 * settle the event loop before they return. They ask stage() for the view on each call, so they
 * follow a song change to whatever view is then on top. What was saved is checked in the stored
 * JSON, once pending writes are through.
 */
#pragma once

#include "../gigs_ui/gigs_fixture.h"
#include "../setlist/stage_fakes.h"

#include "kit/furniture/global_nav_button.h"
#include "kit/theme/app_theme.h"
#include "kit/furniture/last_location.h"
#include "core/screen_wake.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "features/practice/projects/metronome/practice_metronome.h"
#include "features/setlist/stage/auto_scroller.h"
#include "features/setlist/screens/performance_screen.h"
#include "features/setlist/screens/set_clock.h"
#include "features/setlist/screens/stage_panes.h"
#include "features/setlist/screens/stage_overlays.h"
#include "platform/fakes/fake_haptics.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>


// A chord sheet long enough to scroll at 1280 × 720: three labelled sections.
inline QString chordSheet()
{
    // Each section is a label and twelve lines, 39 lines in all. The numbering starts at 0 again
    // in each section, so a given line number occurs three times.
    QString text;
    for (const char* label : {"Verse", "Chorus", "Bridge"}) {
        text += QStringLiteral("[%1]\n").arg(QLatin1String(label));
        for (int i = 0; i < 12; ++i)
            text += QStringLiteral("[G]Walking down the [C]line number %1\n").arg(i);
    }
    return text;
}

// Stage views opened through the stageView route over real stores, on the manual clock, with a
// fake frame source and a haptics recorder.
class StageView : public GigsTest
{
protected:
    explicit StageView(const QString& lyricsBase = {})
        : GigsTest(lyricsBase)
    {
        Haptics::install(haptics);
        ScreenWake::resetForTest();
        // The factory is set for the class and not for one screen, so it serves each screen opened
        // while it is installed. The ticker is handed over to the caller; lastTicker only borrows
        // it and is good for as long as the new owner keeps it.
        PerformanceScreen::setTickerFactory([this] {
            auto ticker = std::make_unique<stagetest::FakeTicker>();
            lastTicker = ticker.get();
            return ticker;
        });
        scope.appRoutes.stageView = [this](std::shared_ptr<Song> song, std::shared_ptr<Setlist> setlist, bool rehearsal,
                                        QStringList cues) -> QWidget* {
            return new PerformanceScreen(scope, std::move(song), std::move(setlist), rehearsal, std::move(cues));
        };
        loadAll();
    }
    ~StageView() override
    {
        // Both hooks would outlast the fixture, and the ticker factory captures this, so they are
        // taken out before the object is gone.
        PerformanceScreen::setTickerFactory(nullptr);
        Haptics::install(nullptr);
    }

    std::shared_ptr<Song> song(const QString& title, const QString& lyrics = chordSheet(),
        std::optional<qint64> seconds = std::nullopt)
    {
        // Saved first and then fetched by id, so the test works with what the controller returns
        // and not with the object built here. Without `seconds` the song has no duration.
        auto s = std::make_shared<Song>(Song{.title = title, .lyrics = lyrics});
        s->durationSec = seconds;
        await(scope.setlistController->saveSong(s));
        return scope.setlistController->songById(s->id);
    }
    static SetlistItem note(const QString& text)
    {
        SetlistItem item;
        item.note = text;
        return item;
    }
    PerformanceScreen* open(std::shared_ptr<Song> s, std::shared_ptr<Setlist> set = nullptr, bool rehearsal = false,
        QStringList cues = {})
    {
        pushPage(scope.appRoutes.stageView(std::move(s), std::move(set), rehearsal, std::move(cues)),
            QStringLiteral("stageView"));
        settle();
        return stage();
    }
    // The stage view on top, or nullptr.
    PerformanceScreen* stage() const { return qobject_cast<PerformanceScreen*>(navigator->top()->content()); }
    void key(int k, bool repeat = false, const QString& text = {})
    {
        // Goes straight to the screen, past the window and the keyboard focus, so it works even
        // when another widget holds the focus. Only the press is sent, with no release.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text, repeat);
        QApplication::sendEvent(stage(), &press);
        settle();
    }
    bool keyHandled(int k, bool repeat = false, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text, repeat);
        // A new key event starts out accepted, so the mark is cleared first; true then means that
        // a handler took the key. Qt offers an unaccepted key to the parent widgets too, so the
        // taker can also be a widget above the screen.
        press.ignore();
        QApplication::sendEvent(stage(), &press);
        settle();
        return press.isAccepted();
    }
    // This and offset() need a stage view on top: neither the view nor its sheet area is checked
    // for null.
    QWidget* viewport() const { return stage()->findChild<QScrollArea*>(QStringLiteral("stage.sheetArea"))->viewport(); }
    double offset() const { return stage()->findChild<QScrollArea*>(QStringLiteral("stage.sheetArea"))->verticalScrollBar()->value(); }
    // A horizontal mouse drag on the sheet: dx pixels in total over ms milliseconds, in steps of 10 ms.
    void drag(double dx, qint64 ms, double dy = 0)
    {
        QWidget* target = viewport();
        const QPointF start(600, 300);
        ulong t = 1000;
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            // The event carries made-up time, so a speed worked out from timestamps depends on dx
            // and ms and not on how fast the test runs.
            event.setTimestamp(t);
            QApplication::sendEvent(target, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // drag(-200, 100) makes 10 moves of 20 pixels, stamped 1010 to 1100, and lets go at x =
        // 400. Time below a full step is dropped, so 25 ms gives 2 moves; anything under 10 ms
        // still gives one move.
        const int steps = std::max<qint64>(1, ms / 10);
        for (int i = 1; i <= steps; ++i) {
            t += 10;
            send(QEvent::MouseMove, start + QPointF(dx * i / steps, dy * i / steps), Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, start + QPointF(dx, dy), Qt::NoButton);
        settle();
    }
    QJsonArray songsJson() const
    {
        // Saves may still be on their way to the store, so they are waited for before it is read.
        // Content that does not parse comes back as an empty array.
        await(scope.setlistController->settleWrites());
        return QJsonDocument::fromJson(readStore(QStringLiteral("songs.json"))).array();
    }
    QJsonObject songJson(const QString& id) const
    {
        for (const QJsonValue& v : songsJson())
            if (v.toObject().value(QStringLiteral("id")).toString() == id)
                return v.toObject();
        // An unknown id gives an empty object, whose values all read as undefined.
        return {};
    }
    bool playedInStore(const QString& setlistId, int row) const
    {
        await(scope.setlistController->settleWrites());
        const QJsonArray sets = QJsonDocument::fromJson(readStore(QStringLiteral("setlists.json"))).array();
        // `row` is the position in the set's stored items. An unknown set, a row past the end and
        // an item without the mark all read as false, so false alone does not prove that the row
        // is there.
        for (const QJsonValue& v : sets)
            if (v.toObject().value(QStringLiteral("id")).toString() == setlistId)
                return v.toObject().value(QStringLiteral("items")).toArray().at(row).toObject().value(QStringLiteral("played")).toBool();
        return false;
    }
    void expectReleased() const
    {
        // For use once the stage has been left: nothing may still hide the navigation button or
        // hold the screen awake in the stage's name.
        EXPECT_EQ(GlobalNavButton::hiddenBy(), 0);
        EXPECT_EQ(ScreenWake::holds(QStringLiteral("stage")), 0);
    }

    // Member initialisers run before the constructor's body, so the recorder exists by the time it
    // is installed there.
    std::shared_ptr<FakeHaptics> haptics = std::make_shared<FakeHaptics>();
    stagetest::FakeTicker* lastTicker = nullptr;
};

