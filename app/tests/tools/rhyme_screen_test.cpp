/*
 * Drives the rhyme page through its text field, language menu and result chips, and checks which
 * answers reach the screen. The page takes its search as a function, so the tests choose where
 * answers come from: PendingRhymes resolves them by hand in any order, HeldLists runs the real
 * engine but blocks its list loads, and one test gives that engine a loader that throws. Much of
 * it turns on stale answers, since typing starts a search per keystroke and an earlier one may
 * finish last. The final test lays out RhymeResultsView by itself.
 */
#include "tools_fixture.h"

#include "core/assets.h"
#include "features/rhymes/rhyme_engine.h"
#include "features/rhymes/screens/rhyme_results_view.h"
#include "features/rhymes/screens/rhyme_screen.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "support/await.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPromise>
#include <QSet>
#include <QTest>
#include <QWaitCondition>

#include <qcoro/qcorofuture.h>

namespace {

// Answers each search only when the test says so, in any order.
class PendingRhymes
{
public:
    struct Request {
        QString word;
        QString lang;
        std::shared_ptr<QPromise<RhymeResult>> promise;
    };
    // The coroutine runs at once up to its co_await, so the request is already in the list when
    // the page gets its task back. It then stays suspended until answer() finishes the promise.
    QCoro::Task<RhymeResult> find(QString word, QString lang)
    {
        auto promise = std::make_shared<QPromise<RhymeResult>>();
        promise->start();
        QFuture<RhymeResult> future = promise->future();
        requests.append({word, lang, promise});
        co_return co_await future;
    }
    // The result has to be added before finish(), as a finished promise takes no more. settle()
    // then lets the waiting page resume, so a test can check the screen right after this call.
    void answer(int index, const QStringList& perfect, const QStringList& near = {})
    {
        requests[index].promise->addResult(RhymeResult(perfect, near));
        requests[index].promise->finish();
        settle();
    }
    // Kept in the order the page asked, which is how answer() addresses them: typing “cat” into a
    // new page adds 0 for c, 1 for ca and 2 for cat.
    QList<Request> requests;
};

class RhymeScreenTest : public ToolsTest
{
protected:
    RhymeScreen* open(bool pick = false)
    {
        auto* screen = new RhymeScreen(*scope.tools, *scope.prefs,
            [this](QString word, QString lang) { return pending.find(word, lang); }, pick);
        pushPage(screen, QStringLiteral("rhymes"));
        return screen;
    }
    // Goes key by key, so a word of three letters starts three searches; tests that want a single
    // search call setText on the field instead.
    static void type(RhymeScreen* screen, const QString& text)
    {
        QTest::keyClicks(screen->field(), text);
        settle();
    }
    static QString text(QWidget* root, const char* name) { return root->findChild<QLabel*>(QLatin1String(name))->text(); }

