// bench/rhyme-finder: the rhyme finder page offscreen at 1280×720 over the build's word lists. Per
// language: the first keystroke on a cold list (and the longest UI-thread stall while the list
// loads, from a 5 ms heartbeat), then 50 words spread through the list typed character by
// character, each keystroke timed to the painted result for that text; beside it
// LC_ALL=C.UTF-8 grep -w -F -- WORD LIST for the same words. The last line compares the worst
// language's median keystroke with its grep median.

#include "core/assets.h"
#include "core/preferences.h"
#include "features/rhymes/rhyme_engine.h"
#include "features/rhymes/screens/rhyme_screen.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point start) { return std::chrono::duration<double, std::milli>(Steady::now() - start).count(); }

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

QString listFile(const QString& assets, const QString& lang)
{
    return assets + (lang == u"en" ? QStringLiteral("/rhymes/en_rhymes.txt") : QStringLiteral("/rhymes/%1_words.txt").arg(lang));
}

// 50 words spread through the list: every entry, or the first word of each English group.
QStringList spreadWords(const QString& path, bool english)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QStringList words;
    const QString text = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u'#')
            continue;
        const QString word = english ? line.mid(line.indexOf(u'|') + 1).split(u' ').front().toString() : line.toString();
        if (word.size() >= 3 && !word.contains(u' '))
            words << word;
    }
    QStringList picked;
    for (int i = 0; i < 50; ++i)
        picked << words[qsizetype((i + 0.5) * double(words.size()) / 50)];
    return picked;
}

// The longest gap between 5 ms heartbeats while armed.
class Heartbeat : public QObject
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const auto now = Steady::now();
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
    }
    void arm()
    {
        m_longest = 0;
        m_last = Steady::now();
        m_timer.start();
    }
    double disarm()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    Steady::time_point m_last;
    double m_longest = 0;
};

struct Page {
    RhymeScreen* screen;
    QWidget* window;
    QString shown;
};

// Sends one key and waits for the result of the field's new text, then paints it.
double keystroke(Page& page, QChar c)
{
    const Steady::time_point start = Steady::now();
    // A key event carrying the letter as text, as a keyboard layout with that letter sends it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(page.screen->field(), &press);
    QCoreApplication::sendEvent(page.screen->field(), &release);
    const QString want = page.screen->field()->text();
    QElapsedTimer guard;
    guard.start();
    while (page.shown != want && guard.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    page.window->repaint();
    return msSince(start);
}

void clearField(Page& page)
{
    page.screen->field()->clear();
    QElapsedTimer guard;
    guard.start();
    while (page.shown != QString() && guard.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
}

double grepMs(const QString& word, const QString& list)
{
    QProcess grep;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    grep.setProcessEnvironment(env);
    const Steady::time_point start = Steady::now();
    grep.start(QStringLiteral("grep"), {QStringLiteral("-w"), QStringLiteral("-F"), QStringLiteral("--"), word, list});
    grep.waitForFinished(-1);
    return msSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString assets = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(RHYME_FINDER_ASSETS);
    setAssetRoot(assets);
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();

    RhymeEngine engine([assets](const QString& rel) {
        QFile file(assets + u'/' + rel);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + rel.toStdString());
        return file.readAll();
    });
    NoToolLookup tools;
    InMemoryPreferences prefs;
    QWidget window;
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    Page page{new RhymeScreen(tools, prefs, [&engine](QString word, QString lang) { return engine.find(word, lang); }, false),
        &window, QString()};
    layout->addWidget(page.screen);
    QObject::connect(page.screen, &RhymeScreen::resultShown, page.screen, [&page](const QString& q) { page.shown = q; });
    window.show();
    QCoreApplication::processEvents();
    Heartbeat heartbeat;

    double worstRatio = 0;
    for (const RhymeLang& lang : rhymeLangs()) {
        const QString list = listFile(assets, lang.code);
        const QStringList words = spreadWords(list, lang.code == u"en");
        // Reading the list here freed some hundred thousand small strings on the UI thread, which
        // the page never does; the allocator's tidying of them is not the page's to pay.
        malloc_trim(0);
        page.screen->setLang(lang.code);
        clearField(page);

        heartbeat.arm();
        const double cold = keystroke(page, words.first().front());
        const double stall = heartbeat.disarm();
        clearField(page);

        std::vector<double> keys;
        for (const QString& word : words) {
            for (QChar c : word)
                keys.push_back(keystroke(page, c));
            clearField(page);
        }
        std::vector<double> greps;
        for (const QString& word : words)
            greps.push_back(grepMs(word, list));
        const double median = percentile(keys, 0.5), p95 = percentile(keys, 0.95), grepMedian = percentile(greps, 0.5);
        const double ratio = median / grepMedian;
        worstRatio = std::max(worstRatio, ratio);
        std::printf("%s: keystroke median %.2f ms p95 %.2f ms (budget 33) · grep median %.2f ms · ratio %.2f · cold first "
                    "keystroke %.1f ms, longest stall %.1f ms (budget 16)\n",
            qPrintable(lang.code), median, p95, grepMedian, ratio, cold, stall);
        std::fflush(stdout);
    }
    std::printf("rhyme-finder: ratio %.2f (goal 2.0)\n", worstRatio);
    return 0;
}
