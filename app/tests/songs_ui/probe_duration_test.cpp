/*
 * Checks the measured length of recordings against files of known length, and the answer 0 for
 * damaged or missing ones. Files are first placed in the recordings folder, because the probe is
 * given a bare name and the storage to find it in. Each probe then runs as a coroutine while the
 * test alternates between waiting for workers and moving the manual clock.
 */
#include "songs_fixture.h"

#include "features/notes/screens/probe_duration.h"
#include "support/await.h"

#include <QFile>
#include <QProcess>

namespace {

class ProbeDurationTest : public SongsTest
{
protected:
    // A file made by ffmpeg from a sine of seconds, in the recordings folder.
    QString encoded(const QString& name, double seconds)
    {
        const QString path = await(scope.audio->folder()) + QLatin1Char('/') + name;
        const int rc = QProcess::execute(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), path});
        EXPECT_EQ(rc, 0);
        return name;
    }

    // Drives the probe: its pauses run on the manual clock, its file work on workers.
    qint64 probe(const QString& name)
    {
        std::optional<qint64> answer;
        // Arguments, not captures: the coroutine outlives the lambda object.
        auto task = [](std::optional<qint64>* out, AudioStorage* storage, QString file) -> QCoro::Task<> {
            *out = co_await probeDurationMs(*storage, file);
        }(&answer, scope.audio.get(), name);
        // Both kinds of waiting are needed, as neither alone would finish the probe. The clock
        // moves at most 200 × 120 ms, or 24 seconds.
        for (int i = 0; i < 200 && !answer; ++i) {
            waitUntil([&] { return answer.has_value(); }, 50);
            clock.advance(120);
        }
        EXPECT_TRUE(answer) << "the probe finished";
        // No case accepts -1, so a probe that never answers cannot pass for one that answered 0.
        return answer.value_or(-1);
    }
};

} // namespace

TEST_F(ProbeDurationTest, AnswersTheLengthOfReadableFilesAndZeroOtherwise)
{
    struct Case {
        QString name;
        qint64 expected;
        // Zero demands the exact value. The m4a gets more room than the wav, 100 ms against 20.
        qint64 tolerance;
    };
    const QString m4a = encoded(QStringLiteral("take.m4a"), 2.0);
    const QString wav = encoded(QStringLiteral("take.wav"), 1.5);
    QFile junk(await(scope.audio->folder()) + QStringLiteral("/x.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, '\x5a'));
    // Closing writes out the buffered bytes before the probe reads the file.
    junk.close();
    for (const Case& c : {Case{m4a, 2000, 100}, Case{wav, 1500, 20}, Case{QStringLiteral("x.mp3"), 0, 0},
             Case{QStringLiteral("missing.wav"), 0, 0}}) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_NEAR(probe(c.name), c.expected, c.tolerance);
    }
}
