// The setlist widgets: the QR dialog, the scroll progress bar and the set clock. Grabs go to
// build/ui-review/ for people to look at.

#include "features/setlist/ui/scroll_progress_bar.h"
#include "features/setlist/ui/qt_scroll_position.h"
#include "features/setlist/screens/set_clock.h"
#include "features/setlist/screens/setlist_qr_dialog.h"

#include "core/preferences.h"
#include "features/setlist/running_order_text.h"
#include "features/setlist/stage/auto_scroller.h"
#include "features/setlist/stage/show_clock.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include "export_fixture.h"
#include "stage_fakes.h"

#include "build_tree.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace exporttest;

void settle()
{
    // Widgets given to deleteLater() are not deleted by processEvents() when no event loop is
    // running, so their delete events are sent by hand. The second pass handles what those
    // deletions posted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void saveGrab(QWidget* widget, const QString& name)
{
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    QDir().mkpath(dir);
    // This resizes the widget to its size hint, so checks that depend on a set size or on pixel
    // positions belong before the grab.
    widget->adjustSize();
    widget->grab().save(dir + QStringLiteral("/setlist-") + name + QStringLiteral(".png"));
}

// A shown window with a navigator and a first page, a manual clock and the classic light theme.
class SetlistWidgetTest : public ::testing::Test
{
protected:
    // Fonts, clock and theme are set before the first widget is made, so that widgets find them in
    // place from the start. Reduced motion spares the tests from waiting for transitions.
    SetlistWidgetTest() : clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 14, .hour = 21}))
    {
        setReducedMotion(true);
        loadThemeFonts();
        loadIconFont();
        // The global clock now points at a member of this fixture, which is why the destructor has
        // to take it back.
        Clock::setInstance(&clock);
        UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
        window.resize(600, 800);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        firstPage = new QWidget;
        navigator->pushRoute(new Route(RouteKind::page, firstPage, QStringLiteral("first")));
        window.show();
        settle();
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while the
    // clock still exists.
    ~SetlistWidgetTest() override { Clock::setInstance(nullptr); }

    // Searches the whole window, so it also finds what the navigator shows above the first page.
    // It returns null when nothing has that name and type; the default type suits checks that a
    // part is absent.
    template<class T = QWidget>
    T* part(const QString& name) const
    {
        return window.findChild<T*>(name);
    }

    // Declared before the window and therefore destroyed after it, so widgets inside the window
    // never outlive the clock.
    ManualClock clock;
    QWidget window;
    Navigator* navigator;
    QWidget* firstPage;
};

// Adds nothing to the fixture. It gives the dialog's tests a suite name of their own, by which
// they can be filtered.
class SetlistWidgetQrDialog : public SetlistWidgetTest
{
};

