/*
 * Hums into a fake microphone and checks the whole path through HumCaptureScreen: frames become
 * notes, notes become chips, and chips can be played, copied, snapped to a key or handed on to a
 * song or the loop lab. The fixture registers the screen as a tool, replaces the pages it leads to
 * with recorders and keeps hold of the newest pitch source. Each poll is one frame followed by one
 * step of the manual clock. Work that finishes outside the clock, such as starting a tone, is
 * awaited with settle or settleUntil.
 */
#include "voice_fixture.h"

#include "core/async.h"
#include "core/soundfont/soundfont_engine.h"
#include "features/voice/screens/hum_capture_screen.h"
#include "kit/ui/chip.h"
#include "kit/ui/navigator.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/snack_bar_host.h"
#include "models/note.h"
#include "platform/fakes/fake_sharing.h"
#include "platform/playback/fake_playback_engine.h"
#include "services/audio_recorder_service.h"
#include "services/tone/tone_player.h"
#include "support/console_capture.h"

#include <QPointer>

#include <cmath>
#include <map>
#include <vector>

namespace {

// Equal temperament from A4: 69 gives 440, and 60 gives 440 * 2^(-9/12), about 261.6, which is why
// a C4 shows up as tone 262 below.
double hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Counts the paints each watched widget receives.
class PaintCounter final : public QObject
{
public:
    void watch(QWidget* widget)
    {
        // Counts are kept by object name, so watched widgets need distinct names. Watching one
        // again starts its count from zero.
        widget->installEventFilter(this);
        counts[widget->objectName()] = 0;
    }
    std::map<QString, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[watched->objectName()];
        // Lets the event through, so the widget still paints.
        return false;
    }
};

// Holds the fakes the screen runs on and what it passed to other pages.
class HumCaptureScreenTest : public ToolsTest
{
protected:
    HumCaptureScreenTest()
    {
        // openTool finds the screen under this name. Each opening gets its own TonePlayer, while
        // the playback engine is shared, so its voices add up over a whole test.
        scope.appRoutes.toolScreens.insert(QStringLiteral("humCapture"), [this](QWidget* parent) -> QWidget* {
            return new HumCaptureScreen(*scope.tools, scope.appRoutes, sharing, sources,
                std::make_unique<TonePlayer>(ToneVoice::piano, playback, soundFont), parent);
        });
        // Stands in for the song editor: it records the arguments and returns a bare widget, so
        // there is a real page to pop afterwards.
        scope.appRoutes.songEditor = [this](std::shared_ptr<Note> note, const QString& folderId, bool record) -> QWidget* {
            songNotes.push_back(note);
            songFolders << folderId;
            songRecords.push_back(record);
            return new QWidget;
        };
        scope.appRoutes.loopLab = [this](LoopLabInputs inputs) -> QWidget* {
            labInputs.push_back(inputs);
            return new QWidget;
        };
    }
    // Runs while the base fixture and its scope still exist.
    ~HumCaptureScreenTest() override { flushPreferences(); }

    HumCaptureScreen* open()
    {
        // The returned task is not awaited here; settle is enough for the page to appear. Null if
        // no screen was built.
        fireAndForget(scope.tools->openTool(firstPage, QStringLiteral("humCapture")));
        settle();
        return window.findChild<HumCaptureScreen*>();
    }
    // One frame a poll.
    void hum(int midi, int polls)
    {
        for (int i = 0; i < polls; ++i) {
            // The frame has to be there before the clock moves, because the advance triggers the
            // poll that reads it. A poll is 40 ms, so 5 polls make a note of 200 ms.
            source->sing(hz(midi));
            clock.advance(HumCaptureScreen::kPollMs);
        }
        settle();
    }
    void rest(int polls)
    {
        for (int i = 0; i < polls; ++i) {
            // Silent frames end the current note; without them two equal pitches in a row would
            // run together.
            source->hush();
            clock.advance(HumCaptureScreen::kPollMs);
        }
        settle();
    }
    void capture(HumCaptureScreen* screen, const std::vector<int>& melody)
    {
        // The toggle flips the state, so the screen must not be listening when this is called.
        // Eight frames are enough for a note to count and six of silence to end it.
        clickPart(screen, QStringLiteral("hum.toggle"));
        for (const int m : melody) {
            hum(m, 8);
            rest(6);
        }
        clickPart(screen, QStringLiteral("hum.toggle"));
    }
    QStringList chips(const QWidget* screen) const
    {
        QStringList names;
        // Chips are numbered from 0 without gaps, so the first missing number ends the list.
        for (int i = 0;; ++i) {
            auto* chip = screen->findChild<Chip*>(QStringLiteral("hum.note.") + QString::number(i));
            if (!chip)
                return names;
            names << chip->text();
        }
    }
    static QString buttonLabel(const QWidget* screen, const char* name)
    {
        auto* button = screen->findChild<QAbstractButton*>(QString::fromLatin1(name));
        // A visible marker, so a missing button fails with a readable message instead of a null
        // access.
        return button ? button->text() : QStringLiteral("<none>");
    }
    QString snackText() const
    {
        SnackBarHost* bars = SnackBarHost::of(firstPage);
        return bars->current().isClosed() ? QString() : bars->current().text();
    }
    // The tones started so far, as sound names.
    std::vector<std::string> tones() const
    {
        // The fake keeps voices that have finished, so this is the full history in starting order.
        std::vector<std::string> names;
        for (const auto& voice : playback->voices())
            names.push_back(playback->nameOf(voice.source));
        return names;
    }

