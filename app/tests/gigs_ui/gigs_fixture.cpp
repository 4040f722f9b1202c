#include "gigs_fixture.h"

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

namespace {

DefaultFirebaseOptions lyricsAt(const QString& base)
{
    if (base.isEmpty())
        return DefaultFirebaseOptions{};
    DefaultFirebaseOptions options = DefaultFirebaseOptions::buildDefaults();
    options.lyricsUrl = base + QStringLiteral("/api");
    return options;
}

} // namespace

GigsTestScope::GigsTestScope(const QString& dataDir, Clock& clock, const QString& lyricsBase)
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
    , lyricsStore(dataDir)
    , lyricsApi(lyricsAt(lyricsBase), clock)
    , files(std::make_shared<FakeFileSelection>())
    , sharer(std::make_shared<FakeSharing>())
{
    theme->setPlatformBrightness([] { return Brightness::light; });
    notesController = std::make_unique<NotesController>(noteStore, *audio, folderStore, *prefs, *trash, clock);
    setlistController = std::make_unique<SetlistController>(songStore, setlistStore, *trash, clock);
    lyricsController = std::make_unique<LyricsController>(lyricsApi, lyricsStore, clock);
    stage = std::make_unique<StageSettings>(*prefs);
    clockOfShow = std::make_unique<ShowClock>(*prefs, clock);
    appLifecycle = std::make_unique<FakeAppLifecycle>();
    plugins.add<PlaybackEngine>(QStringLiteral("audio playback"), playback);
}

GigsTestScope::~GigsTestScope() = default;

void GigsTestScope::recordRoutes()
{
    auto page = [](const QString& name) {
        auto* w = new QWidget;
        w->setObjectName(name);
        return w;
    };
    appRoutes.stageView = [this, page](std::shared_ptr<Song> song, std::shared_ptr<Setlist> setlist, bool rehearsal,
                              QStringList cues) -> QWidget* {
        log.calls << QStringLiteral("stageView %1 %2 %3 [%4]")
                         .arg(song ? song->id : QStringLiteral("none"), setlist ? setlist->id : QStringLiteral("none"),
                             rehearsal ? QStringLiteral("rehearsal") : QStringLiteral("show"), cues.join(QLatin1Char(',')));
        return page(QStringLiteral("stagePage"));
    };
    appRoutes.stageSettings = [this, page]() -> QWidget* {
        log.calls << QStringLiteral("stageSettings");
        return page(QStringLiteral("stageSettingsPage"));
    };
    appRoutes.songSearch = [this, page]() -> QWidget* {
        log.calls << QStringLiteral("songSearch");
        return page(QStringLiteral("songSearchPage"));
    };
    appRoutes.livePerformance = [this](QWidget*, const QString& id, int index, const QString& title) {
        log.calls << QStringLiteral("livePerformance %1 %2 %3").arg(id).arg(index).arg(title);
    };
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

GigsTest::GigsTest(const QString& lyricsBase)
    : clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 10}))
    , scope(home.dataDir(), clock, lyricsBase)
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

GigsTest::~GigsTest()
{
    window.hide();
    settle();
    // Writes still under way would land in a removed folder.
    await(scope.setlistController->settleWrites());
    await(scope.notesController->settleWrites());
    Clock::setInstance(nullptr);
}

void GigsTest::writeStore(const QString& fileName, const QByteArray& json)
{
    QDir().mkpath(dataDir());
    QFile file(dataDir() + QLatin1Char('/') + fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

QByteArray GigsTest::readStore(const QString& fileName) const
{
    QFile file(dataDir() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void GigsTest::loadAll()
{
    try {
        await(scope.notesController->load());
    } catch (const std::exception&) {
    }
    try {
        await(scope.setlistController->load());
    } catch (const std::exception&) {
        // kept in loadError()
    }
    settle();
}

void GigsTest::pushPage(QWidget* page, const QString& name)
{
    navigator->pushRoute(new Route(RouteKind::page, page, name));
    settle();
}

QString GigsTest::snackText() const
{
    const SnackBarHandle bar = snackBars->current();
    return bar.isClosed() ? QString() : bar.text();
}

void GigsTest::pressSnackAction()
{
    QWidget* bar = snackBars->currentBar();
    ASSERT_NE(bar, nullptr);
    auto* action = bar->findChild<QAbstractButton*>(QStringLiteral("snackBar.action"));
    ASSERT_NE(action, nullptr);
    action->click();
    settle();
}

void GigsTest::advance(qint64 ms)
{
    settle();
    clock.advance(ms);
    settle();
}

bool GigsTest::waitUntil(const std::function<bool()>& done, int timeoutMs)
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

std::shared_ptr<Song> GigsTest::addSong(const QString& title, std::optional<qint64> seconds, std::optional<qint64> bpm,
    SongCategory category)
{
    auto song = std::make_shared<Song>(Song{.category = category, .title = title});
    song->durationSec = seconds;
    song->bpm = bpm;
    await(scope.setlistController->saveSong(song));
    return scope.setlistController->songById(song->id);
}

std::shared_ptr<Setlist> GigsTest::addGig(const QString& name, std::optional<LocalDateTime> date, QList<SetlistItem> rows,
    bool isTemplate)
{
    std::shared_ptr<Setlist> gig = await(scope.setlistController->createSetlist(name, isTemplate));
    if (date)
        await(scope.setlistController->setGigDetails(gig, GigDetails{.date = date}));
    int i = 0;
    for (const SetlistItem& r : rows)
        await(scope.setlistController->insertItem(gig, i++, r));
    return scope.setlistController->setlistById(gig->id);
}

SetlistItem GigsTest::row(const std::shared_ptr<Song>& song, bool played)
{
    return SetlistItem{.songId = song->id, .played = played};
}

LocalDateTime GigsTest::on(int month, int day, int year)
{
    return *LocalDateTime::fromFields({.year = year, .month = month, .day = day, .hour = 20});
}

QString GigsTest::text(const QString& name) const
{
    auto* label = find<QLabel>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

void GigsTest::click(const QString& name)
{
    QWidget* widget = find(name);
    ASSERT_NE(widget, nullptr) << name.toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->click();
    else
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

void GigsTest::choose(const QString& value)
{
    QWidget* item = find(QStringLiteral("popupMenu.item.") + value);
    ASSERT_NE(item, nullptr) << value.toStdString();
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    settle();
}
