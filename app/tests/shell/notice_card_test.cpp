/*
 * Checks the notice card from the wait before it appears to the moment its handle finishes. A
 * manual clock replaces waiting: a test shows a card, advances 450 ms and calls settle(), after
 * which the card is found by object name in the window. Buttons are clicked directly, and two
 * counters tell the action from the dismissal. Motion is reduced except in the slide test, which
 * steps the animation by hand. The announcement test goes one layer up and follows a click to the
 * launcher, the preferences and the log.
 */
#include "core/app_log.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "features/shell/notice_card.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/root_overlay.h"
#include "kit/ui/ui_theme.h"
#include "platform/fakes/fake_url_launcher.h"
#include "services/announcement.h"
#include "services/announcement_service.h"
#include "shell/log_capture.h"
#include "support/await.h"
#include "support/temp_home.h"

#include "build_tree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// A shown window with a root overlay, reduced motion, the UI fonts and a manual clock.
class NoticeCardTest : public TempHomeTest
{
protected:
    // The clock, the theme and the motion setting are global, so every test sets them again here
    // and does not depend on what an earlier one left behind.
    NoticeCardTest()
    {
        setReducedMotion(true);
        loadThemeFonts();
        loadIconFont();
        Clock::setInstance(&clock);
        UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
        window.resize(1280, 720);
        page = new QWidget(&window);
        page->setGeometry(window.rect());
        // The overlay belongs to the window and is where the card lives; deleting it takes the
        // card along, which one of the tests uses.
        new RootOverlay(&window);
        window.show();
        settle();
    }
    ~NoticeCardTest() override
    {
        window.hide();
        // The global clock pointer must not outlive the clock member, which is destroyed after
        // this body.
        Clock::setInstance(nullptr);
    }

    // Lets pending work finish without waiting in real time. Several passes are made because
    // handling one event can post another.
    void settle()
    {
        // processEvents() alone leaves deleteLater() requests alone when no event loop is running,
        // so they are delivered here. Without this a removed card could still be found by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Shows a card whose callbacks only count. Without an action label the card has no action
    // button, even though the action callback is passed.
    NoticeCardHandle show(std::optional<QString> action = std::nullopt, QString message = QStringLiteral("Hello"))
    {
        return showNoticeCard(page, theme, std::move(action), QStringLiteral("FROM MELVARRA"),
            QStringLiteral("campaign"), std::move(message), [this]() { ++actions; }, QStringLiteral("Got it"),
            [this]() { ++dismissals; });
    }

    template<class T = QWidget>
    T* part(const QString& name) const
    {
        return window.findChild<T*>(name);
    }

    // Gives the card's rectangle in window coordinates, whatever its parents are, or a null
    // rectangle if there is no card.
    QRect boxInWindow() const
    {
        const QWidget* box = part(QStringLiteral("noticeCard"));
        return box ? QRect(box->mapTo(&window, QPoint(0, 0)), box->size()) : QRect();
    }

    // Finding the widget is not enough, as it may exist and still be hidden. Its parents up to the
    // window and the window itself are checked too.
    bool cardShown() const
    {
        const QWidget* box = part(QStringLiteral("noticeCard"));
        return box && box->isVisibleTo(&window) && box->window()->isVisible();
    }

    // Members are destroyed in reverse order, so the window and its cards go before the theme, the
    // preferences and the clock they were given.
    ManualClock clock{*LocalDateTime::parse(QStringLiteral("2026-03-01T10:00:00.000"))};
    InMemoryPreferences preferences;
    ThemeController theme{preferences};
    QWidget window;
    QWidget* page = nullptr;
    int actions = 0;
    int dismissals = 0;
};

} // namespace