    // Shared by every source the factory makes, so its counts outlast the page that owned a
    // source.
    std::shared_ptr<SourceLog> log = std::make_shared<SourceLog>();
    // Not owned: the screen holds the source through the unique_ptr, so this is valid only while
    // the page opened last is still there.
    FakePitchSource* source = nullptr;
    PitchSourceFactory sources = [this] {
        auto made = std::make_unique<FakePitchSource>(log);
        source = made.get();
        return made;
    };
    std::shared_ptr<FakeSharing> sharing = std::make_shared<FakeSharing>();
    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    // There is no file behind this path, so the tests do not depend on an installed sound font.
    SoundFontEngine soundFont{QStringLiteral("/nonexistent/none.sf2")};
    // These three lists grow together, one entry for each opening of the song editor.
    std::vector<std::shared_ptr<Note>> songNotes;
    QStringList songFolders;
    std::vector<bool> songRecords;
    std::vector<LoopLabInputs> labInputs;
};

} // namespace

TEST_F(HumCaptureScreenTest, AHummedMelodyBecomesChipsAndFramesCountOnlyWhileListening)
{
    auto* screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(log->starts, 1) << "the microphone runs from the moment the page opens";
    EXPECT_EQ(shownText(screen, QStringLiteral("hum.empty")), QStringLiteral("Your notes will appear here."));
    EXPECT_EQ(shownText(screen, QStringLiteral("hum.holdHint")), QStringLiteral("<hidden>"));
    // Ten frames would be plenty for a note, so an empty list proves that they were ignored and
    // not merely too short.
    hum(60, 10);
    EXPECT_TRUE(chips(screen).isEmpty()) << "frames are dropped while not listening";

    clickPart(screen, QStringLiteral("hum.toggle"));
    EXPECT_EQ(shownText(screen, QStringLiteral("hum.hint")),
        QStringLiteral("Hum or sing your melody — one clear note at a time works best."));
    hum(60, 12);
    EXPECT_EQ(shownText(screen, QStringLiteral("hum.live")), QStringLiteral("C4"));
    rest(6);
    EXPECT_EQ(shownText(screen, QStringLiteral("hum.live")), QStringLiteral("—"));
    // Four frames are dropped here, while the playback test keeps a note of five.
    hum(64, 4); // too short to count
    rest(6);
    hum(67, 8);
    // There is no rest after the G4: stopping has to finish the note still being held.
    clickPart(screen, QStringLiteral("hum.toggle"));
    EXPECT_EQ(chips(screen), (QStringList{QStringLiteral("C4"), QStringLiteral("G4")}));
    // One tick for each frame hummed, so the 12 polls of the C4 can be read back as its length.
    EXPECT_EQ(screen->tracker().notes().front().ticks, 12);
    EXPECT_EQ(shownText(screen, QStringLiteral("hum.holdHint")), QStringLiteral("Hold a note to remove it."));
}

