// bench/first-use: the program itself in this process (the host over data/libapp.so, offscreen,
// 1280 × 720, a fresh home), then every tool of the Tools space opened once, and in the rhyme
// finder every language chosen once and a word typed into it: each a first use in a cold process.
// A 1 ms heartbeat on the UI thread measures the longest gap between its turns while a page opens
// and settles (600 ms), or while a language's word is typed and until its answer shows; a gap is
// how long a click or key would have waited. The ratio is the worst gap over the 8 ms budget.
// With FIRST_USE_GAPS set, every gap over 2.5 ms is printed with when it began, to show which
// turn of an opening page took the time.

#include "build_tree.h"
#include "host/host.h"
#include "host/huge_page_heap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

constexpr double kBudgetMs = 8;
constexpr int kSettleMs = 600;

// The longest gap between 1 ms heartbeats while armed.
class Heartbeat : public QObject
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const auto now = Steady::now();
            const double gap = std::chrono::duration<double, std::milli>(now - m_last).count();
            m_longest = std::max(m_longest, gap);
            if (m_verbose && gap > 2.5)
                std::printf("   gap %.1f ms at %.1f ms\n", gap, std::chrono::duration<double, std::milli>(m_last - m_armed).count());
            m_last = now;
        });
    }
    void arm()
    {
        m_longest = 0;
        m_last = Steady::now();
        m_armed = m_last;
        m_timer.start();
    }
    double disarm()
    {
        // The gap still open counts too.
        m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(Steady::now() - m_last).count());
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    Steady::time_point m_last;
    Steady::time_point m_armed;
    double m_longest = 0;
    bool m_verbose = qEnvironmentVariableIsSet("FIRST_USE_GAPS");
};

// The first shown widget of that name in any window.
QWidget* shown(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == name)
            return top;
        for (QWidget* w : top->findChildren<QWidget*>(name))
            if (w->isVisible())
                return w;
    }
    return nullptr;
}


template<class Ready>
bool waitFor(Ready ready, int ms = 20'000)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// A press and, a moment later, its release, as a hand clicks: sent together, the two would run in
// one turn and count as one block.
void click(QWidget* widget)
{
    QPointer<QWidget> target(widget);
    const QPoint centre = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, centre);
    runFor(60);
    if (target)
        QTest::mouseRelease(target, Qt::LeftButton, {}, centre);
}

bool clickShown(const QString& name)
{
    QWidget* widget = shown(name);
    if (widget)
        click(widget);
    return widget;
}

// A key carrying the letter as text, as a keyboard layout with that letter sends it.
void typeInto(QWidget* field, const QString& word)
{
    for (QChar c : word) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QCoreApplication::sendEvent(field, &release);
    }
}

