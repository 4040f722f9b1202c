// The take aligner against a fake library whose ta_ answers each test scripts: availability, the
// conversion of the analysis answer, and the ".bleedbak" safety net of the clean.

#include "features/practice/engine/take_aligner.h"

#include "support/await.h"
#include "take_binding_test_support.h"

#include "build_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace take_binding_test;

namespace {

// Every test gets a fresh take file in its own temporary folder, scripts the ta_ answers, awaits
// the aligner's result and then looks at both the answer and the files on disk. The availability
// answer is remembered for the whole process, so it is reset before and after each test; otherwise
// one test's library would decide the outcome of another. The clean tests let the fake overwrite
// the take, which makes a missing restore show up as changed bytes.
class TakeAlignerTest : public FakeTakeLibraryTest
{
protected:
    void SetUp() override
    {
        FakeTakeLibraryTest::SetUp();
        TakeAligner::resetAvailabilityForTest();
        ASSERT_TRUE(m_dir.isValid());
        m_take = m_dir.filePath(QStringLiteral("take.wav"));
        writeFile(m_take, QByteArray("RIFF original take bytes"));
    }

    void TearDown() override
    {
        TakeAligner::resetAvailabilityForTest();
        FakeTakeLibraryTest::TearDown();
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed when the function returns, so the bytes are on disk before the
        // aligner opens the path.
        file.write(bytes);
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so comparing with known content fails in
        // that case too.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString backup() const { return m_take + QStringLiteral(".bleedbak"); }

    QTemporaryDir m_dir;
    QString m_take;
};

TEST_F(TakeAlignerTest, AvailabilityIsAskedOncePerProcess)
{
    m_script->taVersion = 2;
    EXPECT_FALSE(TakeAligner::isAvailable());
    m_script->taVersion = 1;
    EXPECT_FALSE(TakeAligner::isAvailable()) << "the memo stands";
    TakeAligner::resetAvailabilityForTest();
    EXPECT_TRUE(TakeAligner::isAvailable());
    // A positive answer is remembered as well: pointing the path at a missing library changes
    // nothing until the memo is reset.
    native_library::setPathOverride(test_build_tree::qtPath(FAKE_TAKE_PATH ".absent"));
    EXPECT_TRUE(TakeAligner::isAvailable());
    TakeAligner::resetAvailabilityForTest();
    EXPECT_FALSE(TakeAligner::isAvailable());
}

TEST_F(TakeAlignerTest, AnalysisAnswerConversion)
{
    struct Case {
        const char* name;
        int rc;
        TaResult result;
        TakeAnalysis expected;
    };
    // The lag in milliseconds is lagFrames * 1000 / rate: 4410 at 44100 gives 100, and -480 at
    // 48000 gives -10, so the sign is kept. With a nonzero answer the filled-in result is ignored
    // and a default analysis comes back.
    const Case cases[] = {
        {"100 ms at 44100", 0, TaResult{12.5, 0, 4410, 44100, 1}, TakeAnalysis{12.5, 4410, 100.0, true, 44100}},
        {"rate 0 counts as 44100", 0, TaResult{9.0, 0, 441, 0, 1}, TakeAnalysis{9.0, 441, 10.0, true, 44100}},
        {"48000 and not ok", 0, TaResult{3.0, 0, -480, 48000, 0}, TakeAnalysis{3.0, -480, -10.0, false, 48000}},
        {"nonzero answer", -14, TaResult{12.5, 0, 4410, 44100, 1}, TakeAnalysis{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_script->analyzeResult = c.rc;
        m_script->result = c.result;
        const TakeAnalysis answer =
            await(TakeAligner::analyze(QStringLiteral("/ref ü.wav"), m_take, -100, 400, 250));
        EXPECT_EQ(answer, c.expected);
    }
    // The path must reach the library as UTF-8, which the ü checks.
    EXPECT_EQ(m_script->lastReference, "/ref ü.wav");
    EXPECT_EQ(m_script->lastTake, m_take.toStdString());
    // analyze() takes the skip last, ta_analyze takes it before the lags; three different values
    // reveal a swap.
    EXPECT_EQ(m_script->lastSkipMs, 250);
    EXPECT_EQ(m_script->lastMinLagMs, -100);
    EXPECT_EQ(m_script->lastMaxLagMs, 400);

    // A library that cannot be loaded yields a default analysis through the same awaited result,
    // not an exception.
    native_library::setPathOverride(test_build_tree::qtPath(FAKE_TAKE_PATH ".absent"));
    EXPECT_EQ(await(TakeAligner::analyze(QStringLiteral("/ref.wav"), m_take, 0, 400)), TakeAnalysis{});
}

TEST_F(TakeAlignerTest, CleanKeepsTheTakeUnlessTheCleanStands)
{
    struct Case {
        const char* name;
        int rc;
        int ok;
        QByteArray expectedTake;
        TakeCleaning expected;
    };
    const QByteArray original = readFile(m_take);
    // The fake writes "cleaned" in all three cases, so the last two pass just when the old bytes
    // are put back. An answer of 0 with ok false still reports its 24.5, while a refusal reports
    // nothing.
    const Case cases[] = {
        {"stands", 0, 1, QByteArray("cleaned"), TakeCleaning{24.5, true}},
        {"ok false", 0, 0, original, TakeCleaning{24.5, false}},
        {"refused", -14, 1, original, TakeCleaning{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves the cleaned bytes behind, so the take is renewed each time.
        writeFile(m_take, original);
        m_script->cleanResult = c.rc;
        m_script->result = TaResult{0, 24.5, 1000, 44100, c.ok};
        m_script->cleanWrites = std::string("cleaned");
        const TakeCleaning answer = await(TakeAligner::clean(QStringLiteral("/ref.wav"), m_take, 120, 4410));
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(readFile(m_take), c.expectedTake);
        // The backup must be gone after every outcome, not just after a clean that stands.
        EXPECT_FALSE(QFile::exists(backup()));
        EXPECT_EQ(m_script->lastLagFrames, 4410);
        EXPECT_EQ(m_script->lastSkipMs, 120);
    }
}

TEST_F(TakeAlignerTest, BackupThatCannotBeMadeCancelsTheClean)
{
    const QByteArray original = readFile(m_take);
    ASSERT_TRUE(QDir().mkdir(backup())); // a folder in the way cannot be unlinked or replaced
    m_script->cleanWrites = std::string("cleaned");
    m_script->result = TaResult{0, 24.5, 1000, 44100, 1};
    EXPECT_EQ(await(TakeAligner::clean(QStringLiteral("/ref.wav"), m_take, 0, 0)), TakeCleaning{});
    EXPECT_EQ(readFile(m_take), original);
    // The unchanged take alone could also come from a restore; this shows that the library was
    // never asked to clean.
    EXPECT_TRUE(std::find(m_script->calls.begin(), m_script->calls.end(), "ta_clean") == m_script->calls.end());
}

TEST_F(TakeAlignerTest, PlantedLinkAtTheBackupIsNotFollowed)
{
    const QString victim = m_dir.filePath(QStringLiteral("victim"));
    writeFile(victim, QByteArray("keep me"));
    // The link sits exactly where the backup goes. Writing through it would replace the victim's
    // content with the take's bytes.
    ASSERT_TRUE(QFile::link(victim, backup()));
    m_script->cleanWrites = std::string("cleaned");
    // With ok 0 the take must also be restored, so both making the backup and reading it back are
    // covered.
    m_script->result = TaResult{0, 10.0, 0, 44100, 0};
    EXPECT_EQ(await(TakeAligner::clean(QStringLiteral("/ref.wav"), m_take, 0, 0)), (TakeCleaning{10.0, false}));
    EXPECT_EQ(readFile(victim), QByteArray("keep me"));
    EXPECT_EQ(readFile(m_take), QByteArray("RIFF original take bytes"));
    // exists() follows links and the victim is still there, so false means that the link itself is
    // gone.
    EXPECT_FALSE(QFileInfo::exists(backup()));
}

} // namespace