TEST_F(HumCaptureScreenTest, APollRepaintsTheReadoutButNotTheHeaderOrTheButtons)
{
    auto* screen = open();
    ASSERT_TRUE(screen);
    clickPart(screen, QStringLiteral("hum.toggle"));
    hum(60, 8);
    rest(6);
    ASSERT_EQ(chips(screen), QStringList{QStringLiteral("C4")});
    // The first chip is already in place, so the change of layout it brings is not counted. The
    // hum below is not followed by a rest, so its note is still open and adds no chip.
    PaintCounter paints;
    for (const char* name : {"toolHeader", "hum.toggle", "hum.play", "hum.key", "hum.live"})
        paints.watch(screen->findChild<QWidget*>(QString::fromLatin1(name)));
    hum(62, 8);
    EXPECT_EQ(shownText(screen, QStringLiteral("hum.live")), QStringLiteral("D4"));
    EXPECT_GE(paints.counts[QStringLiteral("hum.live")], 1);
    for (const char* name : {"toolHeader", "hum.toggle", "hum.play", "hum.key"})
        EXPECT_EQ(paints.counts[QString::fromLatin1(name)], 0) << name;
}

TEST_F(HumCaptureScreenTest, TheKeySheetSnapsLaterNotesAndHandsChordsToTheLoopLab)
{
    auto* screen = open();
    clickPart(screen, QStringLiteral("hum.key"));
    ASSERT_TRUE(window.findChild<QWidget*>(QStringLiteral("humKey")));
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("humKey.hear"))->isEnabled()) << "no key yet";
    clickPart(&window, QStringLiteral("humKey.2"));
    EXPECT_TRUE(window.findChild<Chip*>(QStringLiteral("humKey.2"))->isSelected());
    EXPECT_FALSE(window.findChild<Chip*>(QStringLiteral("humKey.any"))->isSelected());
    EXPECT_EQ(screen->findChild<Chip*>(QStringLiteral("hum.key"))->text(), QStringLiteral("Key: D major"));
    clickPart(&window, QStringLiteral("humKey.hear"));
    // D major from D4, one stagger apart on the clock.
    for (std::size_t started = 1; started <= 3; ++started) {
        // Starting a tone takes real event processing, so each one is awaited before the clock
        // moves on. Advancing 270 ms at once would not show the stagger.
        settleUntil([this, started] { return playback->voices().size() == started; });
        clock.advance(90);
    }
    // D4, F sharp 4 and A4: the D major triad, rounded to whole hertz.
    EXPECT_EQ(tones(), (std::vector<std::string>{"tone_piano_294.wav", "tone_piano_370.wav", "tone_piano_440.wav"}));
    navigator->pop();
    settle();

    capture(screen, {64, 64, 67, 67, 69});
    EXPECT_EQ(chips(screen), (QStringList{QStringLiteral("E4"), QStringLiteral("E4"), QStringLiteral("G4"),
                                 QStringLiteral("G4"), QStringLiteral("A4")}));
    clickPart(screen, QStringLiteral("hum.loopLab"));
    ASSERT_EQ(labInputs.size(), 1u);
    // Repeated notes give one chord: E E G G A becomes E G A, and in D major the chord on E is
    // minor while those on G and A are major.
    EXPECT_EQ(labInputs[0].chords, QStringLiteral("Em G A"));
    EXPECT_EQ(labInputs[0].key, 2);
    EXPECT_FALSE(labInputs[0].loopSpec || labInputs[0].projectId || labInputs[0].loopTrackId);

    clickPart(screen, QStringLiteral("hum.key"));
    clickPart(&window, QStringLiteral("humKey.6"));
    clickPart(&window, QStringLiteral("humKey.mode.minor"));
    // The key's label uses the sharp sign, unlike the chips and the chords handed over below.
    EXPECT_EQ(screen->findChild<Chip*>(QStringLiteral("hum.key"))->text(), QStringLiteral("Key: F♯ minor"));
    navigator->pop();
    settle();
    clickPart(screen, QStringLiteral("hum.clear"));
    capture(screen, {66, 69, 73});
    EXPECT_EQ(chips(screen), (QStringList{QStringLiteral("F#4"), QStringLiteral("A4"), QStringLiteral("C#5")}));
    clickPart(screen, QStringLiteral("hum.loopLab"));
    ASSERT_EQ(labInputs.size(), 2u);
    EXPECT_EQ(labInputs[1].chords, QStringLiteral("F#m A C#m")) << "the Loop Lab reads sharps as #";
    EXPECT_EQ(labInputs[1].key, 6);
}

