/*
 * Runs RhymeEngine against word lists held in memory and awaits its asynchronous answers on the
 * test thread. FixtureLists gives the engine a reader that shares its state, so a test can count
 * reads, see which thread made them, and hold them back. Together the tests show that the word's
 * script and the language code choose the list, and that an engine reads a list once and keeps the
 * outcome, even a failure. Lists and the gate have to be set up before the first find that uses
 * them.
 */
#include "features/rhymes/rhyme_engine.h"

#include "support/await.h"

#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <gmock/gmock.h>

#include <memory>
#include <stdexcept>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Word lists served from memory: counts every read, fails for a missing list like readAsset,
// and can hold a read until the test lets it go.
class FixtureLists
{
public:
    // Fills the map without taking the mutex, so call it before an engine starts reading.
    void set(const QString& name, const QByteArray& bytes) { m_state->files.insert(name, bytes); }
    // A read looks for the gate only as it starts, so this must come before the find it is meant
    // to hold.
    void holdReads() { m_state->gate = std::make_shared<QSemaphore>(); }
    // Needs holdReads first, since there is no gate before it. The 100 permits are far more than
    // the reads a test makes, so none stays blocked.
    void releaseReads() { m_state->gate->release(100); }
    int reads(const QString& name) const
    {
        QMutexLocker lock(&m_state->mutex);
        // A list that was never asked for counts as 0.
        return m_state->reads.value(name);
    }
    QThread* readerThread() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->readerThread;
    }

    RhymeEngine::AssetReader reader() const
    {
        // The lambda holds the shared state, not this object, so a read on another thread keeps
        // its data alive even if the fixture goes first.
        return [state = m_state](const QString& name) {
            // The wait comes before the lock. A held read that owned the mutex would block reads()
            // and readerThread() on the test thread.
            if (state->gate)
                state->gate->acquire();
            QMutexLocker lock(&state->mutex);
            // Counted before the lookup, so a failed read counts too; the missing-list test relies
            // on that.
            state->reads[name] += 1;
            state->readerThread = QThread::currentThread();
            if (!state->files.contains(name))
                throw std::runtime_error("Cannot read the asset " + name.toStdString() + ": No such file or directory");
            return state->files.value(name);
        };
    }

private:
    struct State {
        QMutex mutex;
        QMap<QString, QByteArray> files;
        QMap<QString, int> reads;
        std::shared_ptr<QSemaphore> gate;
        QThread* readerThread = nullptr;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

const QString kEn = QStringLiteral("rhymes/en_rhymes.txt");
const QString kEs = QStringLiteral("rhymes/es_words.txt");
const QString kDe = QStringLiteral("rhymes/de_words.txt");
const QString kEl = QStringLiteral("rhymes/el_words.txt");

class RhymeEngineTest : public ::testing::Test
{
protected:
    RhymeEngineTest()
    {
        // "haze" is alone in its group and its key, so the English list has no rhyme for it and
        // the dictionary must answer.
        lists.set(kEn, "# en\nAE-IY AE P IY|happy snappy\nEY-Z EY Z|haze\n");
        lists.set(kEs, "# es\ncasa\nmasa\n");
        lists.set(kDe, "# de\nSchmerz\nHerz\nScherz\n");
        lists.set(kEl, "# el\nαγάπη\nσκάπη\n");
    }

    RhymeResult find(RhymeEngine& engine, const QString& word, const QString& lang = QStringLiteral("en"))
    {
        return await(engine.find(word, lang));
    }

    FixtureLists lists;
};

TEST_F(RhymeEngineTest, RoutesByScriptThenByLanguageCode)
{
    RhymeEngine engine(lists.reader());
    // Greek letters outrank the code "es": the Greek list answers and the Spanish one is not even
    // read.
    EXPECT_THAT(find(engine, QStringLiteral("Αγάπη"), QStringLiteral("es")).perfect(), ElementsAre("σκάπη"));
    EXPECT_EQ(lists.reads(kEs), 0);
    // A word in Latin letters has no rhymes under "el"; it does not fall back to English.
    EXPECT_TRUE(find(engine, QStringLiteral("casa"), QStringLiteral("el")).isEmpty());
    EXPECT_THAT(find(engine, QStringLiteral(" Casa "), QStringLiteral("es")).perfect(), ElementsAre("masa"));
    EXPECT_THAT(find(engine, QStringLiteral("Schmerz"), QStringLiteral("de")).perfect(), ElementsAre("Herz", "Scherz"));
    // Without a vowel there is no rhyme key to search by.
    EXPECT_TRUE(find(engine, QStringLiteral("brrr"), QStringLiteral("de")).isEmpty());
    // Any other code, even a path, searches English.
    EXPECT_THAT(find(engine, QStringLiteral("happy"), QStringLiteral("xx")).perfect(), ElementsAre("snappy"));
    EXPECT_THAT(find(engine, QStringLiteral("happy"), QStringLiteral("../es")).perfect(), ElementsAre("snappy"));
    EXPECT_THAT(find(engine, QStringLiteral("happy"), QStringLiteral("EN")).perfect(), ElementsAre("snappy"));
    EXPECT_TRUE(find(engine, QStringLiteral("  "), QStringLiteral("es")).isEmpty());
    // Several finds used each of these lists, yet each was read once.
    EXPECT_EQ(lists.reads(kEn), 1);
    EXPECT_EQ(lists.reads(kEs), 1);
    EXPECT_EQ(lists.reads(kEl), 1);
}

TEST_F(RhymeEngineTest, EnglishFallsBackToTheDictionary)
{
    RhymeEngine engine(lists.reader());
    // Not listed: the dictionary's family 1 and the other nine "ay" families.
    const RhymeResult day = find(engine, QStringLiteral(" Day "));
    EXPECT_EQ(day.perfect().size(), 25);
    EXPECT_EQ(day.near().size(), 100);
    EXPECT_EQ(day, findRhymes(u"day"));
    // Listed alone under a key of its own: the dictionary's answer too.
    EXPECT_EQ(find(engine, QStringLiteral("haze")), findRhymes(u"haze"));
    // Keeps the comparison above from passing merely because both answers are empty.
    EXPECT_FALSE(findRhymes(u"haze").isEmpty());
    EXPECT_TRUE(find(engine, QStringLiteral("xyz")).isEmpty());
    EXPECT_EQ(lists.reads(kEn), 1);
}

TEST_F(RhymeEngineTest, ConcurrentFindsShareOneLoadOnAWorker)
{
    // With the gate closed, the second find starts while the first one's load is still pending.
    // Neither task may be awaited before releaseReads, or the test would wait for a read that
    // nothing lets go.
    lists.holdReads();
    RhymeEngine engine(lists.reader());
    QCoro::Task<RhymeResult> first = engine.find(QStringLiteral("casa"), QStringLiteral("es"));
    QCoro::Task<RhymeResult> second = engine.find(QStringLiteral("masa"), QStringLiteral("es"));
    lists.releaseReads();
    EXPECT_THAT(await(std::move(first)).perfect(), ElementsAre("masa"));
    EXPECT_THAT(await(std::move(second)).perfect(), ElementsAre("casa"));
    // "tasa" is not in the list, so both entries are rhymes; a listed query would be left out of
    // its own answer.
    EXPECT_THAT(find(engine, QStringLiteral("tasa"), QStringLiteral("es")).perfect(), ElementsAre("casa", "masa"));
    EXPECT_EQ(lists.reads(kEs), 1);
    EXPECT_NE(lists.readerThread(), QThread::currentThread());
}

TEST_F(RhymeEngineTest, AMissingListFailsItsLanguageUntilRestartAndSparesTheOthers)
{
    FixtureLists missing;
    missing.set(kEs, "casa\nmasa\n");
    RhymeEngine engine(missing.reader());
    // The second attempt must fail with the same error without a new read, which the count of 1
    // after the loop confirms.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            find(engine, QStringLiteral("αγάπη"));
            ADD_FAILURE() << "a Greek find answered without its list";
        } catch (const RhymeListException& e) {
            EXPECT_EQ(e.asset(), kEl);
            EXPECT_THAT(e.what(), HasSubstr("el_words.txt"));
            EXPECT_THAT(e.what(), HasSubstr("No such file"));
        }
    }
    EXPECT_EQ(missing.reads(kEl), 1);
    // The failed Greek load belongs to its own list; the same engine still loads Spanish.
    EXPECT_THAT(find(engine, QStringLiteral("casa"), QStringLiteral("es")).perfect(), ElementsAre("masa"));
}

