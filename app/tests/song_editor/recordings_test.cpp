// The recording tile, the trim page and the editor's recordings list.
#include "song_editor_fixture.h"

#include "core/screen_wake.h"
#include "features/notes/trim/trim_recording_state.h"
#include "features/notes/ui/audio_player_tile.h"
#include "features/notes/ui/recording_names.h"
#include "features/notes/ui/trim_recording_screen.h"
#include "features/notes/ui/waveform_view.h"
#include "kit/ui/range_slider.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/text_label.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/media_player.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

namespace {

LocalDateTime march(int day) { return *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = day, .hour = 10}); }

// The length is what the attachment claims and isn't read from a file, so a test that needs the
// two to agree must pass ms itself.
AudioAttachment take(const QString& id, const QString& file, const QString& label = {}, qint64 ms = 4000)
{
    return AudioAttachment{.id = id, .createdAt = march(1), .fileName = file, .durationMs = ms, .label = label};
}

// Adds recordings on disk to the editor tests, and lists of attachment ids as the store and the
// open editor see them, so that order can be compared on both sides.
class RecordingsTest : public SongEditorTest
{
public:
    QString recordingPath(const QString& name) { return await(scope->audioStorage().resolve(name)); }
    void putRecording(const QString& name, const QByteArray& bytes) { writeBytes(recordingPath(name), bytes); }

    // The tile takes over the player, which starts its engine when play is pressed. Draining lets
    // the tile find out whether its file exists before the test looks at it. Put the file in place
    // first if it should be found.
    AudioPlayerTile* makeTile(const AudioAttachment& a, AudioPlayerTile::Actions actions = {})
    {
        auto player = std::make_unique<MediaPlayer>(scope->engine, clock, MediaPlayer::EngineStart::OnPlay);
        auto* tile = new AudioPlayerTile(a, scope->audioStorage(), scope->files, std::move(player), std::move(actions),
            firstPage);
        tile->show();
        drain();
        return tile;
    }
    // A song with recordings stored and its editor open.
    void openSongWith(QList<AudioAttachment> recordings)
    {
        // The files are written before the editor opens, because a tile looks for its file when it
        // is made. The bytes are WAV whatever the name ends in.
        for (const auto& r : recordings)
            putRecording(r.fileName, makeWav(1.0));
        store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"), .attachments = recordings,
            .createdAt = march(1), .updatedAt = march(2)}});
        open(held(QStringLiteral("s1")));
    }
    QStringList storedAttachmentIds()
    {
        // Collects the ids in the order of the JSON array, so comparing the lists also checks the
        // order of the recordings.
        QStringList ids;
        for (const auto& v : storedSong(QStringLiteral("s1")).value(QStringLiteral("attachments")).toArray())
            ids.append(v.toObject().value(QStringLiteral("id")).toString());
        return ids;
    }
    QStringList heldAttachmentIds()
    {
        QStringList ids;
        for (const auto& a : editor->note()->attachments)
            ids.append(a.id);
        return ids;
    }
};

} // namespace