TEST_F(NoticeCardTest, WaitsOnTheClockThenShowsAtTheTopCentredAtMost520Wide)
{
    // At 1280 the card has its full width and starts at (1280 - 520) / 2 = 380. At 400 it keeps 14
    // on either side, which leaves 400 - 28 = 372.
    const struct {
        int windowWidth;
        QRect place; // without the height
    } cases[] = {
        {1280, QRect(380, 10, 520, 0)},
        {400, QRect(14, 10, 372, 0)},
    };
    for (const auto& c : cases) {
        window.resize(c.windowWidth, 720);
        // No layout ties the page to the window, so its size has to follow by hand.
        page->setGeometry(window.rect());
        settle();
        NoticeCardHandle card = show();
        settle();
        // Checks the delay on both sides of its edge: still hidden after 449 ms, shown with the
        // next one.
        clock.advance(449);
        settle();
        EXPECT_FALSE(cardShown()) << c.windowWidth;
        clock.advance(1);
        settle();
        ASSERT_TRUE(cardShown()) << c.windowWidth;
        const QRect box = boxInWindow();
        EXPECT_EQ(box.topLeft(), c.place.topLeft()) << c.windowWidth;
        EXPECT_EQ(box.width(), c.place.width()) << c.windowWidth;
        // Only a lower bound, since the height depends on how the text is laid out.
        EXPECT_GT(box.height(), 60);
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(card.card()->graphicsEffect());
        ASSERT_NE(effect, nullptr);
        // With reduced motion the card is fully opaque at once instead of fading in.
        EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
        EXPECT_EQ(part<QLabel>(QStringLiteral("noticeCard.tag"))->text(), QStringLiteral("FROM MELVARRA"));
        // The card must be gone before the next width, or the lookup by name could find the old
        // one.
        card.finish();
        settle();
    }
}

TEST_F(NoticeCardTest, GotItDismissesOnceRemovesTheCardAndFinishesTheHandle)
{
    NoticeCardHandle card = show();
    clock.advance(450);
    settle();
    auto* dismiss = part<QAbstractButton>(QStringLiteral("noticeCard.dismiss"));
    ASSERT_NE(dismiss, nullptr);
    dismiss->click();
    // This relies on the button still existing after the first click, so the card must not delete
    // its widgets inside the click handler. The second press may not count again.
    dismiss->click(); // a second press while it goes
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(card.isFinished());
    // The handle lets go of the card as soon as it finishes, so card() has to be checked for null
    // after that.
    EXPECT_EQ(card.card(), nullptr);
    await(card.completion());
    settle();
    EXPECT_EQ(part(QStringLiteral("noticeCard")), nullptr);
    EXPECT_FALSE(part<RootOverlay>(QStringLiteral("rootOverlay"))->isVisible()) << "the overlay lets input through";
}

TEST_F(NoticeCardTest, FinishingTheHandleRemovesTheCardAtOnceEvenBeforeItShows)
{
    NoticeCardHandle card = show(QStringLiteral("Open"));
    // Copies share one state: finishing the copy finishes the original, and finishing again does
    // nothing.
    NoticeCardHandle copy = card;
    copy.finish();
    EXPECT_TRUE(card.isFinished());
    card.finish();
    await(card.completion());
    settle();
    EXPECT_EQ(part(QStringLiteral("noticeCard")), nullptr);
    // Goes well past the 450 ms delay, to show that a card finished while waiting does not turn up
    // later.
    clock.advance(1000);
    settle();
    EXPECT_EQ(dismissals + actions, 0) << "finishing runs no callback";
}

TEST_F(NoticeCardTest, ACardThatGoesWithItsWindowFinishesItsHandle)
{
    NoticeCardHandle card = show();
    clock.advance(450);
    settle();
    // Destroys the card from outside, without any button. The handle must still finish, or whoever
    // awaits its completion would hang.
    delete part<RootOverlay>(QStringLiteral("rootOverlay"));
    EXPECT_TRUE(card.isFinished());
    await(card.completion());
    EXPECT_EQ(dismissals, 0);
}

