// The studio as a user meets it on the audio rig: the sample groove opened from the Studio space,
// played and heard, stopped, then exported as a compact file named in the save dialog.
#include "scenario/scenario_fixture.h"

#include "support/audio_rig.h"
#include "support/monitor_tape.h"
#include "support/rig_signal.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <vector>

namespace {

// The sample groove: eight bars at 74 BPM.
constexpr double kGrooveSeconds = 25.944;

// What ffprobe reads as the file's format and length.
struct Probed {
    QString format;
    double seconds = 0;
};

Probed probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                                 QStringLiteral("format=format_name,duration"), QStringLiteral("-of"),
                                                 QStringLiteral("default=noprint_wrappers=1"), path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return {};
    Probed out;
    for (const QString& line : QString::fromUtf8(ffprobe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("format_name=")))
            out.format = line.section(QLatin1Char('='), 1);
        else if (line.startsWith(QLatin1String("duration=")))
            out.seconds = line.section(QLatin1Char('='), 1).toDouble();
    }
    return out;
}

class StudioScenario : public ScenarioTest
{
protected:
    // From Home to the sample groove's studio, through the Studio space.
    void openSampleGroove()
    {
        ASSERT_TRUE(click(QStringLiteral("rootShell.bar.1")));
        // The groove is rendered on the first visit, and its card shows before its layers are in.
        ASSERT_TRUE(waitUntil(QStringLiteral("the groove's three layers in"), [this]() {
            for (const QJsonValue& v : ui().json.value(QStringLiteral("widgets")).toArray())
                if (v.toObject().value(QStringLiteral("name")).toString() == QLatin1String("projectCard.facts") &&
                    v.toObject().value(QStringLiteral("text")).toString().startsWith(QLatin1String("3 layers")))
                    return true;
            return false;
        }));
        ASSERT_TRUE(clickText(QStringLiteral("projectCard.title"), QStringLiteral("Sample groove — press play")));
        ASSERT_TRUE(waitForRoute(QStringLiteral("demoProject")));
    }
};

TEST_F(StudioScenario, TheSampleGrooveIsHeardAndExported)
{
    // Before the launch: the program inherits the rig's server from this process.
    ASSERT_EQ(audio_io_test::useAudioRig(), "");
    rigtest::Tape tape(120);
    std::unique_ptr<audio_io::Context> context;
    std::unique_ptr<audio_io::Stream> monitor;
    ASSERT_EQ(rigtest::recordTheRig(context, tape, monitor), "");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(passTour());

    ASSERT_NO_FATAL_FAILURE(openSampleGroove());

    // Play: the groove sounds on the rig while the button offers Stop.
    const std::size_t before = tape.recorded();
    ASSERT_TRUE(click(QStringLiteral("studio.play")));
    ASSERT_TRUE(waitUntil(QStringLiteral("the transport playing"), [this]() { return ui().text(QStringLiteral("studio.play")) == QLatin1String("Stop"); }));
    ASSERT_TRUE(waitUntil(QStringLiteral("the groove heard on the monitor"), [&]() {
        const std::size_t now = tape.recorded();
        const std::size_t window = rigtest::kRigRate / 10;
        if (now < before + window)
            return false;
        const std::vector<float> heard = tape.left(now);
        return rigtest::rms(heard, now - window, now) > 0.01;
    }));
    ASSERT_TRUE(click(QStringLiteral("studio.play")));
    ASSERT_TRUE(waitUntil(QStringLiteral("the transport stopped"), [this]() { return ui().text(QStringLiteral("studio.play")) == QLatin1String("Play"); }));
    // Stopped means silent: the last half second on the monitor holds nothing of the groove.
    const std::size_t stoppedAt = tape.recorded();
    ASSERT_TRUE(rigtest::recordMore(tape, 1.0, std::chrono::seconds(20)));
    const std::vector<float> after = tape.left(tape.recorded());
    EXPECT_LT(rigtest::rms(after, stoppedAt + rigtest::kRigRate / 2, after.size()), 0.001) << "still sounding after Stop";

    // Export the compact file to a path typed into the save dialog.
    const QString target = home() + QStringLiteral("/shared/groove.m4a");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    ASSERT_TRUE(click(QStringLiteral("studio.export")));
    ASSERT_TRUE(click(QStringLiteral("exportSheet.compact")));
    ASSERT_NO_FATAL_FAILURE(chooseFile(target));
    Probed exported;
    ASSERT_TRUE(waitUntil(QStringLiteral("the whole export on disk"), [&]() {
        return QFileInfo(target).size() > 0 && (exported = probe(target)).seconds >= kGrooveSeconds - 0.5;
    }));
    EXPECT_TRUE(exported.format.contains(QLatin1String("mp4"))) << exported.format.toStdString();
    EXPECT_NEAR(exported.seconds, kGrooveSeconds, 0.5);
}

// Closing "Recording sync" and opening a layer's rename dialog once printed a Qt font warning per
// repaint; a warning is a fault, so the sequence must print none.
TEST_F(StudioScenario, SyncThenRenameKeepsTheConsoleFreeOfQtWarnings)
{
    ASSERT_EQ(audio_io_test::useAudioRig(), "");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(passTour());
    ASSERT_NO_FATAL_FAILURE(openSampleGroove());
    ASSERT_TRUE(click(QStringLiteral("studio.more")));
    ASSERT_TRUE(click(QStringLiteral("popupMenu.item.sync")));
    ASSERT_TRUE(click(QStringLiteral("syncDialog.done")));
    ASSERT_TRUE(waitUntil(QStringLiteral("the sync dialog closed"), [this]() { return !ui().widget(QStringLiteral("syncDialog")); }));
    ASSERT_TRUE(click(QStringLiteral("layerCard.0.menu")));
    ASSERT_TRUE(click(QStringLiteral("popupMenu.item.rename")));
    ASSERT_TRUE(waitForFocus(QStringLiteral("promptDialog")));
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(QStringLiteral("Kick\n")));
    ASSERT_TRUE(waitUntil(QStringLiteral("the layer renamed"),
        [this]() { return ui().text(QStringLiteral("layerCard.0.name")) == QLatin1String("Kick"); }));
    const QStringList warnings = QString::fromUtf8(programStderr()).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("\\bQ[A-Za-z]+::[A-Za-z]+: ")));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