TEST(RecordingNames, RatesAndShareNames)
{
    // Trailing zeros are dropped, so 1.0 reads 1× and 0.75 keeps both digits. The texts are read
    // as UTF-8 because of the × sign.
    const std::pair<double, const char*> rates[] = {
        {0.5, "0.5×"}, {0.75, "0.75×"}, {1.0, "1×"}, {1.25, "1.25×"}, {1.5, "1.5×"}, {2.0, "2×"}};
    for (const auto& [rate, text] : rates)
        EXPECT_EQ(rateLabel(rate), QString::fromUtf8(text)) << rate;

    struct Case {
        const char* label;
        const char* path;
        const char* name;
    };
    // The name comes from the label without the characters # and !, and a blank label becomes
    // "recording". The ending is taken from the path's file name, with .wav when there is none.
    const Case cases[] = {
        {"#1 riff!", "/home/a/recordings/rec_1.wav", "1 riff.wav"},
        {"  ", "/home/a/recordings/rec_1.wav", "recording.wav"},
        {"Chorus hum", "/home/a/recordings/imp_5_0.m4a", "Chorus hum.m4a"},
        // A dotted folder above a name without an extension must not leak into the name.
        {"Verse", "/home/jo.smith/recordings/imp_1_0", "Verse.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shareFileName(QString::fromUtf8(c.label), QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.label;
}

TEST_F(RecordingsTest, TheTilePlaysAtTheRateChosenBeforeAndHoldsItsOwnWakeReasonWhilePlaying)
{
    putRecording(QStringLiteral("rec_1.wav"), makeWav(2.0));
    putRecording(QStringLiteral("rec_2.wav"), makeWav(2.0));
    AudioPlayerTile* first = makeTile(take(QStringLiteral("a"), QStringLiteral("rec_1.wav")));
    AudioPlayerTile* second = makeTile(take(QStringLiteral("b"), QStringLiteral("rec_2.wav")));
    ASSERT_TRUE(first->isResolved());
    ASSERT_FALSE(first->isMissing());
    // Two tiles with one shared reason couldn't be told apart, and pausing one might let the
    // screen sleep while the other still plays.
    EXPECT_NE(first->wakeReason(), second->wakeReason());

    // The rate is chosen before anything has been played and must still apply once playing starts.
    first->chooseRate(1.5);
    await(first->toggle());
    await(second->toggle());
    drain();
    EXPECT_TRUE(first->isPlaying());
    EXPECT_DOUBLE_EQ(first->player().rate(), 1.5);
    EXPECT_EQ(ScreenWake::holds(first->wakeReason()), 1);
    EXPECT_EQ(ScreenWake::holds(second->wakeReason()), 1);

    await(first->toggle()); // pause
    drain();
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(ScreenWake::holds(first->wakeReason()), 0);
    // The first tile has let go, but the second is playing and keeps the screen awake.
    EXPECT_TRUE(ScreenWake::isOn());

    // The reason is copied first, since the tile can't be asked once it is deleted. Deleting a
    // tile that is still playing must release its hold too.
    const QString reason = second->wakeReason();
    delete second;
    EXPECT_EQ(ScreenWake::holds(reason), 0);
    delete first;
}

// The label reads the same position as the seek bar while the recording plays on.
TEST_F(RecordingsTest, TheTimeLabelFollowsThePositionTheSeekBarShows)
{
    putRecording(QStringLiteral("rec_1.wav"), makeWav(3.0));
    // A mixer this test runs itself, so that playing time passes.
    auto mixer = std::make_shared<AudioMixer>();
    // The engine is left to the caller, so playback moves on only when the loop below calls mix().
    auto owned = std::make_unique<MediaPlayer>(mixer, clock, MediaPlayer::EngineStart::ByCaller);
    // Ownership goes to the tile in the next statement; this plain pointer stays usable until the
    // tile is deleted.
    MediaPlayer* player = owned.get();
    auto* tile = new AudioPlayerTile(take(QStringLiteral("a"), QStringLiteral("rec_1.wav"), {}, 3000),
        scope->audioStorage(), scope->files, std::move(owned), {}, firstPage);
    tile->show();
    drain();
    auto* time = tile->findChild<TextLabel*>(QStringLiteral("audioTile.time"));
    auto* seek = tile->findChild<QSlider*>(QStringLiteral("audioTile.seek"));
    ASSERT_TRUE(time && seek);
    // The length is shown before playing starts, from the 3000 ms given with the attachment.
    EXPECT_EQ(time->text(), QStringLiteral("0:00 / 0:03"));

    await(tile->toggle());
    ASSERT_TRUE(tile->isPlaying());
    const struct {
        double seconds; // played on from the step before
        int atMs;
        const char* text;
    } steps[] = {{1.2, 1200, "0:01 / 0:03"}, {1.0, 2200, "0:02 / 0:03"}};
    // Room for one block of two channels.
    std::vector<float> out(2 * AudioMixer::kBlockFrames);
    for (const auto& step : steps) {
        // 1.2 seconds are 52920 frames at 44100 a second. The loop mixes whole blocks, so it may
        // run past that by less than one block; the tolerance of 60 ms below leaves room for this.
        const auto frames = std::size_t(std::llround(step.seconds * 44100));
        for (std::size_t done = 0; done < frames; done += AudioMixer::kBlockFrames) {
            // Waits until the player has a full block ready. Mixing ahead of the buffer would make
            // the position fall behind the frames counted here.
            ASSERT_TRUE(player->waitBuffered(AudioMixer::kBlockFrames, std::chrono::seconds(20)));
            mixer->mix(out.data(), AudioMixer::kBlockFrames);
        }
        clock.advance(50); // the player's next position report
        // The steps add up: 1.2 seconds, then 1.0 more, is 2200 ms. Checking bar and label in the
        // same turn shows that they don't drift apart.
        EXPECT_NEAR(seek->value(), step.atMs, 60) << step.text;
        EXPECT_EQ(time->text(), QString::fromUtf8(step.text));
    }
    delete tile;
}

TEST_F(RecordingsTest, AMissingFileOffersNoPlayAndExplainsWhereTheAudioIs)
{
    // A trim action is supplied on purpose, so its absence from the menu below is due to the
    // missing file and not to a missing handler.
    AudioPlayerTile* tile = makeTile(take(QStringLiteral("a"), QStringLiteral("rec_gone.wav")), {.onRename = {},
        .onDelete = {}, .onTrim = [] {}});
    EXPECT_TRUE(tile->isMissing());
    EXPECT_EQ(tile->findChild<TextLabel*>(QStringLiteral("audioTile.time"))->text(),
        QStringLiteral("Audio on your other device — not synced"));
    // The play button still takes the click, but answers with the explanation and doesn't start
    // playing.
    tile->findChild<QAbstractButton*>(QStringLiteral("audioTile.play"))->click();
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("This recording lives on your other device — sync carries your writing, not "
                                          "audio. Share or export the file there, then bring it to this device."));
    EXPECT_FALSE(tile->isPlaying());
    EXPECT_FALSE(tile->menuValues().contains(QStringLiteral("trim")));
}

TEST_F(RecordingsTest, TwoRecordingsHaveHandlesAndADropIsWrittenWithoutMovingTheChangeTime)
{
    openSongWith({take(QStringLiteral("a"), QStringLiteral("rec_1.wav")), take(QStringLiteral("b"), QStringLiteral("rec_2.wav"))});
    QWidget* handle = find(QStringLiteral("songEditor.handle.a"));
    ASSERT_NE(handle, nullptr);
    // The list has moved the row when it reports the drop; the editor writes the new order.
    auto* list = find<ReorderableList>(QStringLiteral("songEditor.recordingList"));
    ASSERT_NE(list, nullptr);
    // The signal is sent by hand in place of a real drag. It says that the row at 0 went to 1,
    // which turns a, b into b, a.
    emit list->reordered(0, 1);
    drain();
    EXPECT_EQ(storedAttachmentIds(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // The stored change time is still the one the song was opened with, so sorting recordings
    // doesn't make the song look newly edited.
    EXPECT_EQ(storedSong(QStringLiteral("s1")).value(QStringLiteral("updatedAt")).toString(), march(2).toIsoString());
    EXPECT_EQ(editor->tiles().size(), 2);

    editor->removeAttachment(QStringLiteral("a"));
    drain();
    // With one recording left there is nothing to reorder, so its handle goes away.
    EXPECT_EQ(find(QStringLiteral("songEditor.handle.b")), nullptr);
}

TEST_F(RecordingsTest, RemovingARecordingCanBeUndoneInPlaceAndItsFileStays)
{
    // The endings differ on purpose: .WAV in capitals and .m4a, to show what the trim entry
    // depends on.
    openSongWith({take(QStringLiteral("a"), QStringLiteral("rec_1.wav")), take(QStringLiteral("b"), QStringLiteral("rec_2.WAV")),
        take(QStringLiteral("c"), QStringLiteral("imp_3_0.m4a"))});
    ASSERT_NE(find(QStringLiteral("songEditor.handle.a")), nullptr);
    const auto tiles = editor->tiles();
    ASSERT_EQ(tiles.size(), 3);
    // Trim is offered for WAV names in any case, not for others.
    EXPECT_TRUE(tiles[1]->menuValues().contains(QStringLiteral("trim")));
    EXPECT_FALSE(tiles[2]->menuValues().contains(QStringLiteral("trim")));

    editor->removeAttachment(QStringLiteral("b"));
    drain();
    EXPECT_EQ(storedAttachmentIds(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(snackText(), QStringLiteral("Recording removed"));
    // Removing takes the recording out of the song but leaves its file on disk, without which Undo
    // would bring back an entry with no sound.
    EXPECT_TRUE(QFileInfo::exists(recordingPath(QStringLiteral("rec_2.WAV"))));
    click(QStringLiteral("snackBar.action"));
    drain();
    // Undo puts b back between a and c and doesn't add it at the end.
    EXPECT_EQ(storedAttachmentIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(editor->tiles().size(), 3);
}


TEST_F(RecordingsTest, RecordingsUnderALongLyricAreMadeWhenThePageScrollsNearThem)
{
    QString lyric;
    // Two hundred lines push the recordings far below the visible part of the page, so none of
    // their tiles exist when the editor opens.
    for (int i = 0; i < 200; ++i)
        lyric += QStringLiteral("[Am]salt on the window line %1\n").arg(i);
    putRecording(QStringLiteral("rec_1.wav"), makeWav(1.0));
    putRecording(QStringLiteral("rec_2.wav"), makeWav(1.0));
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"), .lyrics = lyric,
        .attachments = {take(QStringLiteral("a"), QStringLiteral("rec_1.wav"), QStringLiteral("Hum")),
            take(QStringLiteral("b"), QStringLiteral("rec_2.wav"))},
        .createdAt = march(1), .updatedAt = march(2)}});
    open(held(QStringLiteral("s1")));
    EXPECT_TRUE(editor->tiles().isEmpty());

    auto* scroll = find<QScrollArea>(QStringLiteral("songEditor.scroll"));
    // Jumping to the bottom brings the list near the view, and that is what makes the tiles.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    drain();
    const auto tiles = editor->tiles();
    ASSERT_EQ(tiles.size(), 2);
    // The tiles made late must still carry the song's data and order, with the labelled recording
    // first.
    EXPECT_EQ(tiles[0]->attachment().label, QStringLiteral("Hum"));
    EXPECT_TRUE(tiles[1]->isVisible());
    EXPECT_NE(find(QStringLiteral("songEditor.handle.b")), nullptr);
    // Made once: a later change to the song rebuilds them in place at once.
    editor->removeAttachment(QStringLiteral("a"));
    drain();
    EXPECT_EQ(editor->tiles().size(), 1);
}
