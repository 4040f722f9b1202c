/*
 * Checks the demo export from the sheet's texts to the bytes of the saved file. ExportTest queues
 * an answer for the save dialog, clicks through the sheet and waits until the studio is no longer
 * exporting; the jobs given to the mixdown are kept in exportJobs. reference() runs the same job
 * again through the offline mixdown, so lossless exports can be compared byte for byte. The M4A
 * can't be compared that way, so it is decoded with ffmpeg and matched by correlation and level.
 * Refusals, layers without a file and a failing mixdown are covered too.
 */
#include "studio_host.h"

#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "features/practice/jobs/effect_settings_of.h"
#include "features/practice/jobs/mix_jobs.h"
#include "features/practice/screens/studio/studio_export.h"
#include "channel/local_messenger.h"
#include "host/audio_encoder_channel.h"
#include "host/encoder_module.h"
#include "support/await.h"

#include "build_tree.h"

#include <QAbstractButton>
#include <QFuture>
#include <QProcess>

#include <cmath>
#include <iostream>

namespace {

TEST(StudioExportTexts, SizesAndFileNames)
{
    const double seconds = 60;
    // Bit rate times seconds over 8 gives bytes: 128,000 × 60 / 8 = 960,000, and divided by 1,024
    // that is 937.5, shown as 938 KB. The last two are 16-bit samples for one and for two
    // channels; 10.09 MB loses its decimal where 5.05 MB keeps one.
    EXPECT_EQ(StudioExport::sizeText(128000 * seconds / 8), QStringLiteral("~938 KB"));
    EXPECT_EQ(StudioExport::sizeText(192000 * seconds / 8), QStringLiteral("~1.4 MB"));
    EXPECT_EQ(StudioExport::sizeText(44100 * seconds * 2), QStringLiteral("~5.0 MB"));
    EXPECT_EQ(StudioExport::sizeText(44100 * seconds * 2 * 2), QStringLiteral("~10 MB"));
    // Each character a file name can't carry becomes one underscore, so the tab and the "<" side
    // by side give two. A blank title falls back to "demo".
    EXPECT_EQ(StudioExport::exportFileName(QStringLiteral("Night/Drive?")), QStringLiteral("Night_Drive_ (demo).wav"));
    EXPECT_EQ(StudioExport::exportFileName(QStringLiteral("   ")), QStringLiteral("demo (demo).wav"));
    EXPECT_EQ(StudioExport::exportFileName(QStringLiteral("A\nB\t<C>")), QStringLiteral("A_B__C_ (demo).wav"));
}

class ExportTest : public StudioHostTest
{
protected:
    QString savedTo(const QString& name) { return QDir(home.path()).filePath(name); }
    void exportAs(const QString& quality, bool polish, const QString& saveName = QStringLiteral("out.wav"))
    {
        // The answer must be queued before the export starts, as the save dialog takes it from
        // there once the file is ready.
        scope.files->queueSave(savedTo(saveName));
        click(QStringLiteral("studio.exportDemo"));
        runUntil([] { return true; });
        // Leaves early when the studio refused to open the sheet; the queued answer is then still
        // unused.
        if (find(QStringLiteral("exportSheet")) == nullptr)
            return;
        auto* row = find<QWidget>(QStringLiteral("exportSheet.polish.switch"));
        ASSERT_NE(row, nullptr);
        // The switch opens in its remembered position, so it is clicked only when it differs from
        // the wanted one. A plain click would undo the right setting on a second export.
        if (qobject_cast<QAbstractButton*>(row)->isChecked() != polish)
            click(QStringLiteral("exportSheet.polish.switch"));
        // Choosing a quality starts the export at once, so the polish switch had to be set before
        // this.
        click(QStringLiteral("exportSheet.") + quality);
        ASSERT_TRUE(runUntil([this] { return !state().m_exporting; }));
    }
    // What the offline mixdown writes for the same job, as bytes.
    QByteArray reference(MixJob job, bool polish)
    {
        // The job was passed by value, so the new path doesn't reach the recorded job and the
        // exported file isn't overwritten.
        job.outPath = savedTo(QStringLiteral("reference.wav")).toStdString();
        QFuture<QString> mixing = mixTracksToWavAsync(job);
        mixing.waitForFinished();
        if (polish) {
            // Mastering rewrites the file in place, so it may start only after the mixdown has
            // finished.
            QFuture<bool> mastering = masterWavInPlaceAsync(QString::fromStdString(job.outPath));
            mastering.waitForFinished();
        }
        QFile f(QString::fromStdString(job.outPath));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

TEST_F(ExportTest, TheLosslessFileIsTheOfflineMixdownOfEveryUnmutedLayerEvenWithSolo)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Night/Drive?"), {1500, 1000, 1200, 800});
    demo->tracks[1]->pan = -0.4;
    demo->tracks[2]->offsetMs = 300;
    demo->tracks[3]->muted = true;
    openStudio(demo);
    // Solo is a matter of listening in the studio, held in its state and not in the demo.
    state().m_solo.insert(demo->tracks[0]->id);
    exportAs(QStringLiteral("lossless"), false);
    ASSERT_EQ(exportJobs.size(), 1u);
    EXPECT_EQ(exportJobs[0].paths.size(), 3u) << "solo is ignored, the muted layer left out";
    EXPECT_EQ(scope.files->saveCalls(), QStringList{QStringLiteral("Night_Drive_ (demo).wav")});
    const QByteArray exported = bytesOf(savedTo(QStringLiteral("out.wav")));
    // A plain WAV header takes 44 bytes. Without this check two files with no audio at all would
    // compare as equal.
    ASSERT_GT(exported.size(), 44);
    EXPECT_EQ(exported, reference(exportJobs[0], false));
    EXPECT_FALSE(state().m_exporting);
}

TEST_F(ExportTest, PolishMastersTheMixdownAndTheChoiceIsRememberedForNextTime)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Polish"), {1500});
    openStudio(demo);
    exportAs(QStringLiteral("lossless"), true);
    ASSERT_EQ(exportJobs.size(), 1u);
    EXPECT_EQ(bytesOf(savedTo(QStringLiteral("out.wav"))), reference(exportJobs[0], true));
    EXPECT_EQ(scope.prefs->getString(QStringLiteral("studio.exportQuality")), QStringLiteral("lossless"));
    EXPECT_EQ(scope.prefs->getBool(QStringLiteral("studio.exportPolish")), true);