TEST_F(HumCaptureScreenTest, StartASongCopyAndClearWithUndo)
{
    auto* screen = open();
    capture(screen, {60, 62, 64});
    clickPart(screen, QStringLiteral("hum.song"));
    ASSERT_EQ(songNotes.size(), 1u);
    EXPECT_EQ(songNotes[0]->body, QStringLiteral("Melody: C4 D4 E4"));
    EXPECT_TRUE(songNotes[0]->title.isEmpty());
    // A single opening with an empty folder and without recording, so the editor starts on a plain
    // new song.
    EXPECT_EQ(songFolders, QStringList{QString()});
    EXPECT_FALSE(songRecords[0]);
    navigator->pop();
    settle();

    clickPart(screen, QStringLiteral("hum.copy"));
    EXPECT_EQ(sharing->copiedTexts(), QStringList{QStringLiteral("C4 D4 E4")});
    EXPECT_EQ(snackText(), QStringLiteral("Melody copied"));

    clickPart(screen, QStringLiteral("hum.clear"));
    EXPECT_TRUE(chips(screen).isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Cleared 3 notes"));
    // The undo has to bring back all three notes, not just the last.
    clickPart(&window, QStringLiteral("snackBar.action"));
    EXPECT_EQ(chips(screen).size(), 3);

    // Hold the first chip: it goes, with no undo.
    QWidget* first = screen->findChild<QWidget*>(QStringLiteral("hum.note.0"));
    QTest::mousePress(first, Qt::LeftButton);
    // The hold fires on the clock while the button is still down; releasing first would make it a
    // plain click.
    clock.advance(PressAndHold::kHoldMs);
    QTest::mouseRelease(first, Qt::LeftButton);
    settle();
    EXPECT_EQ(chips(screen), (QStringList{QStringLiteral("D4"), QStringLiteral("E4")}));
    // The chips are renumbered after a removal: E4 was number 2 and is now number 1. Removing it
    // leaves D4 alone, which tests the singular text below.
    QWidget* second = screen->findChild<QWidget*>(QStringLiteral("hum.note.1"));
    QTest::mousePress(second, Qt::LeftButton);
    clock.advance(PressAndHold::kHoldMs);
    QTest::mouseRelease(second, Qt::LeftButton);
    settle();
    clickPart(screen, QStringLiteral("hum.clear"));
    EXPECT_EQ(snackText(), QStringLiteral("Cleared 1 note"));
}

TEST_F(HumCaptureScreenTest, PlaybackPacesNotesByLengthAndEndsWhenTheMelodyChanges)
{
    auto* screen = open();
    clickPart(screen, QStringLiteral("hum.toggle"));
    hum(60, 5); // 200 ms: waits the 220 ms floor
    rest(6);
    hum(64, 30); // 1.2 s: waits the 800 ms cap
    rest(6);
    hum(67, 10);
    clickPart(screen, QStringLiteral("hum.toggle"));
    ASSERT_EQ(chips(screen).size(), 3);

    clickPart(screen, QStringLiteral("hum.play"));
    settleUntil([this] { return playback->voices().size() == 1; });
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_EQ(buttonLabel(screen, "hum.play"), QStringLiteral("Playing…"));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("hum.play"))->isEnabled());
    // The note lasted 5 * 40 = 200 ms, below the floor, so the next one is due at 220: nothing at
    // 219, a second voice 1 ms later.
    clock.advance(219);
    settle();
    EXPECT_EQ(playback->voices().size(), 1u);
    clock.advance(1);
    settleUntil([this] { return playback->voices().size() == 2; });
    // The same check for the cap: 30 * 40 = 1200 ms is cut to 800.
    clock.advance(799);
    settle();
    EXPECT_EQ(playback->voices().size(), 2u);
    clock.advance(1);
    settleUntil([this] { return playback->voices().size() == 3; });
    // 10 polls are 400 ms, between the two limits, so this length is used as it is. The screen
    // counts as playing until the last note has had its time.
    clock.advance(400);
    settleUntil([screen] { return !screen->isPlaying(); });
    EXPECT_EQ(buttonLabel(screen, "hum.play"), QStringLiteral("Play it back"));
    EXPECT_EQ(tones(), (std::vector<std::string>{"tone_piano_262.wav", "tone_piano_330.wav", "tone_piano_392.wav"}));

    // Removing a chip while it plays ends the playback at once.
    clickPart(screen, QStringLiteral("hum.play"));
    // Voices add up: three from the first run and the first note of the second.
    settleUntil([this] { return playback->voices().size() == 4; });
    QWidget* chip = screen->findChild<QWidget*>(QStringLiteral("hum.note.2"));
    QTest::mousePress(chip, Qt::LeftButton);
    clock.advance(PressAndHold::kHoldMs);
    QTest::mouseRelease(chip, Qt::LeftButton);
    settle();
    EXPECT_FALSE(screen->isPlaying());
    clock.advance(5000);
    settle();
    EXPECT_EQ(playback->voices().size(), 4u) << "nothing more plays";
}

