/*
 * Sets up a window, navigator and snack-bar host for page tests and drives them as a user would.
 * Helpers look widgets up by object name, act on them and then let the pages settle, so a test can
 * check the result on its next line. Time comes from a manual clock installed as the global one,
 * and waitUntil() is the exception that runs on real time.
 */
#include "page_fixture.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

void settle()
{
    QCoreApplication::processEvents();
    // processEvents() alone does not carry out deleteLater() requests made outside a running event
    // loop, so they are sent explicitly. The second pass delivers whatever those deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

PageFixture::PageFixture(PageFixtureSetup setup)
    : clock(setup.now)
    , m_scope(setup.scope ? setup.scope(home, clock) : std::make_unique<TestPageScope>(home.dataDir(), QString(), &clock))
{
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    Clock::setInstance(&clock);
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    QDir().mkpath(dataDir());
    window.resize(setup.size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new Navigator(&window);
    layout->addWidget(navigator);
    snackBars = new SnackBarHost(&window);
    firstPage = new QWidget;
    firstPage->setObjectName(QStringLiteral("first"));
    navigator->pushRoute(new Route(RouteKind::page, firstPage, QStringLiteral("first")));
    window.show();
    QApplication::setActiveWindow(&window);
    layout->activate();
    // An override of settlePages() cannot run from a base constructor, so settle() is called
    // directly; a derived fixture that needs more waiting must do it in its own constructor.
    settle();
}

// The body runs before the members are destroyed, so the global pointer is cleared while the clock
// still exists.
PageFixture::~PageFixture() { Clock::setInstance(nullptr); }

void PageFixture::writeStore(const QString& fileName, const QByteArray& json)
{
    QDir().mkpath(dataDir());
    QFile file(dataDir() + QLatin1Char('/') + fileName);
    // A failed ASSERT leaves only this helper, not the test that called it. Opening for writing
    // replaces a file's earlier contents.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

QByteArray PageFixture::readStore(const QString& fileName) const
{
    QFile file(dataDir() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void PageFixture::pushPage(QWidget* page, const QString& name)
{
    navigator->pushRoute(new Route(RouteKind::page, page, name));
    settlePages();
}

QString PageFixture::snackText() const
{
    const SnackBarHandle bar = snackBars->current();
    return bar.isClosed() ? QString() : bar.text();
}

void PageFixture::pressSnackAction()
{
    QWidget* bar = snackBars->currentBar();
    ASSERT_NE(bar, nullptr);
    auto* action = bar->findChild<QAbstractButton*>(QStringLiteral("snackBar.action"));
    ASSERT_NE(action, nullptr);
    action->click();
    settlePages();
}

// Settles on both sides of the step: work already queued runs at the old time, and what the new
// time sets off is delivered before returning.
void PageFixture::advance(qint64 ms)
{
    settlePages();
    clock.advance(ms);
    settlePages();
}

bool PageFixture::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // Checked only after done() has failed, so the condition is tried at least once even with
        // a timeout of 0.
        if (timer.elapsed() > timeoutMs)
            return false;
        // Runs the events through which worker threads report back; the short sleep below keeps
        // the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QString PageFixture::text(const QString& name) const
{
    auto* label = find<QLabel>(name);
    // The placeholder makes a failed comparison name the widget, as in "<missing title>". A widget
    // of that name that is not a QLabel counts as missing too.
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

void PageFixture::click(const QString& name)
{
    QWidget* widget = find(name);
    ASSERT_NE(widget, nullptr) << name.toStdString();
    // click() does nothing on a disabled button, but works on one scrolled out of view; other
    // widgets get real mouse events.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->click();
    else
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settlePages();
}

void PageFixture::choose(const QString& value)
{
    // Menu items are found by their value, not their label: choose("rename") looks for
    // "popupMenu.item.rename", so the menu must already be open inside the window.
    QWidget* item = find(QStringLiteral("popupMenu.item.") + value);
    ASSERT_NE(item, nullptr) << value.toStdString();
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    settlePages();
}
