/*
 * Drives encodeWavToM4a from both ends of its method channel: what it makes of the answers a host
 * can give, and what it sends. A handler on a LocalMessenger plays the host, so no encoder runs
 * and a result file exists only if the handler writes one. The tests await the call, then look at
 * the returned path, the arguments that arrived or the lines tagged [export] in the log. That log
 * is started afresh in a temporary home for each test.
 */
#include "services/audio_encoder_client.h"

#include "channel/local_messenger.h"
#include "channel/method_codec.h"
#include "core/app_log.h"
#include "services/host_messenger.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

using V = StandardValue;

const QString kChannel = QStringLiteral("melvarra/audio_encoder");

class EncodeWavToM4a : public TempHomeTest
{
protected:
    void SetUp() override
    {
        AppLog::resetForTest();
        AppLog::init(home.dataDir());
    }
    void TearDown() override
    {
        // The last test installs a messenger for the whole process; clearing it keeps later tests
        // from reaching it.
        setHostMessenger(nullptr);
        AppLog::resetForTest();
    }

    // The QFile is local, so its destructor flushes and closes it before the caller can look at
    // the size.
    QString file(const QString& name, int size)
    {
        const QString path = home.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'a'));
        return path;
    }

    // Answers the text after the tag; the 9 characters skipped are the tag's 8 and the blank
    // behind it.
    QStringList exportLines()
    {
        QStringList lines;
        for (const QString& line : await(AppLog::tail(1 << 20)).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String(" [export] ")))
                lines.append(line.mid(line.indexOf(QLatin1String("[export] ")) + 9));
        return lines;
    }
};

// The host's answer as a fake handler gives it, and what the client makes of it.
TEST_F(EncodeWavToM4a, AcceptsOnlyAPlausibleFile)
{
    struct Case {
        const char* name;
        std::function<QByteArray(const QString& dst)> answer;
        bool answersPath;
        std::optional<QString> logLine;
    };
    // The inner lambda copies value, because the parameter it came from is gone by the time the
    // host is called.
    const auto success = [](const V& value) { return [value](const QString&) { return encodeSuccessEnvelope(value); }; };
    // Writes the file only when the call arrives. file() puts the home folder in front, so it gets
    // just the part of dst after the last slash.
    const auto dstWith = [this](int bytes) {
        return [this, bytes](const QString& dst) {
            file(dst.section(QLatin1Char('/'), -1), bytes);
            return encodeSuccessEnvelope(V::text(dst));
        };
    };
    const QString noFile = QStringLiteral("M4A encode produced no usable file");
    // 1,024 and 1,023 bytes pin the smallest accepted size from both sides. A null answer gives no
    // path either, but is the one failure here that logs nothing.
    const std::vector<Case> cases = {
        {"a 2,000-byte file", dstWith(2000), true, std::nullopt},
        {"a 1,024-byte file", dstWith(1024), true, std::nullopt},
        {"a 1,023-byte file", dstWith(1023), false, noFile},
        {"a 1,000-byte file", dstWith(1000), false, noFile},
        {"a path whose file is missing", success(V::text(QStringLiteral("/nowhere/x.m4a"))), false, noFile},
        {"a null answer", success(V()), false, std::nullopt},
        {"an error answer",
         [](const QString&) {
             return encodeErrorEnvelope(QStringLiteral("encode"), QStringLiteral("open source failed (hr=0xfffffffe)"));
         },
         false, QStringLiteral("M4A encode failed, falling back to WAV: encode: open source failed (hr=0xfffffffe)")},
        {"not implemented", [](const QString&) { return notImplementedEnvelope(); }, false,
         QStringLiteral("M4A encode failed, falling back to WAV: notImplemented: no implementation found for "
                        "method wavToM4a on channel melvarra/audio_encoder")},
        {"an answer that is not a path", success(V(42)), false,
         QStringLiteral("M4A encode failed, falling back to WAV: the host answered something other than a path")},
        {"bytes that do not decode", [](const QString&) { return QByteArray("\x00\x07\x09", 3); }, false,
         QStringLiteral("M4A encode failed, falling back to WAV: codec: message corrupted: truncated")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index gives each case its own target, out_0.m4a to out_9.m4a, so a file written for
        // one case can't satisfy a later one.
        const QString dst = home.path() + QStringLiteral("/out_") + QString::number(&c - cases.data()) + QStringLiteral(".m4a");
        auto messenger = std::make_shared<LocalMessenger>();
        messenger->setHandler(kChannel, [&c, dst](const QByteArray&, BinaryMessenger::Reply reply) { reply(c.answer(dst)); });
        // The log grows over the whole loop; the count taken here lets mid() pick out what this
        // case added.
        const QStringList before = exportLines();

        const std::optional<QString> result = await(encodeWavToM4a(messenger, QStringLiteral("/in.wav"), dst, 192));

        EXPECT_EQ(result, c.answersPath ? std::optional<QString>(dst) : std::nullopt);
        const QStringList added = exportLines().mid(before.size());
        EXPECT_EQ(added, c.logLine ? QStringList{*c.logLine} : QStringList{});
    }
}

TEST_F(EncodeWavToM4a, SendsTheThreeArgumentsAsTheHostReadsThem)
{
    auto messenger = std::make_shared<LocalMessenger>();
    // Stays empty if the handler never runs, and the ASSERT below then ends the test before seen
    // is dereferenced.
    std::optional<MethodCall> seen;
    messenger->setHandler(kChannel, [&seen](const QByteArray& message, BinaryMessenger::Reply reply) {
        seen = decodeMethodCall(message);
        reply(encodeSuccessEnvelope(V()));
    });
    await(encodeWavToM4a(messenger, QStringLiteral("/a/Démo.wav"), QStringLiteral("/a/Démo.m4a"), 192));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, QStringLiteral("wavToM4a"));
    const V expected(V::Map{
        {V::text(QStringLiteral("src")), V::text(QStringLiteral("/a/Démo.wav"))},
        {V::text(QStringLiteral("dst")), V::text(QStringLiteral("/a/Démo.m4a"))},
        {V::text(QStringLiteral("bitrate")), V(192)},
    });
    EXPECT_EQ(seen->arguments, expected);
}

// Without the host's messenger (or with no handler on it) the call fails like a missing handler.
TEST_F(EncodeWavToM4a, NoHandlerIsAFailedEncode)
{
    const QString failed = QStringLiteral("M4A encode failed, falling back to WAV: notImplemented: no implementation "
                                          "found for method wavToM4a on channel melvarra/audio_encoder");
    // The overload without a messenger falls back on the process-wide one. At first none is set,
    // then one without a handler, and both must end in the same log line.
    EXPECT_EQ(await(encodeWavToM4a(QStringLiteral("/in.wav"), QStringLiteral("/out.m4a"), 128)), std::nullopt);
    setHostMessenger(std::make_shared<LocalMessenger>());
    EXPECT_EQ(await(encodeWavToM4a(QStringLiteral("/in.wav"), QStringLiteral("/out.m4a"), 128)), std::nullopt);
    EXPECT_EQ(exportLines(), (QStringList{failed, failed}));
}

} // namespace
