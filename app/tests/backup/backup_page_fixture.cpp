/*
 * Sets up the window, routes and fakes that the backup page tests share, and gives them helpers to
 * click, to read the snack bar and to wait for a dialog. Theme, fonts and reduced motion are set
 * before any page is built, and the window is shown and laid out before a test starts.
 */
#include "backup_page_fixture.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "support/page_window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// A free coroutine with no captures, so the returned task holds nothing of the lambda that calls
// it.
QCoro::Task<> noWork() { co_return; }

} // namespace

BackupPageTest::BackupPageTest()
    : clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 5, .hour = 9, .minute = 7}))
    , files(std::make_shared<FakeFileSelection>())
    , backup(prefs, files, reloader, clock)
{
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    Clock::setInstance(&clock);
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    reloader.add({QStringLiteral("recorder"), [this] {
                      reloads << QStringLiteral("reload");
                      return noWork();
                  }});
    // Fills in navigator and snackBars, which have no value before this call, so it must come
    // before the first pushRoute.
    setUpPageWindow(window, navigator, snackBars);
    auto* first = new QWidget;
    // A route below the backup page, so that page is not the bottom of the stack.
    navigator->pushRoute(new Route(RouteKind::page, first, QStringLiteral("first")));
    page = new QWidget;
    page->setObjectName(QStringLiteral("backupPage"));
    navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("backupPage")));
    window.show();
    // Settles sizes and positions now, because the clicks sent later depend on the button's
    // geometry.
    window.layout()->activate();
    QCoreApplication::processEvents();
}

BackupPageTest::~BackupPageTest() { Clock::setInstance(nullptr); }

QString BackupPageTest::snackText() const
{
    const SnackBarHandle current = snackBars->current();
    return current.isClosed() ? QString() : current.text();
}

void BackupPageTest::click(const QString& objectName)
{
    auto* button = window.findChild<QAbstractButton*>(objectName);
    // Stops this helper alone; the test goes on without the click.
    ASSERT_NE(button, nullptr) << objectName.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

void BackupPageTest::waitForHeldDialog()
{
    // Sleeps between events instead of spinning. It does not return unless a dialog opens, so call
    // hold() and start the flow first.
    while (files->openDialogs() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QByteArray BackupPageTest::read(const QString& path) const
{
    QFile f(path);
    // The marker tells a file that cannot be opened from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void BackupPageTest::write(const QString& path, const QByteArray& bytes) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