    // An encoder that answers nothing: the WAV is offered under its own name.
    exportAs(QStringLiteral("high"), false, QStringLiteral("second.wav"));
    // The quality asked for was the compressed one, but without a converted file the export falls
    // back to the WAV, and the suggested name must then end in .wav to match the content.
    EXPECT_EQ(scope.files->saveCalls().last(), QStringLiteral("Polish (demo).wav"));
    click(QStringLiteral("studio.exportDemo"));
    runUntil([] { return true; });
    // Looked up inside the row of the last export, so a badge left behind on the lossless row
    // would not pass.
    EXPECT_NE(find(QStringLiteral("exportSheet.high"))->findChild<QWidget*>(QStringLiteral("exportSheet.lastUsed")), nullptr);
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("exportSheet.polish.switch"))->isChecked());
    // Dismissed: nothing stored, no busy state.
    navigator->maybePop();
    runUntil([] { return true; });
    // Still the choice of the second export. Opening and dismissing the sheet starts no job
    // either, so the count stays at two.
    EXPECT_EQ(scope.prefs->getString(QStringLiteral("studio.exportQuality")), QStringLiteral("high"));
    EXPECT_EQ(exportJobs.size(), 2u);
}

TEST_F(ExportTest, TheSheetShowsSizesForTheDemoLength)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Sizes"), {1000});
    demo->tracks[0]->durationMs = 60'000; // the estimate reads the length alone
    openStudio(demo);
    click(QStringLiteral("studio.exportDemo"));
    runUntil([] { return true; });
    EXPECT_EQ(text(QStringLiteral("exportSheet.compact.subtitle")),
        QStringLiteral("Small and message-friendly (~938 KB) — for WhatsApp & quick shares"));
    EXPECT_EQ(text(QStringLiteral("exportSheet.high.subtitle")),
        QStringLiteral("Noticeably cleaner (~1.4 MB) — for bandmates & serious listens"));
    // 5.0 MB is a minute of 16-bit samples in one channel, which is what a single centred layer
    // needs; two channels would read ~10 MB.
    EXPECT_EQ(text(QStringLiteral("exportSheet.lossless.subtitle")),
        QStringLiteral("The exact studio master (~5.0 MB) — for editing or releasing a GOOD demo"));
    EXPECT_EQ(find(QStringLiteral("exportSheet.lastUsed")), nullptr);
    navigator->maybePop();
    runUntil([] { return true; });
    // Not even the default is written when the sheet is dismissed, so a later default could still
    // take effect.
    EXPECT_FALSE(scope.prefs->contains(QStringLiteral("studio.exportPolish")));
}

