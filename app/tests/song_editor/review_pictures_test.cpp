// Renders the song editor, its sheets, the recorder, the tile and the trim page in three looks
// into build/ui-review/ for people to look at; nothing here asserts pixels.
#include "song_editor_fixture.h"

#include "features/notes/screens/editor/recorder_sheet.h"
#include "features/notes/screens/editor/verse_meter_view.h"
#include "features/notes/ui/audio_player_tile.h"
#include "features/notes/ui/trim_recording_screen.h"
#include "kit/ui/navigator.h"
#include "kit/ui/range_slider.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "platform/playback/media_player.h"
#include "services/audio_recorder_service.h"
#include "support/await.h"
#include "support/review_looks.h"

#include "build_tree.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

namespace {

// The text ends inside the second verse with no line break after it, so a caret set to its length
// lands in that verse, as the verse meter picture needs. The same text serves as the song's
// current lyrics and as its "Version 2".
const QString kLyrics = QStringLiteral(
    "[Verse 1]\n[Am]Salt on the window, [F]lights on the bay\n[C]Ferry horn calling the [G]night away\n"
    "[Am]Somebody waiting where the [F]water meets stone\n[C]I keep on rowing, [G]rowing alone\n\n"
    "[Chorus]\n[F]Tidewater, [C]carry me home\n[G]Tidewater, I'm [Am]tired of the foam\n\n"
    "[Verse 2]\n[Am]Rope on the bollard, [F]tar on my hands\n[C]Gulls over harbour [G]arguing plans\n"
    "[Am]One more crossing [F]then I'll be done");

// Prepares one richly filled song and its files on disk before any page opens, so that a single
// test can walk through the screens and save a picture of each state. The window, navigator, clock
// and scope come from the base fixture, whose constructor has run by then.
class ReviewPictures : public SongEditorTest
{
public:
    ReviewPictures()
    {
        AudioRecorderService::resetProcessStateForTest();
        // The clock stands still until a test advances it, so times read from it are the same in
        // every run and pictures can be compared.
        clock.setNow(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 14, .hour = 10}));
        window.resize(1280, 720);
        folder = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        QDir().mkpath(folder);
        // Storage is initialised before path() is asked for the picture's location below, since
        // that answer is dereferenced at once.
        await(scope->imageStorage().init());
        // The pixels of a new QImage start out undefined; the gradient fill covers the whole
        // rectangle, so none of them reaches the saved file.
        QImage photo(160, 160, QImage::Format_RGB32);
        QPainter p(&photo);
        QLinearGradient g(0, 0, 160, 160);
        g.setColorAt(0, QColor(0x1E, 0x3A, 0x5F));
        g.setColorAt(1, QColor(0xF2, 0x99, 0x4A));
        p.fillRect(photo.rect(), g);
        p.end();
        photo.save(*scope->imageStorage().path(QStringLiteral("img_harbour.png")));
        // Only two of the song's three recordings get a file, each 6.0 seconds long to match their
        // durationMs of 6000. Nothing is written for rec_other_device.wav, and the picture of the
        // missing tile depends on that.
        for (const char* name : {"rec_1.wav", "rec_2.wav"})
            writeBytes(await(scope->audioStorage().resolve(QString::fromLatin1(name))), makeWav(6.0));
        Note song{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"),
            .body = QStringLiteral("A ferry crossing at night; the last one home. Think slow waltz, harbour sounds."),
            .lyrics = kLyrics,
            .attachments = {
                AudioAttachment{.id = QStringLiteral("a"), .fileName = QStringLiteral("rec_1.wav"), .durationMs = 6000,
                    .label = QStringLiteral("Chorus hum")},
                AudioAttachment{.id = QStringLiteral("b"), .fileName = QStringLiteral("rec_2.wav"), .durationMs = 6000,
                    .label = QStringLiteral("Riff idea")},
                AudioAttachment{.id = QStringLiteral("c"), .fileName = QStringLiteral("rec_other_device.wav"),
                    .durationMs = 41000, .label = QStringLiteral("Full take, phone")}},
            .appearance = Appearance{.imageFileName = QStringLiteral("img_harbour.png")},
            .key = QStringLiteral("Am"), .capo = 2, .timeSignature = QStringLiteral("3/4"),
            .tags = {QStringLiteral("folk"), QStringLiteral("waltz"), QStringLiteral("harbour")},
            .versions = {NoteVersion{.label = QStringLiteral("Version 2"), .lyrics = kLyrics},
                NoteVersion{.label = QStringLiteral("Version 1"), .lyrics = QStringLiteral("[Verse 1]\nSalt")}},
            .writers = {WriterSplit{.name = QStringLiteral("Mara Quill"), .percent = 60},
                WriterSplit{.name = QStringLiteral("Ilo Brand"), .percent = 40}}};
        // A copy kept apart from the stored song, because the editor works on the held one and the
        // test has to put it back.
        original = song;
        store({song});
    }

    // Names a picture by screen, state and look: "editor" and "new" give songs-editor-new-
    // followed by the look's name. It settles but does not drain, so a state that lasts only while
    // background work is pending can still be caught. Callers that want the finished state drain
    // first.
    void shoot(const QString& screen, const QString& state, const ReviewLook& look)
    {
        settle();
        window.grab().save(QStringLiteral("%1/songs-%2-%3-%4.png").arg(folder, screen, state, QString::fromLatin1(look.name)));
    }
    void closeAll()
    {
        // The pages go first, then the drain lets their last work finish; hiding the snack bar
        // after that also removes one raised during the drain, which would otherwise show in the
        // next picture.
        navigator->popUntilFirst();
        drain();
        snackBars->hideCurrent();
        settle();
    }

    QString folder;
    Note original;
};

} // namespace