// The onboarding tour of a fresh home, and the hint bubble over the navigation button.
void passFirstRun()
{
    waitFor([] { return shown(QStringLiteral("tour.next")) || shown(QStringLiteral("tour.getStarted")); }, 10'000);
    for (int page = 0; page < 12; ++page) {
        if (clickShown(QStringLiteral("tour.getStarted")) || clickShown(QStringLiteral("tour.maybeLater")))
            break;
        if (!clickShown(QStringLiteral("tour.next")))
            break;
        runFor(400);
    }
    runFor(800);
    clickShown(QStringLiteral("navButton.gotIt"));
    runFor(400);
}

QStringList toolIds()
{
    QStringList ids;
    QWidget* window = shown(QStringLiteral("mainWindow"));
    for (QWidget* tile : window->findChildren<QWidget*>())
        if (tile->objectName().startsWith(QLatin1String("toolTile.")))
            if (const QString id = tile->objectName().mid(9); !ids.contains(id))
                ids << id;
    return ids;
}

// Back to the Tools space from a tool page.
bool leavePage()
{
    if (!clickShown(QStringLiteral("toolHeader.back"))) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : shown(QStringLiteral("mainWindow"));
        QTest::keyClick(focus, Qt::Key_Escape);
    }
    return waitFor([] { return shown(QStringLiteral("rootShell.bar.3")) && !shown(QStringLiteral("toolHeader.back")); }, 5'000);
}

struct Row {
    QString what;
    double worst;
};

// One word per language that has rhymes in its list.
QString wordFor(const QString& code)
{
    if (code == u"es" || code == u"pt")
        return QStringLiteral("amor");
    if (code == u"it")
        return QStringLiteral("amore");
    if (code == u"de")
        return QStringLiteral("liebe");
    if (code == u"tr")
        return QStringLiteral("sevgi");
    if (code == u"el")
        return QStringLiteral("καρδιά");
    return QStringLiteral("light");
}

// Each language from the menu, in menu order, a word typed until its answer shows.
void rhymeLanguages(Heartbeat& heartbeat, std::vector<Row>& rows)
{
    const QStringList codes{QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("it"), QStringLiteral("pt"),
        QStringLiteral("de"), QStringLiteral("tr"), QStringLiteral("el")};
    for (const QString& code : codes) {
        auto* field = qobject_cast<QLineEdit*>(shown(QStringLiteral("rhymes.field")));
        if (!field) {
            std::fprintf(stderr, "first-use: the rhyme finder has no field\n");
            return;
        }
        field->clear();
        runFor(100);
        heartbeat.arm();
        const Steady::time_point start = Steady::now();
        if (code != u"en") {
            clickShown(QStringLiteral("rhymes.lang"));
            if (!waitFor([&code] { return shown(QStringLiteral("popupMenu.item.") + code); }, 5'000)) {
                std::fprintf(stderr, "first-use: no menu row for %s\n", qPrintable(code));
                heartbeat.disarm();
                continue;
            }
            // The row is there as soon as the menu is: without a pause its click would run in the
            // same turn as the one that opened the menu, and count as one block with it.
            runFor(100);
            clickShown(QStringLiteral("popupMenu.item.") + code);
            waitFor([] { return !shown(QStringLiteral("popupMenu.item.en")); }, 5'000);
        }
        const QString word = wordFor(code);
        typeInto(field, word);
        const bool answered = waitFor([&] {
            return field->text() == word && !shown(QStringLiteral("rhymes.loading"))
                   && (shown(QStringLiteral("rhymes.results")) || shown(QStringLiteral("rhymes.noResult")));
        });
        const double toAnswer = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        runFor(200);
        const double worst = heartbeat.disarm();
        std::printf("rhymes %s: worst UI block %.1f ms · \"%s\" answered after %.0f ms%s\n", qPrintable(code), worst,
            qPrintable(word), toAnswer, answered ? "" : " (no answer)");
        std::fflush(stdout);
        rows.push_back({QStringLiteral("rhymes ") + code, worst});
    }
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does first.
    backMainHeapWithHugePages();
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);
    HostApplication app(argc, argv);
    Host host;
    if (host.start(test_build_tree::qtPath(FIRST_USE_APP_LIBRARY), {}) != 0)
        return 1;
    if (!waitFor([&host] { return host.window() && host.window()->isVisible(); }))
        return 1;
    passFirstRun();
    if (!clickShown(QStringLiteral("rootShell.bar.3")) || !waitFor([] { return !toolIds().isEmpty(); })) {
        std::fprintf(stderr, "first-use: the Tools space shows no tools\n");
        return 1;
    }
    runFor(1000);

    Heartbeat heartbeat;
    std::vector<Row> rows;
    const QStringList ids = toolIds();
    for (const QString& id : ids) {
        waitFor([&id] { return shown(QStringLiteral("toolTile.") + id); }, 5'000);
        QWidget* tile = shown(QStringLiteral("toolTile.") + id);
        if (!tile) {
            std::fprintf(stderr, "first-use: no tile for %s\n", qPrintable(id));
            continue;
        }
        heartbeat.arm();
        click(tile);
        runFor(kSettleMs);
        const double worst = heartbeat.disarm();
        std::printf("tool %s: worst UI block %.1f ms\n", qPrintable(id), worst);
        std::fflush(stdout);
        rows.push_back({QStringLiteral("tool ") + id, worst});
        if (id == u"rhymes")
            rhymeLanguages(heartbeat, rows);
        if (!leavePage()) {
            std::fprintf(stderr, "first-use: cannot leave %s\n", qPrintable(id));
            return 1;
        }
        runFor(300);
    }

    const auto worst = std::max_element(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.worst < b.worst; });
    if (worst == rows.end())
        return 1;
    int over = 0;
    for (const Row& row : rows)
        over += row.worst > kBudgetMs;
    std::printf("%zu first uses, %d over %.0f ms; worst: %s %.1f ms\n", rows.size(), over, kBudgetMs,
        qPrintable(worst->what), worst->worst);
    std::printf("first-use: ratio %.2f (goal 1.0)\n", worst->worst / kBudgetMs);
    std::fflush(stdout);
    // The app's process-wide objects are never torn down; neither is this process.
    _exit(0);
}