TEST_F(HumCaptureScreenTest, RefusedOrSilentMicrophonesAreShown)
{
    ConsoleCapture console;
    // Set before opening, because the page asks for the microphone as soon as it is built.
    log->permission = false;
    auto* denied = open();
    EXPECT_TRUE(denied->isMicDenied());
    EXPECT_EQ(shownText(denied, QStringLiteral("hum.denied")), QStringLiteral("Microphone access is needed to hear your melody."));
    EXPECT_EQ(log->starts, 0);
    navigator->pop();
    settle();

    log->permission = true;
    auto* screen = open();
    // An ordinary stream error must leave the hint alone; the no-audio error below is the one that
    // replaces it and is logged.
    emit source->framesError(QStringLiteral("stream hiccup"));
    settle();
    EXPECT_EQ(shownText(screen, QStringLiteral("hum.hint")),
        QStringLiteral("Capture the tune in your head before it escapes: tap the mic and hum it."));
    emit source->framesError(QString::fromLatin1(TunerService::kNoAudio));
    settle();
    EXPECT_EQ(shownText(screen, QStringLiteral("hum.hint")), AudioRecorderService::openFailureMessage());
    EXPECT_TRUE(console.taken().contains(QStringLiteral("[voice] no audio from the microphone")));
}

TEST_F(HumCaptureScreenTest, LeavingStopsPollingPlaybackAndTheMicrophone)
{
    auto* screen = open();
    capture(screen, {60, 64});
    clickPart(screen, QStringLiteral("hum.play"));
    // Leaves the page in the middle of playback, with the second note still to come.
    settleUntil([this] { return playback->voices().size() == 1; });
    navigator->pop();
    settle();
    EXPECT_FALSE(window.findChild<HumCaptureScreen*>());
    // Far beyond the 8 * 40 = 320 ms wait of the first note, so a playback that went on would have
    // started another voice.
    clock.advance(5000);
    settle();
    EXPECT_EQ(playback->voices().size(), 1u) << "the playback stops at its next note";
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(log->disposes, 1);
}

// Renders the page into build/ui-review/.
TEST_F(HumCaptureScreenTest, ReviewPictures)
{
    // Saves five pictures for each look. The look is applied before the page is opened, and
    // permission is granted again because the previous round ended with it refused.
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        log->permission = true;
        auto* screen = open();
        saveReview(QStringLiteral("voice-hum-empty-") + QLatin1String(look.name));
        clickPart(screen, QStringLiteral("hum.toggle"));
        hum(62, 8);
        rest(6);
        // No rest before the next four frames: together they make one note of eight, and the
        // picture catches it half way.
        hum(66, 4);
        saveReview(QStringLiteral("voice-hum-listening-") + QLatin1String(look.name));
        hum(66, 4);
        rest(6);
        for (const int m : {69, 71, 69, 66, 64, 62, 62, 64, 66, 69, 74, 73, 71, 69})
            hum(m, 6), rest(6);
        clickPart(screen, QStringLiteral("hum.toggle"));
        saveReview(QStringLiteral("voice-hum-filled-") + QLatin1String(look.name));
        clickPart(screen, QStringLiteral("hum.key"));
        clickPart(&window, QStringLiteral("humKey.2"));
        saveReview(QStringLiteral("voice-hum-keysheet-") + QLatin1String(look.name));
        // Two pops: the key sheet first, then the page itself, so that the refused microphone is
        // shown on a newly opened page.
        navigator->pop();
        settle();
        navigator->pop();
        settle();
        log->permission = false;
        open();
        saveReview(QStringLiteral("voice-hum-denied-") + QLatin1String(look.name));
        navigator->pop();
        settle();
    }
}