TEST_F(ExportTest, NothingUnmutedMissingLayersAndAFailingMixdownAreSaid)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Quiet"), {1000, 1000, 1000});
    for (const auto& t : demo->tracks)
        t->muted = true;
    openStudio(demo);
    click(QStringLiteral("studio.exportDemo"));
    runUntil([] { return true; });
    // Said before any sheet opens, because no quality could help when nothing is left to mix.
    EXPECT_EQ(snackText(), QStringLiteral("Nothing to export — all layers are muted."));
    EXPECT_EQ(find(QStringLiteral("exportSheet")), nullptr);

    demo->tracks[0]->muted = false;
    demo->tracks[1]->muted = false;
    // A layer whose file isn't in the recordings folder counts as being on another device. Layer 2
    // is audible and counts; layer 3 is muted and would not be exported anyway, so the message
    // speaks of one layer.
    QFile::remove(recordingsDir() + QLatin1Char('/') + demo->tracks[1]->fileName);
    QFile::remove(recordingsDir() + QLatin1Char('/') + demo->tracks[2]->fileName); // muted: not counted
    click(QStringLiteral("studio.exportDemo"));
    runUntil([] { return true; });
    EXPECT_EQ(text(QStringLiteral("missingDialog.message")),
        QStringLiteral("1 layer is on your other device, so it can’t be included. Export without it?"));
    click(QStringLiteral("missingDialog.cancel"));
    runUntil([] { return true; });
    EXPECT_EQ(find(QStringLiteral("exportSheet")), nullptr);

    // Now both audible layers are without a file, which switches the sentence to its plural form.
    QFile::remove(recordingsDir() + QLatin1Char('/') + demo->tracks[0]->fileName);
    click(QStringLiteral("studio.exportDemo"));
    runUntil([] { return true; });
    EXPECT_EQ(text(QStringLiteral("missingDialog.message")),
        QStringLiteral("2 layers are on your other device, so they can’t be included. Export without them?"));
    click(QStringLiteral("missingDialog.confirm"));
    runUntil([] { return true; });
    // Set only now, just before the quality is chosen, so the job started by the next click is the
    // one that fails.
    mixdownFails = true;
    click(QStringLiteral("exportSheet.lossless"));
    ASSERT_TRUE(runUntil([this] { return !state().m_exporting; }));
    EXPECT_EQ(snackText(), QStringLiteral("Export failed: disk full"));
    // The save dialog comes after a finished mixdown, so a failed one must not ask for a place to
    // save.
    EXPECT_TRUE(scope.files->saveCalls().isEmpty());
}

// Runs a checker program to its end and answers what it wrote.
QByteArray outputOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Gives up after two minutes and treats a crash or a nonzero exit code as a failure. The
    // failure is only recorded: the output so far is still returned, and the caller has to check
    // it.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The M4A quality goes through the host's encoder channel in-process (the FFmpeg module loaded on
