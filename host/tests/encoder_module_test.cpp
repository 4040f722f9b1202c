// The encoder conversion as a module opened on the first encode request: the program starts
// without FFmpeg in the process, answers an encode once the module is beside its app library,
// and answers a clear error when the module cannot be used.

#include "host/encoder_module.h"
#include "host/host.h"

#include "channel/method_codec.h"

#include "build_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

namespace {

using V = StandardValue;

const QString kEncoderModule = test_build_tree::qtPath(HOST_TEST_ENCODER_MODULE);
const QString kFakeApp = test_build_tree::qtPath(HOST_TEST_FAKE_APP);
const QString kFakeNoEntry = test_build_tree::qtPath(HOST_TEST_FAKE_NO_ENTRY);

bool ffmpegMapped()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libavcodec"))
                *static_cast<bool*>(out) = true;
            return 0;
        },
        &found);
    return found;
}

bool moduleLoaded(const QString& path)
{
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // drops only the reference RTLD_NOLOAD took
    return handle != nullptr;
}

QByteArray wavToM4aCall(const QString& src, const QString& dst)
{
    return encodeMethodCall(QStringLiteral("wavToM4a"),
        V(V::Map{{V::text(QStringLiteral("src")), V::text(src)}, {V::text(QStringLiteral("dst")), V::text(dst)}}));
}

// Half a second of a 440 Hz tone, 16-bit mono at 44,100 Hz.
void writeToneWav(const QString& path)
{
    constexpr quint32 rate = 44100, frames = rate / 2;
    QByteArray pcm(int(frames * 2), '\0');
    for (quint32 i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)), pcm.data() + 2 * i);
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    u32(36 + quint32(pcm.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    wav.append(pcm);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav);
}

MethodReply sendAndWait(BinaryMessenger& messenger, const QByteArray& call)
{
    QFuture<QByteArray> pending = messenger.send(AudioEncoderChannel::kChannelName, call);
    while (!pending.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return decodeEnvelope(pending.result());
}

// The only test in this binary that loads the real module: FFmpeg must not be in the process
// before it, whatever ran first.
TEST(EncoderModule, HostStartsWithoutFfmpegAndLoadsItOnTheFirstEncode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The installed layout: the app library with the module beside it.
    const QString app = dir.filePath(QStringLiteral("libapp.so"));
    const QString module = dir.filePath(EncoderModule::kFileName);
    ASSERT_TRUE(QFile::link(kFakeApp, app));
    ASSERT_TRUE(QFile::link(kEncoderModule, module));
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    writeToneWav(wav);
    const QString m4a = dir.filePath(QStringLiteral("tone.m4a"));

    Host host;
    ASSERT_EQ(host.start(app, {}), 0);
    EXPECT_FALSE(ffmpegMapped());
    EXPECT_FALSE(moduleLoaded(kEncoderModule));

    const MethodReply reply = sendAndWait(host.messenger(), wavToM4aCall(wav, m4a));
    ASSERT_EQ(reply.kind, MethodReply::Kind::Success) << reply.code.toStdString() << ": "
                                                      << reply.message.value_or(QString()).toStdString();
    EXPECT_EQ(reply.result, V::text(m4a));
    EXPECT_TRUE(moduleLoaded(kEncoderModule));
    EXPECT_TRUE(ffmpegMapped());

    QFile out(m4a);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray head = out.read(8);
    EXPECT_EQ(head.mid(4, 4), QByteArray("ftyp"));
    EXPECT_GT(out.size(), 1000);

    // A second call reuses the loaded module.
    const MethodReply again = sendAndWait(host.messenger(), wavToM4aCall(wav, dir.filePath(QStringLiteral("again.m4a"))));
    EXPECT_EQ(again.kind, MethodReply::Kind::Success);
}

TEST(EncoderModule, ModuleThatCannotBeUsedAnswersAnEncodeErrorNamingTheFileAndTheReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notElf = dir.filePath(QStringLiteral("text.so"));
    QFile text(notElf);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a shared object\n");
    text.close();

    struct Case {
        const char* name;
        QString path;
        QString reason;
    };
    const QString missing = dir.filePath(EncoderModule::kFileName);
    const Case cases[] = {
        {"missing", missing, QStringLiteral("cannot be loaded: cannot open shared object file")},
        {"not a shared object", notElf, QStringLiteral("cannot be loaded: ")},
        {"no entry point", kFakeNoEntry, QStringLiteral("has no entry point melvarra_encoder_wav_to_m4a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = AudioEncoderChannel::answer(
            wavToM4aCall(QStringLiteral("/in.wav"), QStringLiteral("/out.m4a")), EncoderModule::lazyTranscode(c.path));
        const MethodReply reply = decodeEnvelope(bytes);
        ASSERT_EQ(reply.kind, MethodReply::Kind::Error);
        EXPECT_EQ(reply.code, QStringLiteral("encode"));
        const QString message = reply.message.value_or(QString());
        EXPECT_TRUE(message.startsWith(QStringLiteral("the encoder module ") + c.path + QLatin1Char(' ')))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        // The loader's own words follow, not an empty tail, and the file is named once.
        EXPECT_FALSE(message.endsWith(QStringLiteral(": "))) << message.toStdString();
        EXPECT_EQ(message.count(c.path), 1) << message.toStdString();
    }
}

// A failed load is not remembered: the module put in place later is used by the next call.
TEST(EncoderModule, EachCallTriesTheModuleAgainAfterAFailedLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(EncoderModule::kFileName);
    EncoderModule module(path);
    QString error;
    EXPECT_FALSE(module.transcode(QStringLiteral("/in.wav"), QStringLiteral("/out.m4a"), 128, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot be loaded"))) << error.toStdString();

    ASSERT_TRUE(QFile::link(kFakeNoEntry, path));
    error.clear();
    EXPECT_FALSE(module.transcode(QStringLiteral("/in.wav"), QStringLiteral("/out.m4a"), 128, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("has no entry point"))) << error.toStdString();
}

TEST(EncoderModule, SitsBesideTheAppLibrary)
{
    EXPECT_EQ(EncoderModule::besideLibrary(QStringLiteral("/opt/melvarra/data/libapp.so")),
              QStringLiteral("/opt/melvarra/data/libmelvarra_encoder.so"));
}

} // namespace
