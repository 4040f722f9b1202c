// The encoder channel end to end: standard-codec bytes made on the app's side cross the C view
// of the host's messenger, the host's channel converts with FFmpeg (the encoder module, loaded on
// the first call) on its worker, and ffprobe reads what it wrote. Fixtures are made by sox in the
// run.

#include "channel/local_messenger.h"
#include "channel/messenger_abi_bridge.h"
#include "channel/method_codec.h"
#include "core/app_log.h"
#include "host/audio_encoder_channel.h"
#include "host/encoder_module.h"
#include "services/audio_encoder_client.h"
#include "support/await.h"
#include "support/temp_home.h"

#include "build_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using V = StandardValue;

// A program that does not start, runs past two minutes, crashes or exits with a non-zero code is
// recorded as a test failure. The function still returns whatever reached stdout, so the caller
// goes on with that text, possibly empty.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << " failed: "
                      << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What ffprobe reports of a file's first audio stream.
struct Probe {
    QString codec;
    int rate = 0;
    int channels = 0;
    double bitRate = 0;
    double duration = 0;
};

// The codec, rate, channels and bit rate come from the stream, the duration from the container. A
// field that ffprobe leaves out becomes an empty text or 0, which then fails the caller's
// comparison.
Probe probe(const QString& path)
{
    const QString out = run(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "a:0", "-show_entries",
         "stream=codec_name,sample_rate,channels,bit_rate:format=duration", "-of", "default=noprint_wrappers=1", path});
    std::map<QString, QString> fields;
    // Each line is key=value: "sample_rate=44100" is stored as 44100 under sample_rate. Everything
    // after the first equals sign belongs to the value.
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        fields[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1);
    return {fields["codec_name"], fields["sample_rate"].toInt(), fields["channels"].toInt(),
            fields["bit_rate"].toDouble(), fields["duration"].toDouble()};
}