TEST_F(RhymeEngineTest, AListMustBeStrictUtf8)
{
    const struct Case {
        const char* name;
        QByteArray bytes;
        // The offset counts from 0 and points at the first byte of the bad sequence, not at the
        // byte that revealed it. In "cut short", 8 bytes come before the unfinished \xc3, so it is
        // 8.
        qsizetype badByte; // -1: valid
    } cases[] = {
        {"plain", "casa\nmasa\n", -1},
        {"two and four bytes", "casa\nmasa\nni\xc3\xb1o\n\xf0\x9f\x8e\xb5\n", -1},
        {"stray byte", "casa\n\xff\nmasa\n", 5},
        {"continuation alone", "\x80", 0},
        {"overlong slash", "casa\xc0\xaf\n", 4},
        {"overlong three bytes", "\xe0\x80\xaf", 0},
        {"surrogate", "ma\xed\xa0\x80sa\n", 2},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"cut short", "masa\ncas\xc3", 8},
        {"bad continuation", "\xe2\x82\x41", 0},
    };
    for (const Case& c : cases) {
        // Each case needs its own engine, because an engine keeps the result of its first load.
        FixtureLists fixture;
        fixture.set(kEs, c.bytes);
        RhymeEngine engine(fixture.reader());
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                const RhymeResult r = find(engine, QStringLiteral("tasa"), QStringLiteral("es"));
                // Getting here means the list was accepted, so a malformed case fails on this
                // line. A valid case that throws fails in the handler, where no reason can match
                // "byte -1".
                EXPECT_EQ(c.badByte, -1) << c.name;
                EXPECT_THAT(r.perfect(), ElementsAre("casa", "masa")) << c.name;
            } catch (const RhymeListException& e) {
                EXPECT_EQ(e.reason(), QStringLiteral("not valid UTF-8 (byte %1)").arg(c.badByte)) << c.name;
                EXPECT_THAT(e.what(), HasSubstr("rhymes/es_words.txt")) << c.name;
            }
        }
        EXPECT_EQ(fixture.reads(kEs), 1) << c.name;
    }
}

TEST(RhymeLangs, AreTheSevenLanguagesInMenuOrder)
{
    QStringList described;
    for (const RhymeLang& l : rhymeLangs())
        described.append(l.code + u' ' + l.englishName + u' ' + l.nativeName);
    // Codes, names and order are compared together, so adding or moving a language fails here.
    EXPECT_EQ(described, (QStringList{"en English English", "es Spanish Español", "it Italian Italiano",
                                      "pt Portuguese Português", "de German Deutsch", "tr Turkish Türkçe",
                                      "el Greek Ελληνικά"}));
}

} // namespace