TEST_F(NoticeCardTest, TheActionButtonComesOnlyWithALabelAndRunsTheAction)
{
    NoticeCardHandle plain = show();
    EXPECT_EQ(part(QStringLiteral("noticeCard.action")), nullptr);
    plain.finish();
    settle();

    NoticeCardHandle card = show(QStringLiteral("Download"));
    clock.advance(450);
    settle();
    auto* action = part<QAbstractButton>(QStringLiteral("noticeCard.action"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->accessibleName(), QStringLiteral("Download"));
    action->click();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(card.isFinished());
}

TEST_F(NoticeCardTest, OutsideTextIsShownLiterally)
{
    NoticeCardHandle card = show(QStringLiteral("<i>go</i>"), QStringLiteral("<b>x</b>"));
    clock.advance(450);
    settle();
    // A QLabel guesses the format by default and would render the tags as bold or italic text.
    // Checking every label in the window also covers the ones not named here.
    for (const QLabel* label : window.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_EQ(part(QStringLiteral("noticeCard.message"))->accessibleName(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(part(QStringLiteral("noticeCard.action"))->accessibleName(), QStringLiteral("<i>go</i>"));
    card.finish();
}

TEST_F(NoticeCardTest, AnnouncementCardsLabelTheirActionAndOpenOnlySafeAddresses)
{
    LogCapture log(home.dataDir());
    auto launcher = std::make_shared<FakeUrlLauncher>();
    AnnouncementService service(preferences, DefaultFirebaseOptions::buildDefaults(), clock);
    // A button needs an address: a label alone gives none. The label is trimmed and falls back to
    // "Open" when blank. Only the https rows with a host open something, the padded one included;
    // the other schemes, the hostless address and the plain words still get a button, but it opens
    // nothing.
    const struct {
        std::optional<QString> url;
        std::optional<QString> linkLabel;
        std::optional<QString> button;
        bool opened;
    } cases[] = {
        {std::nullopt, QStringLiteral("Read"), std::nullopt, false},
        {QStringLiteral("https://example.org/x"), std::nullopt, QStringLiteral("Open"), true},
        {QStringLiteral(" https://example.org/x "), QStringLiteral("  "), QStringLiteral("Open"), true},
        {QStringLiteral("https://example.org/x"), QStringLiteral(" Read more "), QStringLiteral("Read more"), true},
        {QStringLiteral("file:///etc/passwd"), std::nullopt, QStringLiteral("Open"), false},
        {QStringLiteral("javascript:alert(1)"), std::nullopt, QStringLiteral("Open"), false},
        {QStringLiteral("http://example.org"), std::nullopt, QStringLiteral("Open"), false},
        {QStringLiteral("https:///x"), std::nullopt, QStringLiteral("Open"), false},
        {QStringLiteral("not a url"), std::nullopt, QStringLiteral("Open"), false},
        {QStringLiteral("melvarra://open"), std::nullopt, QStringLiteral("Open"), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each row gets an id of its own, a1 to a10, so the stored dismissal cannot be left over
        // from the row before.
        const QString id = QStringLiteral("a%1").arg(++n);
        const std::string what = c.url.value_or(QStringLiteral("(no url)")).toStdString();
        const Announcement a(id, QStringLiteral("News"), std::nullopt, std::nullopt, c.url, c.linkLabel);
        EXPECT_EQ(announcementActionLabel(a), c.button) << what;
        NoticeCardHandle card = showAnnouncementCard(page, theme, a, service, launcher);
        clock.advance(450);
        settle();
        EXPECT_EQ(part<QLabel>(QStringLiteral("noticeCard.tag"))->text(), QStringLiteral("FROM MELVARRA"));
        auto* action = part<QAbstractButton>(QStringLiteral("noticeCard.action"));
        ASSERT_EQ(action != nullptr, c.button.has_value()) << what;
        // One launcher serves all rows, so each row is judged by the difference.
        const qsizetype openedBefore = launcher->openedUrls().size();
        if (action) {
            EXPECT_EQ(action->accessibleName(), *c.button) << what;
            action->click();
        } else {
            part<QAbstractButton>(QStringLiteral("noticeCard.dismiss"))->click();
        }
        settle();
        EXPECT_EQ(launcher->openedUrls().size() - openedBefore, c.opened ? 1 : 0) << what;
        // Both buttons store the dismissal, and so does an action whose address was refused.
        EXPECT_EQ(preferences.getString(QStringLiteral("announce.dismissed")), id) << what;
        EXPECT_TRUE(card.isFinished()) << what;
    }
    EXPECT_EQ(launcher->openedUrls().value(0), QUrl(QStringLiteral("https://example.org/x")));

    // An opener that fails is logged and the dismissal is still stored.
    launcher->failWith(std::make_exception_ptr(std::runtime_error("no application opens https addresses")));
    const Announcement failing(QStringLiteral("f1"), QStringLiteral("News"), std::nullopt, std::nullopt,
        QStringLiteral("https://example.org/y"));
    // The returned handle is dropped at once and the card still appears, so holding the handle is
    // not what keeps a card up.
    showAnnouncementCard(page, theme, failing, service, launcher);
    clock.advance(450);
    settle();
    part<QAbstractButton>(QStringLiteral("noticeCard.action"))->click();
    settle();
    EXPECT_EQ(preferences.getString(QStringLiteral("announce.dismissed")), QStringLiteral("f1"));
    // lines() cuts the time in front of the tag, so the entry can be compared as a whole. It ends
    // with the text of the exception.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[update] could not open browser: no application opens https addresses")));
}

TEST_F(NoticeCardTest, WithMotionItSlidesDownEasingOutAndBackEasingIn)
{
    // The variable is taken away while the test needs motion and put back at the end if it had a
    // value.
    const QByteArray reducedByEnvironment = qgetenv("MELVARRA_REDUCED_MOTION");
    qunsetenv("MELVARRA_REDUCED_MOTION");
    setReducedMotion(false);
    NoticeCardHandle card = show();
    clock.advance(450);
    settle();
    // Moves the current slide to a given time. Pausing it first keeps real time from moving it on
    // between the step and the checks.
    const auto stepTo = [&card](int ms) {
        // The running one: a finished slide is deleted later.
        const QList<QVariantAnimation*> all = card.card()->findChildren<QVariantAnimation*>();
        // A failed assertion leaves only this lambda; the test itself goes on.
        ASSERT_FALSE(all.isEmpty());
        QVariantAnimation* animation = all.last();
        animation->pause();
        animation->setCurrentTime(ms);
    };
    // Usable only while the card exists, since card() is null once the handle has finished.
    const auto opacity = [&card]() {
        return qobject_cast<QGraphicsOpacityEffect*>(card.card()->graphicsEffect())->opacity();
    };

    stepTo(210); // half of 420 ms: ease-out-cubic gives 0.875
    EXPECT_NEAR(opacity(), 0.875, 1e-6);
    // 0.125 × 140 is 17.5, which comes out as 18 pixels, so the card's top is at -8.
    EXPECT_EQ(boxInWindow().top(), 10 - 18); // 0.125 × 140 up
    stepTo(420);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_EQ(boxInWindow().topLeft(), QPoint(380, 10));

    part<QAbstractButton>(QStringLiteral("noticeCard.dismiss"))->click();
    EXPECT_EQ(dismissals, 1) << "the callback runs before the slide";
    // With motion the handle finishes after the slide back, not on the click as it does with
    // reduced motion.
    EXPECT_FALSE(card.isFinished());
    stepTo(125); // half of 250 ms back: ease-in-cubic gives 0.125
    EXPECT_NEAR(opacity(), 0.125, 1e-6);
    // Going back, 0.875 of the 140 is covered at the halfway point: 122.5, rounded to 123.
    EXPECT_EQ(boxInWindow().top(), 10 - 123);
    // Setting the time to the full duration stops the animation and makes it report its end, and
    // that finishes the handle.
    stepTo(250);
    EXPECT_TRUE(card.isFinished());
    setReducedMotion(true);
    if (!reducedByEnvironment.isEmpty())
        qputenv("MELVARRA_REDUCED_MOTION", reducedByEnvironment);
}

// Writes four pictures for people to look at. Nothing is compared with a stored image; the test
// fails only if the folder or a file cannot be written, or the code before that breaks.
TEST_F(NoticeCardTest, ReviewPicturesInLightAndDarkWithAndWithoutAnAction)
{
    const QString folder = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* file;
        bool dark;
        bool action;
    } cases[] = {
        {"notice-card-light", false, false},
        {"notice-card-light-action", false, true},
        {"notice-card-dark", true, false},
        {"notice-card-dark-action", true, true},
    };
    for (const auto& c : cases) {
        const QColor seed = QColor::fromRgba(0xFF4D7CFE);
        UiTheme::instance().setTheme(c.dark ? AppTheme::dark(seed) : AppTheme::light(seed));
        NoticeCardHandle card = show(c.action ? std::optional<QString>(QStringLiteral("Download")) : std::nullopt,
            QStringLiteral("Version 1.2.5 is out with faster chord search and a new practice timer. "
                           "Download it from the web site."));
        clock.advance(450);
        settle();
        const QString file = folder + QLatin1Char('/') + QLatin1String(c.file) + QStringLiteral(".png");
        ASSERT_TRUE(window.grab().save(file)) << c.file;
        // Removes the card before the next picture, so that no two cards share a grab.
        card.finish();
        settle();
    }
}