// Runs this thread's event loop while waiting, because the channel's answers arrive as posted
// events. Blocking on the future directly would keep them from being delivered.
QByteArray waitFor(QFuture<QByteArray> future)
{
    QFutureWatcher<QByteArray> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // Set after the connection, so the finished signal cannot be missed. If the future finishes
    // just after the check below, the watcher's event still ends the loop.
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

class EncoderChannelEndToEnd : public TempHomeTest
{
protected:
    // Makes the input files once for the whole suite. The tests only read them, and what they
    // write goes to each test's own home folder, except for the link to the full device.
    static void SetUpTestSuite()
    {
        // Comes first because fixture() builds its paths from this folder.
        s_fixtures = std::make_unique<QTemporaryDir>();
        // The format options stand before the file name because they describe the output, while -n
        // replaces the input. The first call becomes: sox -n -r 44100 -c 2 -b 16 stereo44.wav
        // synth 10 pinknoise vol 0.5.
        const auto make = [](const char* name, QStringList format, const char* seconds, QStringList synth) {
            run(QStringLiteral("sox"), QStringList{"-n"} + format + QStringList{fixture(name), "synth", seconds} + synth);
        };
        // The bit rate checks use these two files. They hold noise because an encoder may need far
        // fewer bits than asked for on a plain tone, which would miss the 5 % tolerance.
        make("stereo44.wav", {"-r", "44100", "-c", "2", "-b", "16"}, "10", {"pinknoise", "vol", "0.5"});
        make("mono48.wav", {"-r", "48000", "-c", "1", "-b", "16"}, "10", {"pinknoise", "vol", "0.5"});
        // This file and the next two each differ from an accepted input in one property: the
        // sample rate, the channel count, the sample width.
        make("rate22050.wav", {"-r", "22050", "-c", "1", "-b", "16"}, "1", {"sine", "440"});
        make("three.wav", {"-r", "44100", "-c", "3", "-b", "16"}, "1", {"sine", "440"});
        make("bits24.wav", {"-r", "44100", "-c", "2", "-b", "24"}, "1", {"sine", "440"});
        // Left a 440 Hz tone, right silent: a swapped or scrambled channel shows.
        make("left440.wav", {"-r", "44100", "-c", "2", "-b", "16"}, "3", {"sine", "440", "vol", "0.5", "remix", "1", "0"});
        // Rate and channel count are acceptable here, so only the sample format can be the reason
        // for the refusal.
        make("float.wav", {"-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32"}, "1", {"sine", "440"});
        // Every write fails with ENOSPC.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), fixture("full.m4a")));
        QFile notWav(fixture("notwav.wav"));
        ASSERT_TRUE(notWav.open(QIODevice::WriteOnly));
        notWav.write("these are not the bytes of a WAV file\n");
    }
    static void TearDownTestSuite() { s_fixtures.reset(); }
    // Usable only between the suite's set-up and tear-down, while s_fixtures holds the folder.
    static QString fixture(const char* name) { return s_fixtures->filePath(QLatin1String(name)); }

    void SetUp() override
    {
        // Clears the log state left by an earlier test before pointing the log at this test's own
        // folder, so exportLines sees only this test's lines.
        AppLog::resetForTest();
        AppLog::init(home.dataDir());
        // The two ends, as the program wires them: the app only holds the C view.
        m_channel = std::make_unique<AudioEncoderChannel>(
            m_hostMessenger, EncoderModule::lazyTranscode(test_build_tree::qtPath(HOST_TEST_ENCODER_MODULE)));
        // Calls from m_app reach the channel through this view, so they cross the same C boundary
        // as in the program.
        m_abi = exportMessenger(m_hostMessenger);
        m_app = std::make_shared<AbiMessenger>(m_abi);
    }
    void TearDown() override
    {
        m_channel.reset();
        AppLog::resetForTest();
    }

    QString out(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // One full round trip: the call is encoded, sent from the app's end, and the answer's envelope
    // is decoded. It returns only once the host has answered.
    MethodReply callHost(const QString& method, const V& arguments)
    {
        return decodeEnvelope(waitFor(m_app->send(AudioEncoderChannel::kChannelName, encodeMethodCall(method, arguments))));
    }

    // Returns the messages logged under the export tag, without what stands before them. The 9 is
    // the length of "[export] " with its space, so a line ending in "[export] M4A encode produced
    // no usable file" gives just that sentence.
    QStringList exportLines()
    {
        QStringList lines;
        for (const QString& line : await(AppLog::tail(1 << 20)).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String(" [export] ")))
                lines.append(line.mid(line.indexOf(QLatin1String("[export] ")) + 9));
        return lines;
    }

    static inline std::unique_ptr<QTemporaryDir> s_fixtures;
    // Declared before the channel that is built on it, so it is destroyed after it.
    LocalMessenger m_hostMessenger;
    std::unique_ptr<AudioEncoderChannel> m_channel;
    MelvarraMessenger m_abi{};
    std::shared_ptr<AbiMessenger> m_app;
};

// Keeps the entries in the order given. The keys are read as Latin-1, which is enough for the
// ASCII argument names used here.
V map(std::initializer_list<std::pair<const char*, V>> entries)
{
    V::Map m;
    for (const auto& [key, value] : entries)
        m.emplace_back(V::text(QLatin1String(key)), value);
    return V(m);
}

TEST_F(EncoderChannelEndToEnd, CallsAnswersAndFiles)
{
    struct Output {
        int rate;
        int channels;
        double bitRate; // expected within ±5 %
        double duration;
    };
    struct Case {
        const char* name;
        QString method;
        V arguments;
        MethodReply::Kind kind;
        QString code;
        QString messagePrefix;
        // Set only for the calls that must succeed; its presence makes the loop probe the written
        // file.
        std::optional<Output> output;
    };
    const auto wav = [](const char* name) { return V::text(fixture(name)); };
    const QString unsupported = QStringLiteral("unsupported sample rate/channel count for AAC");
    const QString wavToM4a = QStringLiteral("wavToM4a");
    // The hr digits are a negative errno shown as an unsigned 32-bit number: 0xfffffffe is -2 (no
    // such file), 0xffffffea is -22 (invalid argument) and 0xffffffe4 is -28 (no space left).
    // Where the exact code is left open, the expected text stops after "0x".
    const std::vector<Case> cases = {
        {"44.1 kHz stereo at 192", wavToM4a,
         map({{"src", wav("stereo44.wav")}, {"dst", V::text(out("a.m4a"))}, {"bitrate", V(192)}}),
         MethodReply::Kind::Success, {}, {}, Output{44100, 2, 192000, 10.0}},
        {"48 kHz mono at 96", wavToM4a,
         map({{"src", wav("mono48.wav")}, {"dst", V::text(out("b.m4a"))}, {"bitrate", V(96)}}),
         MethodReply::Kind::Success, {}, {}, Output{48000, 1, 96000, 10.0}},
        {"bitrate sent as text: 128", wavToM4a,
         map({{"src", wav("stereo44.wav")}, {"dst", V::text(out("c.m4a"))}, {"bitrate", V::text(QStringLiteral("192"))}}),
         MethodReply::Kind::Success, {}, {}, Output{44100, 2, 128000, 10.0}},
        {"non-ASCII destination", wavToM4a,
         map({{"src", wav("mono48.wav")}, {"dst", V::text(out(QStringLiteral("Démo ü.m4a")))}, {"bitrate", V(128)}}),
         MethodReply::Kind::Success, {}, {}, Output{48000, 1, 128000, 10.0}},
        {"22,050 Hz", wavToM4a, map({{"src", wav("rate22050.wav")}, {"dst", V::text(out("d.m4a"))}}),
         MethodReply::Kind::Error, "encode", unsupported, std::nullopt},
        {"3 channels", wavToM4a, map({{"src", wav("three.wav")}, {"dst", V::text(out("e.m4a"))}}),
         MethodReply::Kind::Error, "encode", unsupported, std::nullopt},
        {"24-bit", wavToM4a, map({{"src", wav("bits24.wav")}, {"dst", V::text(out("f.m4a"))}}),
         MethodReply::Kind::Error, "encode", "configure AAC stream failed (hr=0xffffffea)", std::nullopt},
        {"float", wavToM4a, map({{"src", wav("float.wav")}, {"dst", V::text(out("g.m4a"))}}),
         MethodReply::Kind::Error, "encode", "configure AAC stream failed (hr=0xffffffea)", std::nullopt},
        {"missing source", wavToM4a, map({{"src", V::text(out("gone.wav"))}, {"dst", V::text(out("h.m4a"))}}),
         MethodReply::Kind::Error, "encode", "open source failed (hr=0xfffffffe)", std::nullopt},
        {"source that is not audio", wavToM4a, map({{"src", wav("notwav.wav")}, {"dst", V::text(out("i.m4a"))}}),
         MethodReply::Kind::Error, "encode", "open source failed (hr=0x", std::nullopt},
        {"destination folder missing", wavToM4a,
         map({{"src", wav("stereo44.wav")}, {"dst", V::text(out("no/such/folder/j.m4a"))}}),
         MethodReply::Kind::Error, "encode", "create sink failed (hr=0xfffffffe)", std::nullopt},
        {"destination without a known container", wavToM4a,
         map({{"src", wav("stereo44.wav")}, {"dst", V::text(out("k.nothing"))}}),
         MethodReply::Kind::Error, "encode", "create sink failed (hr=0x", std::nullopt},
        {"destination on a full device", wavToM4a,
         map({{"src", wav("stereo44.wav")}, {"dst", V::text(fixture("full.m4a"))}}),
         MethodReply::Kind::Error, "encode", "configure AAC stream failed (hr=0xffffffe4)", std::nullopt},
        {"no dst", wavToM4a, map({{"src", wav("stereo44.wav")}}), MethodReply::Kind::Error, "args",
         "src and dst paths are required", std::nullopt},
        {"method foo", QStringLiteral("foo"), map({{"src", wav("stereo44.wav")}, {"dst", V::text(out("l.m4a"))}}),
         MethodReply::Kind::NotImplemented, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MethodReply reply = callHost(c.method, c.arguments);
        // Fatal, since the checks below only make sense for the expected kind. A mismatch
        // therefore ends the whole table, with the reply's own code and message in the output.
        ASSERT_EQ(reply.kind, c.kind) << reply.code.toStdString() << " " << reply.message.value_or("").toStdString();
        if (c.kind == MethodReply::Kind::Error) {
            EXPECT_EQ(reply.code, c.code);
            ASSERT_TRUE(reply.message);
            EXPECT_TRUE(reply.message->startsWith(c.messagePrefix)) << reply.message->toStdString();
            // A prefix ending in "0x" must be followed by more text, and any other must be the
            // entire message. So "open source failed (hr=0x" accepts any code, while "src and dst
            // paths are required" allows nothing after it.
            EXPECT_EQ(reply.message->size() == c.messagePrefix.size(), !c.messagePrefix.endsWith(QLatin1String("0x")))
                << "a complete text is matched whole";
        }
        if (!c.output)
            continue;
        // Dereferenced without a check because each case with an expected output also passes dst
        // as a text.
        const V& dst = *c.arguments.find(QStringLiteral("dst"));
        EXPECT_EQ(reply.result, dst) << "the dst text exactly as sent";
        const Probe p = probe(*dst.toText());
        EXPECT_EQ(p.codec, QStringLiteral("aac"));
        EXPECT_EQ(p.rate, c.output->rate);
        EXPECT_EQ(p.channels, c.output->channels);
        // At 192000 the tolerance is 9600, so 182400 to 201600 passes.
        EXPECT_NEAR(p.bitRate, c.output->bitRate, c.output->bitRate * 0.05);
        // AAC works in frames of 1024 samples, about 23 ms at 44.1 kHz, so the length may be off
        // by a frame or two of padding.
        EXPECT_NEAR(p.duration, c.output->duration, 0.05);
    }
    // A refused source leaves no file; the source is untouched.
    EXPECT_FALSE(QFileInfo::exists(out("d.m4a")));
    EXPECT_TRUE(QFileInfo::exists(fixture("rate22050.wav")));
}

TEST_F(EncoderChannelEndToEnd, ClientGetsThePathOfAPlayableFile)
{
    // The accented name shows that the path survives the client, the C view and the conversion
    // unchanged.
    const QString dst = out(QStringLiteral("take é.m4a"));
    const std::optional<QString> result = await(encodeWavToM4a(m_app, fixture("stereo44.wav"), dst, 192));
    EXPECT_EQ(result, dst);
    const Probe p = probe(dst);
    EXPECT_EQ(p.codec, QStringLiteral("aac"));
    EXPECT_EQ(p.rate, 44100);
    EXPECT_EQ(p.channels, 2);
    EXPECT_NEAR(p.bitRate, 192000, 192000 * 0.05);
    // A successful conversion must not leave a fallback message in the log.
    EXPECT_TRUE(exportLines().isEmpty());
}

TEST_F(EncoderChannelEndToEnd, ClientFallsBackToTheWavOnTheHostsError)
{
    // The host refuses 22,050 Hz. The client turns that error into an empty result and logs the
    // error code and message joined by a colon.
    const std::optional<QString> result =
        await(encodeWavToM4a(m_app, fixture("rate22050.wav"), out(QStringLiteral("x.m4a")), 128));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(exportLines(), QStringList{QStringLiteral(
                                 "M4A encode failed, falling back to WAV: encode: unsupported sample rate/channel count for AAC")});
}

// One channel's figures from sox's stat of a decoded file.
struct ChannelStat {
    double rms = 0;
    double frequency = 0;
};

// Measures one channel, counted from 1 as sox's remix does, so 1 is left and 2 is right. Without a
// report from sox both figures stay 0.
ChannelStat channelStat(const QString& wav, int channel)
{
    // Does not go through run(), which hands back stdout only.
    QProcess process;
    process.start(QStringLiteral("sox"), {wav, "-n", "remix", QString::number(channel), "stat"});
    process.waitForFinished(60000);
    ChannelStat out;
    // stat reports on stderr.
    for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'))) {
        // The labels compared below contain runs of spaces and must match sox's padding exactly;
        // the figure is what follows the colon.
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (line.startsWith(QLatin1String("RMS     amplitude")))
            out.rms = value.toDouble();
        else if (line.startsWith(QLatin1String("Rough   frequency")))
            out.frequency = value.toDouble();
    }
    return out;
}

// What comes out decodes to what went in: the tone on the left, silence on the right, the length.
TEST_F(EncoderChannelEndToEnd, ConversionKeepsTheSignal)
{
    const QString dst = out(QStringLiteral("lr.m4a"));
    const MethodReply reply = callHost(QStringLiteral("wavToM4a"),
        map({{"src", V::text(fixture("left440.wav"))}, {"dst", V::text(dst)}, {"bitrate", V(160)}}));
    ASSERT_EQ(reply.kind, MethodReply::Kind::Success);
    const QString decoded = out(QStringLiteral("lr_decoded.wav"));
    // Decoded back to 16-bit PCM so that sox can measure the samples.
    run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", dst, "-c:a", "pcm_s16le", decoded});
    const ChannelStat left = channelStat(decoded, 1);
    const ChannelStat right = channelStat(decoded, 2);
    // A sine with a peak of 0.5 has an RMS of 0.5 / √2 = 0.3536.
    EXPECT_NEAR(left.rms, 0.3536, 0.3536 * 0.05);
    EXPECT_NEAR(left.frequency, 440, 5);
    // Not compared with exact zero, because a lossy codec may leave a little noise in a silent
    // channel.
    EXPECT_LT(right.rms, 0.01);
    EXPECT_NEAR(run(QStringLiteral("soxi"), {"-D", decoded}).toDouble(), 3.0, 0.03);
}

// A host whose conversion leaves a 1,000-byte file: the client does not take it.
TEST_F(EncoderChannelEndToEnd, ClientRefusesATooSmallFile)
{
    // The old channel goes before the new one is made. A plain assignment would build the new one
    // first, and the old one's destruction could then clear the handler registered under the same
    // name.
    m_channel.reset();
    m_channel = std::make_unique<AudioEncoderChannel>(m_hostMessenger, [](const QString&, const QString& dst, int, QString*) {
        QFile file(dst);
        // Reports success once all 1,000 bytes are written, so the refusal can only come from the
        // client's own look at the file.
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(1000, '\0')) == 1000;
    });
    const QString dst = out(QStringLiteral("small.m4a"));
    EXPECT_EQ(await(encodeWavToM4a(m_app, fixture("stereo44.wav"), dst, 128)), std::nullopt);
    // The client leaves the refused file where it is.
    EXPECT_EQ(QFileInfo(dst).size(), 1000);
    EXPECT_EQ(exportLines(), QStringList{QStringLiteral("M4A encode produced no usable file")});
}

} // namespace
