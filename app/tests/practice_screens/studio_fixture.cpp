#include "studio_fixture.h"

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
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

StudioTestScope::StudioTestScope(const QString& dataDir, Clock& clock)
    : m_clock(clock)
    , prefs(std::make_unique<InMemoryPreferences>())
    , theme(std::make_unique<ThemeController>(*prefs))
    , images(std::make_unique<ImageStorage>(dataDir, clock))
    , audio(std::make_unique<AudioStorage>(dataDir, clock))
    , trash(std::make_unique<TrashStore>(dataDir, clock))
    , noteStore(dataDir)
    , folderStore(dataDir)
    , songStore(dataDir)
    , setlistStore(dataDir)
    , demoStore(dataDir)
    , files(std::make_shared<FakeFileSelection>())
{
    theme->setPlatformBrightness([] { return Brightness::light; });
    notesController = std::make_unique<NotesController>(noteStore, *audio, folderStore, *prefs, *trash, clock);
    setlistController = std::make_unique<SetlistController>(songStore, setlistStore, *trash, clock);
    performanceController = std::make_unique<PerformanceController>(demoStore, *audio, *trash, clock);
    stats = std::make_unique<PracticeStats>(*prefs, clock);
    stage = std::make_unique<StageSettings>(*prefs);
    history = std::make_unique<LyricsHistory>(dataDir, clock);
    microphone = std::make_shared<FakeMicrophoneRecording>();
    plugins = std::make_unique<PluginRegistry>();
    plugins->add<MicrophoneRecording>(QStringLiteral("microphone recording"), microphone);
    appRoutes.demoProject = [this](const QString& id) -> QWidget* {
        openedDemos << id;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("demoPage"));
        return page;
    };
}

StudioTestScope::~StudioTestScope() = default;

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

StudioTest::StudioTest()
    : clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 10}))
    , scope(home.dataDir(), clock)
{
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    Clock::setInstance(&clock);
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    QDir().mkpath(dataDir());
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

StudioTest::~StudioTest()
{
    window.hide();
    settle();
    // Writes still under way would land in a removed folder.
    await(scope.performanceController->settleWrites());
    await(scope.notesController->settleWrites());
    await(scope.setlistController->settleWrites());
    Clock::setInstance(nullptr);
}

void StudioTest::writeStore(const QString& fileName, const QByteArray& json)
{
    QDir().mkpath(dataDir());
    QFile file(dataDir() + QLatin1Char('/') + fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

QByteArray StudioTest::readStore(const QString& fileName) const
{
    QFile file(dataDir() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void StudioTest::loadAll()
{
    for (auto load : {std::function<QCoro::Task<>()>([this] { return scope.notesController->load(); }),
             std::function<QCoro::Task<>()>([this] { return scope.setlistController->load(); }),
             std::function<QCoro::Task<>()>([this] { return scope.performanceController->load(); })}) {
        try {
            await(load());
        } catch (const std::exception&) {
            // kept in loadError()
        }
    }
    settle();
}

void StudioTest::pushPage(QWidget* page, const QString& name)
{
    navigator->pushRoute(new Route(RouteKind::page, page, name));
    settle();
}

QString StudioTest::snackText() const
{
    const SnackBarHandle bar = snackBars->current();
    return bar.isClosed() ? QString() : bar.text();
}

void StudioTest::pressSnackAction()
{
    QWidget* bar = snackBars->currentBar();
    ASSERT_NE(bar, nullptr);
    auto* action = bar->findChild<QAbstractButton*>(QStringLiteral("snackBar.action"));
    ASSERT_NE(action, nullptr);
    action->click();
    settle();
}

void StudioTest::advance(qint64 ms)
{
    settle();
    clock.advance(ms);
    settle();
}

bool StudioTest::waitUntil(const std::function<bool()>& done, int timeoutMs)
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

QString StudioTest::recordingsDir() const
{
    return dataDir() + QStringLiteral("/recordings");
}

ProjectPtr StudioTest::addDemo(const QString& title, QList<qint64> layerMs, bool present, const QString& artist)
{
    PerformanceController& c = *scope.performanceController;
    clock.advance(1000); // later demos are newer
    ProjectPtr project = await(c.createProject(title, QString(), CreateProjectOptions{.artist = artist}));
    QDir().mkpath(recordingsDir());
    for (int i = 0; i < layerMs.size(); ++i) {
        auto track = std::make_shared<DemoTrack>();
        track->name = QStringLiteral("Layer %1").arg(i + 1);
        track->fileName = QStringLiteral("%1-%2.wav").arg(project->id).arg(i);
        track->durationMs = layerMs[i];
        if (present) {
            QFile file(recordingsDir() + QLatin1Char('/') + track->fileName);
            file.open(QIODevice::WriteOnly);
            file.write("RIFF");
        }
        await(c.addTrack(project, track));
    }
    settle();
    return c.byId(project->id);
}

QString StudioTest::text(const QString& name) const
{
    auto* label = find<QLabel>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

void StudioTest::click(const QString& name)
{
    QWidget* widget = find(name);
    ASSERT_NE(widget, nullptr) << name.toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->click();
    else
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

void StudioTest::choose(const QString& value)
{
    QWidget* item = find(QStringLiteral("popupMenu.item.") + value);
    ASSERT_NE(item, nullptr) << value.toStdString();
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    settle();
}