    PendingRhymes pending;
};

TEST_F(RhymeScreenTest, OnlyTheNewestSearchChangesTheScreen)
{
    RhymeScreen* screen = open();
    EXPECT_EQ(screen->body(), QStringLiteral("intro"));
    type(screen, QStringLiteral("moo"));
    type(screen, QStringLiteral("n"));
    ASSERT_EQ(pending.requests.size(), 4);
    EXPECT_EQ(pending.requests[2].word, QStringLiteral("moo"));
    EXPECT_EQ(pending.requests[3].word, QStringLiteral("moon"));
    pending.answer(3, {QStringLiteral("spoon"), QStringLiteral("june")});
    // Older searches now finish after the newest, and their words must not replace spoon and june.
    // Request 0, for the single m, is left pending.
    pending.answer(2, {QStringLiteral("zoo"), QStringLiteral("blue")});
    pending.answer(1, {QStringLiteral("moan")});
    EXPECT_EQ(screen->body(), QStringLiteral("results"));
    EXPECT_TRUE(screen->results()->chipRect(QStringLiteral("spoon")));
    EXPECT_FALSE(screen->results()->chipRect(QStringLiteral("zoo")));
    EXPECT_FALSE(screen->results()->chipRect(QStringLiteral("moan")));
}

TEST_F(RhymeScreenTest, NoResultBlankQueryAndGrouping)
{
    RhymeScreen* screen = open();
    EXPECT_EQ(text(screen, "rhymes.intro"),
        QStringLiteral("Rhyming in English, offline — switch languages up top. Tap any result to copy it."));
    type(screen, QStringLiteral("xyz"));
    // Three keys made requests 0 to 2, and only the last is for the whole word. Each setText below
    // adds one more, hence the indexes 3, 4 and 5.
    pending.answer(2, {});
    EXPECT_EQ(screen->body(), QStringLiteral("noResult"));
    EXPECT_EQ(text(screen, "rhymes.noResult"), QStringLiteral("No rhymes found for “xyz”. Try the last syllable on its own "
                                                              "(e.g. “light” instead of “moonlight”)."));
    screen->field()->setText(QString(60, QLatin1Char('w')));
    settle();
    pending.answer(3, {});
    // A long query is cut for the message: 60 letters become 39 and an ellipsis, 40 characters in
    // all.
    EXPECT_TRUE(text(screen, "rhymes.noResult").startsWith(QStringLiteral("No rhymes found for “") + QString(39, QLatin1Char('w')) + QChar(0x2026) + QStringLiteral("”.")));
    screen->field()->setText(QStringLiteral("light"));
    settle();
    pending.answer(4, {QStringLiteral("night"), QStringLiteral("delight"), QStringLiteral("bright")},
        {QStringLiteral("life")});
    // Words are grouped by syllable count under their heading: night and bright share the first
    // group, delight has the second, and life gets a group of its own among the near rhymes.
    EXPECT_EQ(screen->results()->labels(),
        (QStringList{QStringLiteral("RHYMES"), QStringLiteral("1 syllable"), QStringLiteral("2 syllables"),
            QStringLiteral("NEAR RHYMES"), QStringLiteral("1 syllable")}));
    EXPECT_TRUE(screen->results()->isPerfect(QStringLiteral("night")));
    EXPECT_FALSE(screen->results()->isPerfect(QStringLiteral("life")));
    screen->field()->setText(QStringLiteral("   "));
    settle();
    // Blanks are searched for too, so request 5 exists, but an empty answer to them brings back
    // the intro and not the no-rhymes message.
    pending.answer(5, {});
    EXPECT_EQ(screen->body(), QStringLiteral("intro"));
}

TEST_F(RhymeScreenTest, SwitchingTheLanguageStoresItAndSearchesAgainOnlyWithText)
{
    RhymeScreen* screen = open();
    screen->setLang(QStringLiteral("es"));
    flushPreferences();
    EXPECT_EQ(storedValue(QStringLiteral("rhymes.lang")).toString(), QStringLiteral("es"));
    EXPECT_TRUE(pending.requests.isEmpty());
    EXPECT_EQ(screen->langLabel(), QStringLiteral("Español"));
    type(screen, QStringLiteral("amor"));
    const qsizetype before = pending.requests.size();
    // Choosing the language already in use starts no search; a real change starts exactly one, for
    // the text in the field.
    screen->setLang(QStringLiteral("es"));
    EXPECT_EQ(pending.requests.size(), before);
    screen->setLang(QStringLiteral("it"));
    ASSERT_EQ(pending.requests.size(), before + 1);
    EXPECT_EQ(pending.requests.last().word, QStringLiteral("amor"));
    EXPECT_EQ(pending.requests.last().lang, QStringLiteral("it"));
}

TEST_F(RhymeScreenTest, StoredLanguageIsRestoredUnlessUnknown)
{
    // The preference has to be in place before open(), since the new page takes its language from
    // it.
    await(scope.prefs->setString(QStringLiteral("rhymes.lang"), QStringLiteral("el")));
    EXPECT_EQ(open()->lang(), QStringLiteral("el"));
    navigator->pop();
    settle();
    await(scope.prefs->setString(QStringLiteral("rhymes.lang"), QStringLiteral("fr")));
    RhymeScreen* screen = open();
    EXPECT_EQ(screen->lang(), QStringLiteral("en"));
    EXPECT_EQ(screen->langLabel(), QStringLiteral("English"));
}

TEST_F(RhymeScreenTest, LanguageMenuListsTheSevenAndChoosesOne)
{
    RhymeScreen* screen = open();
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("rhymes.lang")), Qt::LeftButton);
    settle();
    // The items are looked up from the window, not the page. The loop follows rhymeLangs(), so a
    // language added there is expected in the menu as well.
    for (const RhymeLang& lang : rhymeLangs())
        EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("popupMenu.item.") + lang.code), nullptr);
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("popupMenu.item.pt")), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->lang(), QStringLiteral("pt"));
}