// the first call): the offered file is AAC that decodes to the offline mixdown.
TEST_F(ExportTest, HighQualityIsAnM4aThatDecodesToTheOfflineMixdown)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Night"), {3000, 2000});
    demo->tracks[1]->offsetMs = 500;
    demo->tracks[1]->pan = -0.5;
    // Shared with the studio through the platform, while the channel only refers to it. Declared
    // first, it outlives the channel.
    auto messenger = std::make_shared<LocalMessenger>();
    AudioEncoderChannel channel(*messenger, EncoderModule::lazyTranscode(test_build_tree::qtPath(ENCODER_MODULE_PATH)));
    // Takes the usual test platform and exchanges the encoder alone, so everything else behaves as
    // in the other tests.
    StudioPlatform p = platform();
    p.encoder = messenger;
    openStudio(demo, p);
    scope.files->queueSave(savedTo(QStringLiteral("out.m4a")));
    click(QStringLiteral("studio.exportDemo"));
    runUntil([] { return true; });
    // The reference below is an unmastered mixdown, so polish has to be off for the two to match.
    if (find<QAbstractButton>(QStringLiteral("exportSheet.polish.switch"))->isChecked())
        click(QStringLiteral("exportSheet.polish.switch"));
    click(QStringLiteral("exportSheet.high"));
    // The conversion runs on the channel's own worker.
    ASSERT_TRUE(waitUntil([this] {
        // The worker needs real time, while the studio runs on the test's clock. Moving that clock
        // on at each look keeps both going.
        clock.advance(1);
        return !state().m_exporting;
    }));
    EXPECT_EQ(scope.files->saveCalls(), QStringList{QStringLiteral("Night (demo).m4a")});
    const QString m4a = savedTo(QStringLiteral("out.m4a"));

    const QByteArray wavBytes = reference(exportJobs.at(0), false);
    const auto wav = parseWav(std::span(reinterpret_cast<const std::uint8_t*>(wavBytes.constData()), std::size_t(wavBytes.size())));
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->channels, 2);
    // A frame is one 16-bit sample for each of two channels, so 4 bytes.
    const std::size_t frames = wav->pcm.size() / 4;
    // Prints bare values without their keys, one per line: codec, sample rate, then the duration
    // of the container.
    const QStringList probed = QString::fromUtf8(outputOf(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name,sample_rate:format=duration", "-of",
         "default=noprint_wrappers=1:nokey=1", m4a})).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(probed.size(), 3) << probed.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(probed[0], QStringLiteral("aac"));
    EXPECT_EQ(probed[1], QStringLiteral("44100"));
    // AAC works in blocks and pads the ends, so the length can't match to the sample; a tenth of a
    // second leaves room for that.
    EXPECT_NEAR(probed[2].toDouble(), double(frames) / 44100.0, 0.1);

    // Decoded, it is the mixdown up to the coding noise: at the best alignment (within the
    // encoder's priming) the two correlate closely, and every 100 ms of each channel keeps its level.
    const QByteArray decoded = outputOf(QStringLiteral("ffmpeg"),
        {"-v", "error", "-i", m4a, "-f", "s16le", "-acodec", "pcm_s16le", "-ac", "2", "-ar", "44100", "-"});
    const auto* pcm = reinterpret_cast<const std::int16_t*>(decoded.constData());
    const std::size_t decodedFrames = std::size_t(decoded.size()) / 4;
    const auto mixed = [&](std::size_t f, int c) { return double(wavSampleAt(wav->pcm, f * 2 + std::size_t(c))); };
    const auto heard = [&](std::size_t f, int lag, int c) {
        // Signed, because a lag can point before the start: frame 10 at lag -20 is -10 and reads
        // as silence, as does a frame past the end.
        const long long d = (long long)f + lag;
        return d < 0 || std::size_t(d) >= decodedFrames ? 0.0 : double(pcm[std::size_t(d) * 2 + std::size_t(c)]);
    };
    const auto correlation = [&](int lag, std::size_t stride) {
        // Normalised by both energies, so 1.0 means the same shape at any loudness. That is why
        // the level is checked separately below. A silent signal would divide by zero and yields 0
        // instead.
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t f = 0; f < frames; f += stride)
            for (int c = 0; c < 2; ++c) {
                ab += mixed(f, c) * heard(f, lag, c);
                aa += mixed(f, c) * mixed(f, c);
                bb += heard(f, lag, c) * heard(f, lag, c);
            }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
    };
    int lag = 0;
    // Tries 4,097 shifts, reading only every seventh frame to keep the search affordable. The
    // winning shift is then measured once over all frames.
    for (int l = -2048; l <= 2048; ++l)
        if (correlation(l, 7) > correlation(lag, 7))
            lag = l;
    const double coefficient = correlation(lag, 1);
    std::cout << "[export] the M4A decodes at lag " << lag << ", coefficient " << coefficient << std::endl;
    EXPECT_GT(coefficient, 0.98);
    // 100 ms at 44,100 frames a second. A shorter rest at the end is left out.
    const std::size_t window = 4410;
    for (std::size_t from = 0; from + window <= frames; from += window)
        for (int c = 0; c < 2; ++c) {
            double a = 0, b = 0;
            for (std::size_t f = from; f < from + window; ++f) {
                a += mixed(f, c) * mixed(f, c);
                b += heard(f, lag, c) * heard(f, lag, c);
            }
            // The sum of squares is compared with that of a window whose level is 100 out of
            // 32,768, about -50 dB. In near silence the coding noise would rule the ratio, and a
            // fully silent window would divide by zero.
            if (a < window * 100.0 * 100.0)
                continue; // below −50 dBFS
            // Both values are energies, hence 10 and not 20 before the logarithm. One decibel
            // allows b to lie between about 0.79 and 1.26 times a.
            EXPECT_NEAR(10 * std::log10(b / a), 0.0, 1.0) << "channel " << c << " at " << from << " frames";
        }
}

} // namespace