TEST_F(ReviewPictures, SongEditorSheetsRecorderTileAndTrimPage)
{
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        // The theme is set before any page of this round is opened, so every page is built under
        // the look it is pictured in.
        UiTheme::instance().setTheme(reviewTheme(look));
        // Every look shows the same song, whatever the last one recorded or trimmed.
        *held(QStringLiteral("s1")) = original;

        open();
        shoot(QStringLiteral("editor"), QStringLiteral("new"), look);
        closeAll();

        open(held(QStringLiteral("s1")));
        shoot(QStringLiteral("editor"), QStringLiteral("filled"), look);
        click(QStringLiteral("songEditor.lyricsEdit"));
        shoot(QStringLiteral("editor"), QStringLiteral("editing"), look);
        {
            // The statistics line and the verse meter under the lyrics, the caret in the second verse.
            const QString text = editor->lyricsController().text();
            editor->lyricsController().setValue(text, TextSelection::collapsed(text.size()));
            // The meter follows the text only after a delay on the test clock, so time has to move
            // by that much before the picture.
            advance(NoteEditorScreen::kMeterDelayMs);
            auto* scroll = find<QScrollArea>(QStringLiteral("songEditor.scroll"));
            scroll->ensureWidgetVisible(editor->verseMeter(), 0, 40);
            shoot(QStringLiteral("editor"), QStringLiteral("meter"), look);
            // Back to the top, so the sheets that follow are pictured over the same part of the
            // page as the filled editor.
            scroll->verticalScrollBar()->setValue(0);
        }
        // Each entry pairs the state part of the file name with the call that opens the sheet. The
        // lambdas capture the fixture and read editor when they are called; std::function gives
        // their different types one common type.
        const std::pair<const char*, std::function<void()>> sheets[] = {
            {"key", [this] { editor->pickKey(); }},
            {"capo", [this] { editor->pickCapo(); }},
            {"time", [this] { editor->pickTimeSignature(); }},
            {"album", [this] { editor->pickFolder(); }},
            {"tags", [this] { editor->editTags(); }},
            {"versions", [this] { editor->showVersions(); }},
            {"arrange", [this] { editor->arrangeSections(); }},
            {"writers", [this] { editor->editWriters(); }},
        };
        for (const auto& [name, show] : sheets) {
            show();
            drain();
            shoot(QStringLiteral("editorsheet"), QString::fromLatin1(name), look);
            // Pops one route, the sheet, and leaves the editor beneath it open for the next entry.
            navigator->maybePop();
            drain();
        }
        // A write that fails: the trash cannot take the song.
        writeBytes(home.dataDir() + QStringLiteral("/trash"), "not a folder");
        editor->runMenuValue(QStringLiteral("delete"));
        settle();
        click(QStringLiteral("deleteSongDialog.delete"));
        drain();
        shoot(QStringLiteral("editor"), QStringLiteral("error"), look);
        // The blocking file is removed again, so that the path is free for the rest of this round
        // and for the next look.
        QFile::remove(home.dataDir() + QStringLiteral("/trash"));
        closeAll();

        // The recorder's stages.
        open(held(QStringLiteral("s1")));
        // Has to come before the click: with the microphone's opening held back, even a full drain
        // leaves the sheet in its checking stage. Releasing it below lets the sheet go on to
        // ready.
        scope->microphone->holdOpen();
        click(QStringLiteral("songEditor.record"));
        drain();
        shoot(QStringLiteral("recorder"), QStringLiteral("checking"), look);
        scope->microphone->releaseOpen();
        drain();
        shoot(QStringLiteral("recorder"), QStringLiteral("ready"), look);
        click(QStringLiteral("recorderSheet.record"));
        drain();
        // Puts 12.4 seconds on the test clock, so the picture shows a take under way and not one
        // that has just begun.
        advance(12400);
        shoot(QStringLiteral("recorder"), QStringLiteral("recording"), look);
        // The same button that started the take now ends it, and the drain lets it finish before
        // the recorder is opened again.
        click(QStringLiteral("recorderSheet.record"));
        drain();
        // Set up before the sheet is opened, so that the press on record meets the refusal.
        scope->microphone->refuseNextRecordings(2, QStringLiteral("disk full"));
        click(QStringLiteral("songEditor.record"));
        drain();
        click(QStringLiteral("recorderSheet.record"));
        drain();
        shoot(QStringLiteral("recorder"), QStringLiteral("failed"), look);
        closeAll();

        // The tiles: idle, playing and missing, on the song's recordings.
        *held(QStringLiteral("s1")) = original;
        open(held(QStringLiteral("s1")));
        auto* scroll = find<QScrollArea>(QStringLiteral("songEditor.scroll"));
        scroll->ensureWidgetVisible(find(QStringLiteral("songEditor.recordings")), 0, 0);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(QStringLiteral("tile"), QStringLiteral("idle"), look);
        // The first tile is rec_1.wav, which exists. Advancing 2300 ms stays well inside its 6000
        // ms, so the tile is still playing when pictured; the second toggle stops it before
        // another tile is used.
        await(editor->tiles().first()->toggle());
        advance(2300);
        shoot(QStringLiteral("tile"), QStringLiteral("playing"), look);
        await(editor->tiles().first()->toggle());
        // The button is looked up inside the last tile, the one without a file. A search by name
        // through the whole window could return the button of a different tile.
        editor->tiles().last()->findChild<QAbstractButton*>(QStringLiteral("audioTile.play"))->click();
        settle();
        shoot(QStringLiteral("tile"), QStringLiteral("missing"), look);
        closeAll();

        // The trim page: loading, filled, saving, unsupported.
        open(held(QStringLiteral("s1")));
        editor->trimRecording(QStringLiteral("a"));
        // Settling without draining leaves the loading of the recording unfinished, which is the
        // busy state; the drain after the picture completes it.
        settle();
        shoot(QStringLiteral("trim"), QStringLiteral("busy"), look);
        drain();
        auto* trim = qobject_cast<TrimRecordingScreen*>(navigator->top()->content());
        ASSERT_NE(trim, nullptr);
        // Emitting the slider's own signal changes the selection as a request from the slider
        // would, without simulating a mouse drag.
        emit trim->slider()->rangeRequested(1.2, 4.6);
        shoot(QStringLiteral("trim"), QStringLiteral("filled"), look);
        click(QStringLiteral("trimPage.save"));
        // The click only settles, so the save is still pending here; draining earlier would lose
        // this state.
        shoot(QStringLiteral("trim"), QStringLiteral("saving"), look);
        drain();
        closeAll();
        // The file has 24-bit samples, unlike the 16-bit recordings a take produces, and that is
        // what brings up the unsupported state.
        writeBytes(await(scope->audioStorage().resolve(QStringLiteral("rec_24.wav"))), makeWav(1.0, 44100, 1, 24));
        // This recording belongs to no song, so the page is built and pushed by hand and not
        // through the editor's trimRecording().
        auto* page = new TrimRecordingScreen(AudioAttachment{.fileName = QStringLiteral("rec_24.wav"),
                                                 .label = QStringLiteral("Imported take")},
            scope->audioStorage(), std::make_unique<MediaPlayer>(scope->engine, clock, MediaPlayer::EngineStart::OnPlay));
        navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("trimPage")));
        drain();
        shoot(QStringLiteral("trim"), QStringLiteral("unsupported"), look);
        closeAll();
    }
    // The theme instance is shared by the whole process, so it is put back for tests that run
    // after this one.
    UiTheme::instance().setTheme(classicLight());
}
