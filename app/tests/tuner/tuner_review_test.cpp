// Renders the tuner page in each state and look into build/ui-review/ for people to look at
// (suite TunerWidgetReview…, label ui): 1280 × 720, a fixed clock, scripted readings.
#include "features/tuner/screens/tuner_view.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/ui_theme.h"

#include "build_tree.h"
#include "tuner_page_fixture.h"
#include "support/review_looks.h"

#include <QCursor>
#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QLabel>
#include <QTest>

namespace {

// Puts the page into a state and writes the window to a PNG. The checks cover the size of the
// picture and the text format of the labels; how the page looks is left to people.
class TunerWidgetReviewTest : public TunerPageTest
{
protected:
    void apply(const ReviewLook& look)
    {
        applyReviewLook(*scope.theme, look);
        // Keeps the mouse pointer off the window, so no widget is drawn in its hover state.
        QCursor::setPos(-1000, -1000);
    }

    void save(const QString& name)
    {
        settle();
        const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/tuner-") + name + QStringLiteral(".png");
        const QPixmap picture = window.grab();
        // Stops here on a failed write, since the next check reads the file back.
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        // grab() yields device pixels: at a ratio of 2 the file is 2560 × 1440.
        EXPECT_EQ(QImage(path).size(), QSize(1280, 720) * picture.devicePixelRatio());
        // QLabel's default format guesses and would render text that resembles markup, for
        // instance in a device name, as rich text.
        for (const QLabel* label : window.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }

    std::unique_ptr<ScriptedTunerEngine> engine(bool permission = true, std::optional<TunerEngineError> failure = {})
    {
        auto e = std::make_unique<ScriptedTunerEngine>();
        e->permission = permission;
        e->startFailure = failure;
        e->devices = {{QStringLiteral("usb-1"), QStringLiteral("Studio Interface 2×2"), true}};
        return e;
    }
};

// An engine that never answers the permission question, so the page stays in its first stage.
class PendingEngine final : public TunerAudioEngine
{
public:
    TunerCapabilities capabilities() const override { return {}; }
    QCoro::Task<void> start(TunerEngineConfig, std::optional<QString>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> updateConfiguration(TunerEngineConfig) override { co_return; }
    QCoro::Task<void> selectInputDevice(std::optional<QString>) override { co_return; }
    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override { co_return {}; }
    // A started promise that nobody finishes keeps its future pending. ensurePermission() waits on
    // it until QPromise's destructor cancels and finishes the future.
    PendingEngine() { m_never.start(); }
    QCoro::Task<bool> ensurePermission() override
    {
        // Resumes only when the engine goes, after the page has gone.
        QFuture<void> never = m_never.future();
        co_await never;
        co_return true;
    }
    QCoro::Task<void> dispose() override { co_return; }

private:
    QPromise<void> m_never;
};

} // namespace

// The first page in a look walks through six pictures, each state built on the one before, so
// their order matters. The last four states come from how an engine answers at start, and each
// needs a page of its own.
TEST_F(TunerWidgetReviewTest, PageStatesInEachLook)
{
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        apply(look);
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(look.name);

        open(engine());
        save(QStringLiteral("page-listening") + suffix);

        // The tracking reading goes first, so the page reaches the in-tune state by a change, as
        // with a real string.
        TunerReadingData e4 = noteReading(64, 1.4, TunerSignalState::inTune, 0.4);
        scripted->push(noteReading(64, 2.0, TunerSignalState::tracking, 0.4));
        scripted->push(e4);
        settle();
        save(QStringLiteral("page-intune") + suffix);

        key(Qt::Key_Down); // no lock yet: nothing
        auto* pad = find<QWidget>(QStringLiteral("stringPad.A2"));
        // The hold is timed on the manual clock. Without the 500 ms between press and release this
        // would be a tap, which sets no lock.
        QTest::mousePress(pad, Qt::LeftButton, {}, pad->rect().center());
        clock.advance(500);
        QTest::mouseRelease(pad, Qt::LeftButton, {}, pad->rect().center());
        // 23 cents above the locked A2 is about 111.47 Hz. noteReading() sets no strobe phase, so
        // it is added by hand.
        TunerReadingData sharp = noteReading(45, 23.0, TunerSignalState::tracking, 0.7);
        sharp.strobePhase = 1.2;
        scripted->push(sharp);
        settle();
        save(QStringLiteral("page-sharp-locked") + suffix);

        // A lost device leaves the tuner view up, unlike an error status, so Space can still pause
        // it for the next picture.
        scripted->pushStatus({TunerEngineLifecycle::deviceLost, TunerEngineError::none, 0, false});
        settle();
        save(QStringLiteral("page-input-lost") + suffix);

        key(Qt::Key_Space);
        save(QStringLiteral("page-paused") + suffix);

        click(QStringLiteral("tunerScreen.referencePill"));
        save(QStringLiteral("calibrate-open") + suffix);
        // Takes the dialog off first; close() pops one route and would otherwise remove the dialog
        // and leave the page.
        navigator->pop();
        close();

        // scripted is null from here until the next open(), so no reading can be pushed to this
        // page.
        open(std::make_unique<PendingEngine>());
        save(QStringLiteral("page-checking") + suffix);
        close();

        open(engine(true, TunerEngineError::noDevice));
        save(QStringLiteral("page-noaudio") + suffix);
        close();

        open(engine(true, TunerEngineError::accessDenied));
        save(QStringLiteral("page-privacy") + suffix);
        close();

        // A refused permission ends the start-up before start() is called, so this state needs no
        // start failure.
        open(engine(false));
        save(QStringLiteral("page-denied") + suffix);
        close();
    }
}