TEST_F(SetlistWidgetQrDialog, ShowsTheCodeOfTheTextWithItsCaptionUntilDone)
{
    const QString text = setlistToText(friday(), fridayLibrary().lookup());
    // The task runs up to its first wait at once and finishes when the dialog closes, so it is
    // kept and awaited only after the click on Done. The title holds markup on purpose: it must
    // appear as typed.
    QCoro::Task<> shown = showSetlistQr(firstPage, text, QStringLiteral("<b>Friday</b>"));
    settle();
    auto* code = part<QrCodeView>(QStringLiteral("setlistQr.code"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->matrix(), *encodeQr(text.toUtf8())) << "the whole text, not shortened";
    // 232 + 2 * 12 = 256 on each side.
    EXPECT_EQ(code->size(), QSize(256, 256)) << "232 px of code and a 12 px quiet zone";
    EXPECT_EQ(part<QLabel>(QStringLiteral("setlistQr.title"))->text().toStdString(), "<b>Friday</b>");
    EXPECT_EQ(part<QLabel>(QStringLiteral("setlistQr.title"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(part<QLabel>(QStringLiteral("setlistQr.caption"))->text().toStdString(),
              "A bandmate scans this with their phone camera and gets the running order as text.");
    EXPECT_EQ(part(QStringLiteral("setlistQr.shortened")), nullptr);
    EXPECT_EQ(part(QStringLiteral("setlistQr.tooLong")), nullptr);

    // Painting again does not draw the code again; only another code does.
    const int renders = code->codeRenders();
    code->repaint();
    code->setMatrix(code->matrix());
    EXPECT_EQ(code->codeRenders(), renders);
    const QImage image = code->grab().toImage();
    // x = 2 lies inside the 12 px margin. The point (14, 14) is two pixels into the code, within
    // the dark corner module.
    EXPECT_EQ(image.pixelColor(2, 128), QColor(Qt::white)) << "quiet zone";
    EXPECT_EQ(image.pixelColor(14, 14), QColor(Qt::black)) << "the finder pattern's corner";
    // Taken before the click, because the dialog is gone afterwards.
    saveGrab(part(QStringLiteral("setlistQr")), QStringLiteral("qr-normal"));

    QTest::mouseClick(part<QAbstractButton>(QStringLiteral("setlistQr.done")), Qt::LeftButton);
    // Returns only once the dialog has closed. The widgets may still wait for deletion then, so
    // the check for their absence needs settle() first.
    await(std::move(shown));
    settle();
    EXPECT_EQ(part(QStringLiteral("setlistQr.code")), nullptr);
}

TEST_F(SetlistWidgetQrDialog, ALongSetlistCarriesTheFirstPart)
{
    // Each line is 12 characters but 15 bytes in UTF-8, as the dash takes three and the accented
    // letter two. 200 lines make 3000 bytes, more than the 2953 that the largest QR code can hold,
    // although the 2400 characters alone would seem to fit.
    const QString text = QStringLiteral("Heading — é\n").repeated(200);
    AlertDialog* dialog = makeSetlistQrDialog(text, QStringLiteral("Long"));
    // The window takes ownership of the dialog, which is shown here without the navigator.
    // Changing the parent hides a widget, so show() has to come after it.
    dialog->setParent(&window);
    dialog->show();
    auto* code = dialog->findChild<QrCodeView*>(QStringLiteral("setlistQr.code"));
    ASSERT_NE(code, nullptr);
    // The expected code is made from the shortened payload. Encoding the full text would not give
    // the same matrix.
    EXPECT_EQ(code->matrix(), *encodeQr(qrPayload(text).text.toUtf8()));
    auto* shortened = dialog->findChild<QLabel*>(QStringLiteral("setlistQr.shortened"));
    ASSERT_NE(shortened, nullptr);
    EXPECT_EQ(shortened->text().toStdString(), "Long setlist — the code carries the first part.");
    EXPECT_EQ(static_cast<TextLabel*>(shortened)->colour(), uiColours().error);
    saveGrab(dialog, QStringLiteral("qr-shortened"));
}

TEST_F(SetlistWidgetQrDialog, AnEncoderFailureShowsTheTooLongMessageAndKeepsCaptionAndDone)
{
    // The text "x" would fit any code, so the message can only come from the encoder passed in,
    // which always answers with no matrix.
    AlertDialog* dialog = makeSetlistQrDialog(QStringLiteral("x"), QStringLiteral("Friday"),
                                              [](const QByteArray&) { return std::optional<QrMatrix>(); });
    dialog->setParent(&window);
    dialog->show();
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("setlistQr.code")), nullptr);
    auto* tooLong = dialog->findChild<TextLabel*>(QStringLiteral("setlistQr.tooLong"));
    ASSERT_NE(tooLong, nullptr);
    EXPECT_EQ(tooLong->text().toStdString(), "This setlist is too long for a QR code — share it as text instead.");
    EXPECT_EQ(tooLong->colour(), uiColours().error);
    EXPECT_NE(dialog->findChild<QLabel*>(QStringLiteral("setlistQr.caption")), nullptr);
    auto* done = dialog->findChild<QAbstractButton*>(QStringLiteral("setlistQr.done"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text().toStdString(), "Done");
    saveGrab(dialog, QStringLiteral("qr-too-long"));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget, which still paints itself. Returning true
        // would swallow it.
        return false;
    }
};

TEST_F(SetlistWidgetTest, ProgressBarRepaintsOnlyForVisibleMoves)
{
    stagetest::FakeScrollPosition position;
    position.extent = 1000;
    auto* bar = new ScrollProgressBar(position, firstPage);
    bar->setGeometry(0, 0, 400, 5);
    bar->show();
    // The first painting is done before the filter is installed, so it is not counted.
    settle();
    PaintCounter counter;
    bar->installEventFilter(&counter);
    // A move counts from the position last drawn, not from the last one reported. 505 and 509 are
    // less than a hundredth away from the drawn 0.5 and change nothing, while 510 is a full
    // hundredth away and repaints although it follows 509. Leaving the start is drawn even for
    // 0.004, and so is the return to 0.
    const struct {
        double offset;
        double drawn;
        bool repaint;
    } steps[] = {
        {4, 0.004, true}, {0, 0, true}, {500, 0.5, true}, {505, 0.5, false}, {509, 0.5, false},
        {510, 0.51, true}, {1000, 1.0, true}, {995, 1.0, false},
    };
    for (const auto& step : steps) {
        counter.paints = 0;
        position.move(step.offset);
        // update() only queues a paint event, so the events must run before the count is read.
        settle();
        EXPECT_EQ(counter.paints > 0, step.repaint) << step.offset;
        EXPECT_DOUBLE_EQ(bar->fraction(), step.drawn) << step.offset;
    }
    // Half of the 400 px bar is filled, up to x = 200. The two points checked lie in the middle of
    // the filled and of the empty half.
    position.move(500);
    settle();
    const QImage image = bar->grab().toImage();
    EXPECT_EQ(image.pixelColor(100, 2).alpha(), qRound(255 * 0.55)) << "primary at 55 %";
    EXPECT_EQ(image.pixelColor(300, 2).alpha(), 0) << "transparent track";
}

TEST_F(SetlistWidgetTest, SetClockTurnsAmberPastTheTarget)
{
    InMemoryPreferences prefs;
    ShowClock show(prefs, clock);
    auto* pill = new SetClock(show, 45, firstPage);
    pill->show();
    auto* text = pill->findChild<TextLabel*>(QStringLiteral("setClock.text"));
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->isVisible()) << "nothing while no gig is attached";

    // The text is there once this returns; the pill needs no tick of its timer to show 0:00.
    await(show.attachAndStart(QStringLiteral("g1")));
    EXPECT_EQ(text->text().toStdString(), "0:00 / 45m");
    // Exactly 45 minutes is still within the target. Only the second after it turns the pill
    // amber.
    clock.advance(45 * 60 * 1000); // the pill's own 1 s timer redraws it
    EXPECT_EQ(text->text().toStdString(), "45:00 / 45m");
    EXPECT_FALSE(pill->isOverTime());
    EXPECT_EQ(text->colour(), uiColours().onSurfaceVariant);
    saveGrab(pill, QStringLiteral("set-clock-45-00"));
    clock.advance(1000);
    EXPECT_EQ(text->text().toStdString(), "45:01 / 45m");
    EXPECT_TRUE(pill->isOverTime());
    EXPECT_EQ(text->colour(), QColor(0x92, 0x40, 0x0E)) << "amber of the light theme";
    saveGrab(pill, QStringLiteral("set-clock-45-01"));

    // The pill already exists, so this checks that it takes up a new theme by itself, without time
    // passing or a new widget.
    UiTheme::instance().setTheme(AppTheme::dark(QColor::fromRgba(0xFF4D7CFE)));
    EXPECT_EQ(text->colour(), QColor(0xF5, 0x9E, 0x0B)) << "amber of the dark theme";
    saveGrab(pill, QStringLiteral("set-clock-45-01-dark"));
    // The theme belongs to the whole process, so the light one is put back.
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));

    // Without a target the pill shows only the elapsed time. Made in the middle of a gig, it has
    // the right time at once instead of starting from zero.
    auto* untimed = new SetClock(show, std::nullopt, firstPage);
    EXPECT_EQ(untimed->findChild<TextLabel*>(QStringLiteral("setClock.text"))->text().toStdString(), "45:01");
}

