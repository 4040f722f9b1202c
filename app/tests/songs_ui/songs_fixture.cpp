#include "songs_fixture.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

SongsTestScope::SongsTestScope(const QString& dataDir, Clock& clock)
    : m_clock(clock)
    , prefs(std::make_unique<InMemoryPreferences>())
    , theme(std::make_unique<ThemeController>(*prefs))
    , images(std::make_unique<ImageStorage>(dataDir, clock))
    , audio(std::make_unique<AudioStorage>(dataDir, clock))
    , trash(std::make_unique<TrashStore>(dataDir, clock))
    , history(std::make_unique<LyricsHistory>(dataDir, clock))
    , noteStore(dataDir)
    , folderStore(dataDir)
    , songStore(dataDir)
    , setlistStore(dataDir)
    , projectStore(dataDir)
    , files(std::make_shared<FakeFileSelection>())
    , sharer(std::make_shared<FakeSharing>())
{
    theme->setPlatformBrightness([] { return Brightness::light; });
    notesController = std::make_unique<NotesController>(noteStore, *audio, folderStore, *prefs, *trash, clock);
    setlistController = std::make_unique<SetlistController>(songStore, setlistStore, *trash, clock);
    performanceController = std::make_unique<PerformanceController>(projectStore, *audio, *trash, clock);
}

SongsTestScope::~SongsTestScope() = default;

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

SongsTest::SongsTest()
    : clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 14, .hour = 10}))
    , scope(home.dataDir(), clock)
{
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    Clock::setInstance(&clock);
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    QDir().mkpath(dataDir());
    await(scope.images->init());
    window.resize(1280, 720);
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
    settle();
}

SongsTest::~SongsTest()
{
    window.hide();
    settle();
    Clock::setInstance(nullptr);
}

void SongsTest::writeStore(const QString& fileName, const QByteArray& json)
{
    QDir().mkpath(dataDir());
    QFile file(dataDir() + QLatin1Char('/') + fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

QByteArray SongsTest::readStore(const QString& fileName) const
{
    QFile file(dataDir() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QList<QJsonObject> SongsTest::records(const QString& fileName) const
{
    QList<QJsonObject> out;
    for (const auto& value : QJsonDocument::fromJson(readStore(fileName)).array())
        out << value.toObject();
    return out;
}

void SongsTest::loadAll()
{
    try {
        await(scope.notesController->load());
    } catch (const std::exception&) {
        // kept in loadError()
    }
    await(scope.setlistController->load());
    await(scope.performanceController->load());
    settle();
}

void SongsTest::pushPage(QWidget* page, const QString& name)
{
    navigator->pushRoute(new Route(RouteKind::page, page, name));
    settle();
}

QString SongsTest::snackText() const
{
    const SnackBarHandle bar = snackBars->current();
    return bar.isClosed() ? QString() : bar.text();
}

void SongsTest::pressSnackAction()
{
    QWidget* bar = snackBars->currentBar();
    ASSERT_NE(bar, nullptr);
    auto* action = bar->findChild<QAbstractButton*>(QStringLiteral("snackBar.action"));
    ASSERT_NE(action, nullptr);
    action->click();
    settle();
}

std::shared_ptr<Note> SongsTest::addSong(Note note)
{
    auto held = std::make_shared<Note>(std::move(note));
    await(scope.notesController->save(held));
    return held;
}

std::shared_ptr<Folder> SongsTest::addAlbum(const QString& name)
{
    return await(scope.notesController->createFolder(name));
}

QString SongsTest::makeRecording(const QString& name)
{
    const QString folder = await(scope.audio->folder());
    QFile file(folder + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF-take");
    return name;
}

bool SongsTest::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void SongsTest::advance(qint64 ms)
{
    settle();
    clock.advance(ms);
    settle();
}