TEST(RhymeSyllablesTest, Counts)
{
    // The rules differ by language: a final e is silent in English make but counts in table and in
    // Spanish vale. Greek αι is one sound while ιά is two, giving 2 for παιδί and 3 for καρδιά. A
    // word without vowels still counts 1, as brrr does, and fifteen vowels in a row make a single
    // syllable in Italian.
    const QList<std::tuple<QString, QString, int>> cases{{"make", "en", 1}, {"table", "en", 2}, {"the", "en", 1},
        {"brrr", "en", 1}, {"vale", "es", 2}, {"παιδί", "el", 2}, {"καρδιά", "el", 3}, {"Moonlight", "en", 2},
        {"aeiouaeiouaeioux", "it", 1}, {"abababababababababab", "it", 9}};
    for (const auto& [word, lang, count] : cases)
        EXPECT_EQ(RhymeScreen::syllables(word, lang), count) << word.toStdString();
}

TEST_F(RhymeScreenTest, TapCopiesOrPicks)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    RhymeScreen* screen = open();
    type(screen, QStringLiteral("cat"));
    pending.answer(2, {QStringLiteral("hat")});
    QTest::mouseClick(screen->results(), Qt::LeftButton, {}, screen->results()->chipRect(QStringLiteral("hat"))->center());
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hat"));
    QWidget* bar = SnackBarHost::of(screen)->currentBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("snackBar.text"))->text(), QStringLiteral("Copied “hat”"));
    navigator->pop();
    settle();

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Starts the indexes over, so request 2 is again the whole word cat.
    pending.requests.clear();
    // Built here and not with open(true), because pushAndRecord has to do the push in order to
    // record what the page returns.
    auto* picker = new RhymeScreen(*scope.tools, *scope.prefs,
        [this](QString word, QString lang) { return pending.find(word, lang); }, true);
    PageOutcome outcome;
    QCoro::Task<> waiting = pushAndRecord(navigator, picker, QStringLiteral("rhymes"), outcome);
    settle();
    EXPECT_TRUE(picker->findChild<QLabel*>(QStringLiteral("rhymes.intro"))->text().endsWith(
        QStringLiteral("Tap any result to drop it into your lyrics.")));
    type(picker, QStringLiteral("cat"));
    pending.answer(2, {QStringLiteral("bat")});
    QTest::mouseClick(picker->results(), Qt::LeftButton, {}, picker->results()->chipRect(QStringLiteral("bat"))->center());
    // The task ends when the tap closes the page, so the outcome can be read from here on.
    await(std::move(waiting));
    EXPECT_EQ(outcome.result.toString(), QStringLiteral("bat"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

// Counts a search that throws, then throws on so the page meets the same failure it would without
// the wrapper. engine and failures are references held across the suspension, so both must outlive
// the task.
QCoro::Task<RhymeResult> findCounting(RhymeEngine& engine, QString word, QString lang, int& failures)
{
    try {
        co_return co_await engine.find(word, lang);
    } catch (...) {
        ++failures;
        throw;
    }
}

// The real engine over the build's lists, with the Spanish list unreadable.
TEST_F(RhymeScreenTest, AnUnreadableListLeavesTheScreenAsItWas)
{
    RhymeEngine engine([](const QString& name) -> QByteArray {
        if (name.startsWith(QLatin1String("rhymes/es_")))
            throw std::runtime_error("missing");
        QFile file(assetPath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        return file.readAll();
    });
    int failures = 0;
    auto* screen = new RhymeScreen(*scope.tools, *scope.prefs,
        [&engine, &failures](QString word, QString lang) { return findCounting(engine, word, lang, failures); }, false);
    pushPage(screen);
    int shown = 0;
    QObject::connect(screen, &RhymeScreen::resultShown, screen, [&shown] { ++shown; });
    screen->field()->setText(QStringLiteral("light"));
    QElapsedTimer t;
    t.start();
    // The list loads on a worker, so events are run until the answer shows; after 20 s the loop
    // gives up and the check below fails.
    while (shown == 0 && t.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(screen->body(), QStringLiteral("results"));
    EXPECT_TRUE(screen->results()->chipRect(QStringLiteral("night")));
    screen->setLang(QStringLiteral("es"));
    t.restart();
    // A failed search emits no resultShown, so the wrapper's count ends this wait. The count goes
    // up before the exception reaches the page, hence the settle() ahead of the checks.
    while (failures == 0 && t.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(screen->body(), QStringLiteral("results"));
    EXPECT_TRUE(screen->results()->chipRect(QStringLiteral("night")));
}

// The real engine over the build's lists, each list held back on its worker until the test
// lets it through.
class HeldLists
{
public:
    // The loader runs on the engine's workers and uses the mutex, condition and set of this
    // object. engine is therefore declared after them, so that it is built last and destroyed
    // first.
    HeldLists()
        : engine([this](const QString& name) {
            {
                // Waiting gives up the mutex, which lets pass() in, and the loop checks again
                // because a wake-up may be for another list. The lock ends with this block, so
                // reading a file does not hold back other loads.
                QMutexLocker lock(&m_mutex);
                while (!m_passed.contains(name))
                    m_changed.wait(&m_mutex);
            }
            QFile file(assetPath(name));
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("unreadable");
            return file.readAll();
        })
    {
    }
    // A list that no test let through may still have a worker blocked on it. This body runs before
    // engine is destroyed, so that worker can finish.
    ~HeldLists()
    {
        // The engine waits for its loads as it goes.
        for (const RhymeLang& lang : rhymeLangs())
            pass(lang.code);
    }
    // The name must match what the engine asks its loader for, or the worker waits on: en gives
    // rhymes/en_rhymes.txt, while es gives rhymes/es_words.txt. All waiters are woken, since
    // waking one might pick a worker that wants a different list.
    void pass(const QString& lang)
    {
        QMutexLocker lock(&m_mutex);
        m_passed << (lang == u"en" ? QStringLiteral("rhymes/en_rhymes.txt") : QStringLiteral("rhymes/%1_words.txt").arg(lang));
        m_changed.wakeAll();
    }

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    QSet<QString> m_passed;

public:
    RhymeEngine engine;
};

// Pages here search the real engine behind lists, and shown collects the query of each answer the
// page accepts, in order.
class RhymeLoadingTest : public RhymeScreenTest
{
protected:
    RhymeScreen* openOverLists()
    {
        auto* screen = new RhymeScreen(*scope.tools, *scope.prefs,
            [this](QString word, QString lang) { return lists.engine.find(word, lang); }, false);
        pushPage(screen, QStringLiteral("rhymes"));
        QObject::connect(screen, &RhymeScreen::resultShown, screen, [this](const QString& query) { shown << query; });
        return screen;
    }
    // Returns after 20 s even if fewer answers came, so the caller has to check shown itself.
    void waitForShown(qsizetype count)
    {
        QElapsedTimer t;
        t.start();
        while (shown.size() < count && t.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle();
    }
    // Whether the page shows exactly these rhymes.
    static bool showsOnly(RhymeScreen* screen, const RhymeResult& expected, const RhymeResult& other)
    {
        for (const QStringList* words : {&expected.perfect(), &expected.near()})
            for (const QString& word : *words)
                if (!screen->results()->chipRect(word))
                    return false;
        // The second pass looks for words of the answer that must not be on the page. A word the
        // two results share is skipped, as it may rightly show, and with an empty other there is
        // nothing to look for.
        for (const QStringList* words : {&other.perfect(), &other.near()})
            for (const QString& word : *words)
                if (!expected.perfect().contains(word) && !expected.near().contains(word) && screen->results()->chipRect(word))
                    return false;
        return true;
    }

    HeldLists lists;
    QStringList shown;
};

// The list loads on a worker: the page keeps its last answer meanwhile, then shows the results.
TEST_F(RhymeLoadingTest, TheLastAnswerStaysUntilTheListArrivesThenTheResults)
{
    RhymeScreen* screen = openOverLists();
    screen->setLang(QStringLiteral("es"));
    type(screen, QStringLiteral("amor"));
    EXPECT_EQ(screen->body(), QStringLiteral("intro"));
    EXPECT_TRUE(shown.isEmpty());

    lists.pass(QStringLiteral("es"));
    waitForShown(1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("amor")});
    const RhymeResult expected = await(lists.engine.find(QStringLiteral("amor"), QStringLiteral("es")));
    // An empty answer would let showsOnly pass without checking a single word.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(screen->body(), QStringLiteral("results"));
    EXPECT_TRUE(showsOnly(screen, expected, {}));

    // A loaded list answers at once.
    screen->field()->setText(QStringLiteral("calor"));
    // No settle() comes between, so the answer has to be shown inside setText itself.
    EXPECT_EQ(shown.last(), QStringLiteral("calor"));
}

// Typed in Spanish, switched to Italian while both lists load: whichever list comes first, the
// page ends on the Italian rhymes and the Spanish answer is dropped.
TEST_F(RhymeLoadingTest, ALanguageSwitchDuringTheLoadShowsTheNewLanguage)
{
    for (const bool spanishFirst : {true, false}) {
        SCOPED_TRACE(spanishFirst ? "Spanish list first" : "Italian list first");
        // New for each round, because a list once let through stays so. The page's search refers
        // to it, so the page is popped and settled before the round ends.
        HeldLists held;
        shown.clear();
        auto* screen = new RhymeScreen(*scope.tools, *scope.prefs,
            [&held](QString word, QString lang) { return held.engine.find(word, lang); }, false);
        pushPage(screen, QStringLiteral("rhymes"));
        QObject::connect(screen, &RhymeScreen::resultShown, screen, [this](const QString& query) { shown << query; });
        screen->setLang(QStringLiteral("es"));
        type(screen, QStringLiteral("sole"));
        screen->setLang(QStringLiteral("it"));
        settle();
        EXPECT_EQ(screen->body(), QStringLiteral("intro"));

        held.pass(spanishFirst ? QStringLiteral("es") : QStringLiteral("it"));
        // Awaiting the same search makes sure the list is loaded before the body is checked. A
        // Spanish answer is stale by then and leaves the intro up; an Italian one is shown.
        await(held.engine.find(QStringLiteral("sole"), spanishFirst ? QStringLiteral("es") : QStringLiteral("it")));
        settle();
        EXPECT_EQ(screen->body(), spanishFirst ? QStringLiteral("intro") : QStringLiteral("results"));
        held.pass(spanishFirst ? QStringLiteral("it") : QStringLiteral("es"));
        const RhymeResult spanish = await(held.engine.find(QStringLiteral("sole"), QStringLiteral("es")));
        const RhymeResult italian = await(held.engine.find(QStringLiteral("sole"), QStringLiteral("it")));
        settle();
        ASSERT_FALSE(italian.isEmpty());
        // If the two answers were equal, the page could not reveal which language it ended on.
        ASSERT_NE(spanish, italian);
        // One entry means one accepted answer, but the query reads the same in both languages, so
        // showsOnly has to tell whose it was.
        EXPECT_EQ(shown, QStringList{QStringLiteral("sole")});
        EXPECT_EQ(screen->body(), QStringLiteral("results"));
        EXPECT_TRUE(showsOnly(screen, italian, spanish));
        navigator->pop();
        settle();
    }
}

} // namespace

namespace {

TEST(RhymeResultsViewTest, ManyWordsWrapAndOnlyChipsAnswerClicks)
{
    RhymeResultsView view;
    QStringList words;
    for (int i = 0; i < 3000; ++i)
        words << QStringLiteral("word%1").arg(i);
    view.setResult({{1, words}}, {{2, {QStringLiteral("near")}}});
    // The height the view asks for at width 600 must hold all its rows, which the bottom of the
    // last chip checks below.
    view.resize(600, view.heightForWidth(600));
    const QRect first = *view.chipRect(QStringLiteral("word0"));
    const QRect last = *view.chipRect(QStringLiteral("near"));
    EXPECT_LE(last.bottom(), view.height());
    EXPECT_GT(last.top(), first.top());
    for (const QString& word : {QStringLiteral("word0"), QStringLiteral("word2999"), QStringLiteral("near")})
        EXPECT_LE(view.chipRect(word)->right(), 600);
    QStringList tapped;
    QObject::connect(&view, &RhymeResultsView::wordTapped, &view, [&tapped](const QString& w) { tapped << w; });
    QTest::mouseClick(&view, Qt::LeftButton, {}, first.center());
    // Four pixels past the chip's right edge is no chip, so this click must report nothing: three
    // clicks, two taps.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(first.right() + 4, first.center().y()));
    QTest::mouseClick(&view, Qt::LeftButton, {}, last.center());
    EXPECT_EQ(tapped, (QStringList{QStringLiteral("word0"), QStringLiteral("near")}));
}

} // namespace
