// Opening the trash page against a bare list of the same titles: TrashScreen over trash folders of
// 2,000 and 10,000 entries (songs with 2 KB of lyrics, every 50th with two recordings), offscreen
// at 1280×720 up to its first painted frame with the entries shown, versus TrashStore::list into a
// QListWidget of the titles painted once. Five runs each; the medians per size.

#include "core/assets.h"
#include "core/clock.h"
#include "core/json_read.h"
#include "data/trash_entry.h"
#include "data/trash_store.h"
#include "features/settings/settings_scope.h"
#include "features/settings/trash_screen.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "support/await.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// An odd count, so the median is a measured run and not a mean of two.
constexpr int kRuns = 5;

// Sorts its own copy, so the caller's order is kept. The list must not be empty; with five runs it
// answers the third smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The trash page reads only the trash and the clock of its scope.
class TrashOnlyScope final : public SettingsScope
{
public:
    // Keeps references only: the store and the clock must outlive this scope and the pages opened
    // with it.
    TrashOnlyScope(TrashStore& trash, Clock& clock) : m_trash(trash), m_clock(clock) {}
    TrashStore& trash() const override { return m_trash; }
    Clock& clock() const override { return m_clock; }
    // A service the page is not expected to use ends the program when asked for, so a new
    // dependency shows up at once. The accessors that return pointers answer null instead.
    AuthController& authController() const override { std::abort(); }
    ProfileController& profileController() override { std::abort(); }
    NotesController& notes() const override { std::abort(); }
    SetlistController& setlists() const override { std::abort(); }
    PerformanceController& performances() const override { std::abort(); }
    CloudSync& cloudSync() override { std::abort(); }
    LocalBackup& localBackup() override { std::abort(); }
    UpdateService& updates() override { std::abort(); }
    std::shared_ptr<Sharing> sharing() const override { return nullptr; }
    PluginRegistry& registry() const override { std::abort(); }
    ThemeController& themeController() const override { std::abort(); }
    Preferences& preferences() const override { std::abort(); }
    ImageStorage& imageStorage() const override { std::abort(); }
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { std::abort(); }
    const AppRoutes& routes() const override { std::abort(); }
    ShellControl* shell() const override { return nullptr; }

private:
    TrashStore& m_trash;
    Clock& m_clock;
};

// Writes one JSON file per entry, named after its id, and puts the recordings in a folder beside
// them.
void generate(const QString& dataDir, int count, const LocalDateTime& now)
{
    // Creates the trash folder as well as the recordings folder inside it.
    QDir().mkpath(dataDir + QStringLiteral("/trash/recordings"));
    const QString lyrics = QString(2048, QLatin1Char('l'));
    for (int i = 0; i < count; ++i) {
        TrashEntry entry;
        entry.entityId = QStringLiteral("n%1").arg(i);
        entry.type = QStringLiteral("note");
        entry.title = QStringLiteral("Song number %1").arg(i);
        // Each entry was deleted one minute before the previous one, so all times differ. The
        // oldest of 10,000 lies just under seven days back.
        entry.deletedAt = LocalDateTime::fromMillisecondsSinceEpoch(now.millisecondsSinceEpoch() - qint64(i) * 60000);
        entry.data = Json::object({{"id", entry.entityId.toStdString()}, {"title", entry.title.toStdString()},
            {"lyrics", lyrics.toStdString()}});
        // This gives 40 songs with 80 recordings at 2,000 entries, and 200 songs with 400
        // recordings at 10,000. The files hold just five bytes, not playable audio.
        if (i % 50 == 0) {
            for (int r = 0; r < 2; ++r) {
                const QString name = QStringLiteral("rec_%1_%2.m4a").arg(i).arg(r);
                entry.audio << name;
                QFile f(dataDir + QStringLiteral("/trash/recordings/") + name);
                if (f.open(QIODevice::WriteOnly))
                    f.write("audio");
            }
        }
        QFile f(dataDir + QStringLiteral("/trash/") + entry.entityId + QStringLiteral(".json"));
        if (f.open(QIODevice::WriteOnly))
            f.write(jsonwrite::dumpUtf8(entry.toJson()));
    }
}

// The time covers building the page, loading the entries and painting them, but not deleting the
// page.
double openPage(TrashOnlyScope& scope)
{
    QElapsedTimer timer;
    timer.start();
    auto* page = new TrashScreen(scope);
    page->resize(1280, 720);
    QEventLoop loop;
    // Connected before the page is shown, so a reload that finishes during show() is not missed.
    // The loop is entered only while there are no entries; if they were already there, it could
    // wait for a signal that has passed.
    QObject::connect(page, &TrashScreen::reloaded, &loop, &QEventLoop::quit);
    page->show();
    if (!page->entries())
        loop.exec();
    // Renders the page into a pixmap before returning, so the painting falls inside the measured
    // time.
    page->grab();
    const double ms = timer.nsecsElapsed() / 1e6;
    delete page;
    return ms;
}

// The same measure for the least a list could do: the whole trash is read first, then one plain
// item is added per title.
double openBareList(TrashStore& trash)
{
    QElapsedTimer timer;
    timer.start();
    const QList<TrashEntry> entries = await(trash.list());
    auto* list = new QListWidget;
    list->resize(1280, 720);
    for (const TrashEntry& entry : entries)
        list->addItem(entry.title);
    list->show();
    list->grab();
    const double ms = timer.nsecsElapsed() / 1e6;
    delete list;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object exists, since the platform is chosen in its
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(MELVARRA_BENCH_ASSETS));
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    ManualClock clock(*LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12}));
    Clock::setInstance(&clock);
    double ratio = 0;
    for (const int count : {2000, 10000}) {
        // A new folder for each size. It is declared before the store and the scope, so it is
        // removed after they are gone.
        QTemporaryDir dir;
        generate(dir.path(), count, clock.now());
        TrashStore trash(dir.path(), clock);
        TrashOnlyScope scope(trash, clock);
        // One unrecorded opening of each kind, so first-use costs stay out of the medians.
        openPage(scope);
        openBareList(trash);
        std::vector<double> page, bare;
        for (int run = 0; run < kRuns; ++run) {
            // The two kinds alternate, so a slow spell of the machine tends to touch both.
            page.push_back(openPage(scope));
            bare.push_back(openBareList(trash));
        }
        const double p = median(page);
        const double b = median(bare);
        std::printf("%d entries: trash page %.1f ms, bare list %.1f ms\n", count, p, b);
        // Overwritten for each size: the last line reports the ratio at 10,000 entries.
        ratio = p / b;
    }
    std::printf("trash-page: ratio %.2f (goal 2.0)\n", ratio);
    // The global pointer must not outlast the local clock.
    Clock::setInstance(nullptr);
    return 0;
}
