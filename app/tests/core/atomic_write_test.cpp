#include "core/atomic_file.h"
#include "core/write_chain.h"

#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class AtomicWrite : public TempHomeTest
{
protected:
    void TearDown() override { setAtomicWriteFault({}); }
    QString target() const { return home.path() + QStringLiteral("/store.json"); }
};

TEST_F(AtomicWrite, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    writeFileAtomicSync(target(), "old");
    QFile(target() + QStringLiteral(".tmp")).open(QIODevice::WriteOnly); // a leftover of a crash
    await(writeFileAtomic(target(), "new"));
    EXPECT_EQ(readFile(target()), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(target() + QStringLiteral(".tmp")));
}

TEST_F(AtomicWrite, AFailedRenameFallsBackToWritingTheTargetDirectly)
{
    writeFileAtomicSync(target(), "old");
    setAtomicWriteFault([](AtomicWriteStep s) { return s == AtomicWriteStep::Rename ? EXDEV : 0; });
    writeFileAtomicSync(target(), "new");
    EXPECT_EQ(readFile(target()), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(target() + QStringLiteral(".tmp")));
}

TEST_F(AtomicWrite, FailuresReportThePathAndLeaveTheTargetAlone)
{
    writeFileAtomicSync(target(), "old");
    struct Row {
        AtomicWriteStep failing;
        QByteArray expectedTarget;
    };
    for (const Row& row : {Row{AtomicWriteStep::WriteTemp, "old"}}) {
        setAtomicWriteFault([&](AtomicWriteStep s) { return s == row.failing ? ENOSPC : 0; });
        try {
            writeFileAtomicSync(target(), "new");
            FAIL() << "expected a FileWriteError";
        } catch (const FileWriteError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(target())) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLocal8Bit(strerror(ENOSPC)))) << e.what();
        }
        EXPECT_EQ(readFile(target()), row.expectedTarget);
    }
    // Both the rename and the direct write failing is an error of the direct write.
    setAtomicWriteFault([](AtomicWriteStep s) {
        return s == AtomicWriteStep::Rename ? EXDEV : s == AtomicWriteStep::WriteDirect ? EIO : 0;
    });
    EXPECT_THROW(writeFileAtomicSync(target(), "newer"), FileWriteError);
}

TEST_F(AtomicWrite, AMissingFolderIsAnErrorNamingTheFile)
{
    const QString path = home.path() + QStringLiteral("/no/such/folder/x.json");
    EXPECT_THROW(await(writeFileAtomic(path, "x")), FileWriteError);
}

// A latch that holds the worker until the test releases it.
struct Latch {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;
    void wait()
    {
        std::unique_lock l(m);
        entered = true;
        cv.notify_all();
        cv.wait(l, [&] { return open; });
    }
    void waitEntered()
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return entered; });
    }
    void release()
    {
        std::lock_guard l(m);
        open = true;
        cv.notify_all();
    }
};

TEST_F(AtomicWrite, AChainWritesInCallOrderAndSkipsOvertakenStates)
{
    WriteChain chain;
    Latch latch;
    int produced = 0;
    bool first = true;
    chain.setBeforeProduceForTest([&] {
        if (std::exchange(first, false))
            latch.wait();
    });
    auto job = [&](QByteArray bytes) {
        return [&produced, bytes]() {
            ++produced;
            return bytes;
        };
    };

    auto w1 = chain.write(target(), job("one"));
    latch.waitEntered(); // #1 is running and held
    auto w2 = chain.write(target(), job("two"));
    auto w3 = chain.write(target(), job("three")); // overtakes #2 before it started
    latch.release();
    await(std::move(w1));
    await(std::move(w2));
    await(std::move(w3));
    await(chain.idle());

    EXPECT_EQ(readFile(target()), QByteArray("three"));
    EXPECT_EQ(produced, 2); // "two" was never written
}

TEST_F(AtomicWrite, ACallerOfAnOvertakenWriteFailsWithTheWriteThatReplacedIt)
{
    WriteChain chain;
    Latch latch;
    bool first = true;
    chain.setBeforeProduceForTest([&] {
        if (std::exchange(first, false))
            latch.wait();
    });
    auto w1 = chain.write(target(), [] { return QByteArray("ok"); });
    latch.waitEntered();
    auto w2 = chain.write(target(), [] { return QByteArray("a"); });
    auto w3 = chain.write(home.path() + QStringLiteral("/missing/x"), [] { return QByteArray("b"); });
    latch.release();
    EXPECT_NO_THROW(await(std::move(w1)));
    EXPECT_THROW(await(std::move(w2)), FileWriteError);
    EXPECT_THROW(await(std::move(w3)), FileWriteError);
}

} // namespace
