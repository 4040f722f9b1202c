// The recorder sheet on the fake microphone and the manual clock, as the editor opens it.
#include "song_editor_fixture.h"

#include "features/notes/screens/editor/close_flush.h"
#include "features/notes/screens/editor/recorder_sheet.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "services/audio_recorder_service.h"

#include <QLineEdit>

namespace {

// Resets the recorder service's process-wide state before and after the test, so what one test
// leaves there can't change how the next one starts.
class RecorderTest : public SongEditorTest
{
public:
    RecorderTest() { AudioRecorderService::resetProcessStateForTest(); }
    ~RecorderTest() override { AudioRecorderService::resetProcessStateForTest(); }

    // Null while no recorder is open; the tests use that to see that the sheet has closed.
    RecorderSheet* sheet() const { return window.findChild<RecorderSheet*>(); }
    // Opens a new song and its recorder, ready to record.
    RecorderSheet* openRecorder()
    {
        open();
        click(QStringLiteral("songEditor.record"));
        drain();
        return sheet();
    }
    // The label is dereferenced without a check, so name must belong to one that exists at that
    // moment.
    QString text(const QString& name) const { return find<TextLabel>(name)->text(); }
};

const QString kWriteRefused = QStringLiteral(
    "Recording couldn't start — the microphone opened but refused to write. Check disk space and that the app folder "
    "is writable.");

} // namespace

TEST_F(RecorderTest, ATakeOfThreePointTwoSecondsIsAttachedAndWrittenAtOnce)
{
    RecorderSheet* recorder = openRecorder();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->stage(), RecorderSheet::Stage::ready);
    EXPECT_EQ(text(QStringLiteral("recorderSheet.title")), QStringLiteral("New recording"));
    // The file name carries the start time in milliseconds. The clock is manual and isn't advanced
    // before the click, so this value is exactly the one the name will hold.
    const qint64 startedAt = clock.now().microsecondsSinceEpoch() / 1000;

    click(QStringLiteral("recorderSheet.record"));
    drain();
    EXPECT_EQ(recorder->stage(), RecorderSheet::Stage::recording);
    EXPECT_EQ(text(QStringLiteral("recorderSheet.title")), QStringLiteral("Recording…"));
    // While a take is running there is no close button; the take is ended with the record button.
    EXPECT_FALSE(find(QStringLiteral("recorderSheet.close"))->isVisible());
    advance(3200);
    // The display drops the fraction, so 3200 ms reads 0:03, while the attachment below keeps the
    // full 3200.
    EXPECT_EQ(text(QStringLiteral("recorderSheet.elapsed")), QStringLiteral("0:03"));
    click(QStringLiteral("recorderSheet.record"));
    drain();

    // Stopping closes the sheet by itself and hands the take to the editor.
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_EQ(editor->note()->attachments.size(), 1);
    const AudioAttachment& a = editor->note()->attachments.first();
    EXPECT_EQ(a.durationMs, 3200);
    EXPECT_EQ(a.fileName, QStringLiteral("rec_%1.wav").arg(startedAt));
    EXPECT_TRUE(a.label.isEmpty());
    // A new song with a take is written at once and can be deleted from then on.
    EXPECT_EQ(storedSongs().size(), 1);
    EXPECT_TRUE(editor->menuValues().contains(QStringLiteral("delete")));
}

TEST_F(RecorderTest, AFailedStartShowsWhyAndTryAgainRecordsIntoANewFile)
{
    // The fake turns down two recordings with this reason. Both have to be used up by the time Try
    // again gets through to the recording stage.
    scope->microphone->refuseNextRecordings(2, QStringLiteral("disk full"));
    RecorderSheet* recorder = openRecorder();
    click(QStringLiteral("recorderSheet.record"));
    drain();
    EXPECT_EQ(recorder->stage(), RecorderSheet::Stage::failed);
    EXPECT_EQ(text(QStringLiteral("recorderSheet.error")), kWriteRefused);
    EXPECT_EQ(text(QStringLiteral("recorderSheet.logLine")),
        QStringLiteral("Details were saved to the log — Settings → Check my setup."));
    const QString failedPath = recorder->path();

    // File names carry the clock's milliseconds, so time has to move on for the retry to get a
    // name different from the failed one.
    advance(5);
    click(QStringLiteral("recorderSheet.retry"));
    drain();
    EXPECT_EQ(recorder->stage(), RecorderSheet::Stage::recording);
    EXPECT_NE(recorder->path(), failedPath);
    EXPECT_TRUE(QFileInfo(recorder->path()).fileName().startsWith(QStringLiteral("rec_")));
}

TEST_F(RecorderTest, BackWhileRecordingStopsAndReturnsTheTakeAndBackWhileReadyReturnsNothing)
{
    openRecorder();
    click(QStringLiteral("recorderSheet.record"));
    drain();
    advance(1000);
    // Back is accepted in the middle of a take: it stops the recording and keeps it, and the
    // editor's page stays open beneath.
    EXPECT_TRUE(navigator->maybePop());
    drain();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(navigator->top()->content(), editor.data());
    EXPECT_EQ(editor->note()->attachments.size(), 1);

    click(QStringLiteral("songEditor.record"));
    drain();
    ASSERT_NE(sheet(), nullptr);
    // Nothing has been recorded this time, so Back just closes the sheet and the count of
    // attachments stays at 1.
    navigator->maybePop();
    drain();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(editor->note()->attachments.size(), 1);
}

TEST_F(RecorderTest, ClosingTheWindowMidTakeAndMidTypingLosesNothing)
{
    // Installed before the editor opens, this makes closing the window write what editors and the
    // recorder still hold.
    flushEditorsBeforeClose(&window);
    open();
    typeInto(find<QLineEdit>(QStringLiteral("songEditor.title")), QStringLiteral("Night Bus"));
    click(QStringLiteral("songEditor.record"));
    drain();
    click(QStringLiteral("recorderSheet.record"));
    drain();
    advance(300);
    // Nothing is stored yet, so the title and take found after closing must have been written by
    // the close itself.
    EXPECT_TRUE(storedSongs().isEmpty());

    window.close();
    // Closing finishes over several turns of the event loop. The limit of 20 lets a close that
    // hangs fail the check below and not loop forever.
    for (int i = 0; i < 20 && window.isVisible(); ++i)
        drain();
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(storedSongs().size(), 1);
    const QJsonObject song = storedSongs().first().toObject();
    EXPECT_EQ(song.value(QStringLiteral("title")).toString(), QStringLiteral("Night Bus"));
    EXPECT_EQ(song.value(QStringLiteral("attachments")).toArray().size(), 1);
}