// A ticker that runs only when the test says a frame passed.
class ManualTicker final : public FrameTicker
{
public:
    // Public, so that the test can call it with a time of its own. start() and stop() only note
    // the state, and no frame comes by itself.
    Callback callback;
    bool running = false;
    void setCallback(Callback c) override { callback = std::move(c); }
    void start() override { running = true; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
};

TEST_F(SetlistWidgetTest, SlowScrollingOfARealScrollAreaAddsUpFractionsOfAPixel)
{
    auto* area = new QScrollArea(firstPage);
    auto* sheet = new QWidget;
    sheet->setFixedSize(300, 5000);
    area->setWidget(sheet);
    area->setGeometry(0, 0, 320, 400);
    auto position = std::make_unique<QtScrollPosition>();
    // The scroller takes ownership of both objects below. These plain pointers keep them within
    // the test's reach and are valid only while the scroller lives.
    QtScrollPosition* qtPosition = position.get();
    auto ticker = std::make_unique<ManualTicker>();
    ManualTicker* frames = ticker.get();
    AutoScroller scroller(std::move(position), std::move(ticker), 8);
    EXPECT_FALSE(qtPosition->isLaidOut()) << "no view attached";
    qtPosition->attach(area);
    area->show();
    // The scroll bar gets its range when the area is laid out, so the events must run before the
    // extent is read.
    settle();
    ASSERT_TRUE(qtPosition->isLaidOut());
    EXPECT_EQ(qtPosition->maxExtent(), area->verticalScrollBar()->maximum());

    // 8 px/s at 60 frames a second moves 0.13 px a frame: a whole-pixel bar alone would never move.
    scroller.play();
    // The callback gets the total time in microseconds, not the step since the last frame. 60 *
    // 16667 is 1.00002 s, which at 8 px/s makes 8.0002 px and explains the tolerance.
    for (int frame = 1; frame <= 60; ++frame)
        frames->callback(frame * 16667);
    EXPECT_NEAR(qtPosition->offset(), 8.0, 0.01);
    // The bar holds whole pixels only; the rest of the offset is kept by the scroll position.
    EXPECT_EQ(area->verticalScrollBar()->value(), 8);

    // The user's own scrolling wins over the kept fraction.
    area->verticalScrollBar()->setValue(100);
    // Exactly 100: the fraction left over from the automatic scrolling must not be added to the
    // user's position.
    EXPECT_EQ(qtPosition->offset(), 100);
    // Detaching brings back the state from before the first attach, in which there is no layout to
    // scroll.
    qtPosition->attach(nullptr);
    EXPECT_FALSE(qtPosition->isLaidOut());
}

} // namespace
