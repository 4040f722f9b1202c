#include "studio_host.h"

#include "core/ui/navigator.h"
#include "core/ui/snack_bar_host.h"
#include "features/practice/jobs/effect_settings_of.h"
#include "features/practice/jobs/mix_jobs.h"
#include "features/practice/studio/studio_export.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QFuture>

namespace {

TEST(StudioExportTexts, SizesAndFileNames)
{
    const double seconds = 60;
    EXPECT_EQ(StudioExport::sizeText(128000 * seconds / 8), QStringLiteral("~938 KB"));
    EXPECT_EQ(StudioExport::sizeText(192000 * seconds / 8), QStringLiteral("~1.4 MB"));
    EXPECT_EQ(StudioExport::sizeText(44100 * seconds * 2), QStringLiteral("~5.0 MB"));
    EXPECT_EQ(StudioExport::sizeText(44100 * seconds * 2 * 2), QStringLiteral("~10 MB"));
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
        scope.files->queueSave(savedTo(saveName));
        click(QStringLiteral("studio.exportDemo"));
        runUntil([] { return true; });
        if (find(QStringLiteral("exportSheet")) == nullptr)
            return;
        auto* row = find<QWidget>(QStringLiteral("exportSheet.polish.switch"));
        ASSERT_NE(row, nullptr);
        if (qobject_cast<QAbstractButton*>(row)->isChecked() != polish)
            click(QStringLiteral("exportSheet.polish.switch"));
        click(QStringLiteral("exportSheet.") + quality);
        ASSERT_TRUE(runUntil([this] { return !state().m_exporting; }));
    }
    // What the offline mixdown writes for the same job, as bytes.
    QByteArray reference(MixJob job, bool polish)
    {
        job.outPath = savedTo(QStringLiteral("reference.wav")).toStdString();
        QFuture<QString> mixing = mixTracksToWavAsync(job);
        mixing.waitForFinished();
        if (polish) {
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
    state().m_solo.insert(demo->tracks[0]->id);
    exportAs(QStringLiteral("lossless"), false);
    ASSERT_EQ(exportJobs.size(), 1u);
    EXPECT_EQ(exportJobs[0].paths.size(), 3u) << "solo is ignored, the muted layer left out";
    EXPECT_EQ(scope.files->saveCalls(), QStringList{QStringLiteral("Night_Drive_ (demo).wav")});
    const QByteArray exported = bytesOf(savedTo(QStringLiteral("out.wav")));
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
    EXPECT_EQ(scope.files->saveCalls().last(), QStringLiteral("Polish (demo).wav"));
    click(QStringLiteral("studio.exportDemo"));
    runUntil([] { return true; });
    EXPECT_NE(find(QStringLiteral("exportSheet.high"))->findChild<QWidget*>(QStringLiteral("exportSheet.lastUsed")), nullptr);
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("exportSheet.polish.switch"))->isChecked());
    // Dismissed: nothing stored, no busy state.
    navigator->maybePop();
    runUntil([] { return true; });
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
    EXPECT_EQ(text(QStringLiteral("exportSheet.lossless.subtitle")),
        QStringLiteral("The exact studio master (~5.0 MB) — for editing or releasing a GOOD demo"));
    EXPECT_EQ(find(QStringLiteral("exportSheet.lastUsed")), nullptr);
    navigator->maybePop();
    runUntil([] { return true; });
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
    EXPECT_EQ(snackText(), QStringLiteral("Nothing to export — all layers are muted."));
    EXPECT_EQ(find(QStringLiteral("exportSheet")), nullptr);

    demo->tracks[0]->muted = false;
    demo->tracks[1]->muted = false;
    QFile::remove(recordingsDir() + QLatin1Char('/') + demo->tracks[1]->fileName);
    QFile::remove(recordingsDir() + QLatin1Char('/') + demo->tracks[2]->fileName); // muted: not counted
    click(QStringLiteral("studio.exportDemo"));
    runUntil([] { return true; });
    EXPECT_EQ(text(QStringLiteral("missingDialog.message")),
        QStringLiteral("1 layer is on your other device, so it can’t be included. Export without it?"));
    click(QStringLiteral("missingDialog.cancel"));
    runUntil([] { return true; });
    EXPECT_EQ(find(QStringLiteral("exportSheet")), nullptr);

    QFile::remove(recordingsDir() + QLatin1Char('/') + demo->tracks[0]->fileName);
    click(QStringLiteral("studio.exportDemo"));
    runUntil([] { return true; });
    EXPECT_EQ(text(QStringLiteral("missingDialog.message")),
        QStringLiteral("2 layers are on your other device, so they can’t be included. Export without them?"));
    click(QStringLiteral("missingDialog.confirm"));
    runUntil([] { return true; });
    mixdownFails = true;
    click(QStringLiteral("exportSheet.lossless"));
    ASSERT_TRUE(runUntil([this] { return !state().m_exporting; }));
    EXPECT_EQ(snackText(), QStringLiteral("Export failed: disk full"));
    EXPECT_TRUE(scope.files->saveCalls().isEmpty());
}

} // namespace
