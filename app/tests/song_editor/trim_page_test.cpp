// The trim page over real WAV files, opened from the editor's recordings.
#include "song_editor_fixture.h"

#include "features/notes/trim/trim_recording_state.h"
#include "features/notes/ui/trim_recording_screen.h"
#include "features/notes/ui/waveform_view.h"
#include "kit/ui/navigator.h"
#include "kit/ui/range_slider.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

// The result is dereferenced unchecked, so day has to be a valid day of March.
LocalDateTime march(int day) { return *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = day, .hour = 10}); }

class TrimPageTest : public SongEditorTest
{
public:
    QString recordingPath(const QString& name) { return await(scope->audioStorage().resolve(name)); }
    // A song holding one recording made from these bytes, its editor open and its trim page on top.
    TrimRecordingScreen* trim(const QByteArray& wav, const QString& file = QStringLiteral("rec_1.wav"))
    {
        // The bytes are on disk before the song is stored and opened, because the trim page reads
        // the file as it loads. The order of store, open, trimRecording and drain matters too: the
        // editor needs the loaded song, and the drain lets loading finish before a test looks at
        // the page's state.
        writeBytes(recordingPath(file), wav);
        // The stored duration stays at 10000 ms whatever WAV is passed in, so tests with shorter
        // files also show that the page measures the file itself.
        store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"),
            .attachments = {AudioAttachment{.id = QStringLiteral("a"), .createdAt = march(1), .fileName = file,
                .durationMs = 10000, .label = QStringLiteral("Chorus")}},
            .createdAt = march(1), .updatedAt = march(2)}});
        open(held(QStringLiteral("s1")));
        editor->trimRecording(QStringLiteral("a"));
        drain();
        // The cast gives null when some other page is on top, which is why callers assert the
        // result before using it.
        return qobject_cast<TrimRecordingScreen*>(navigator->top()->content());
    }
    // Hashes the whole file, so a test can tell that a source recording is unchanged byte for byte
    // without holding both copies.
    static QByteArray digest(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
};

} // namespace

TEST_F(TrimPageTest, NudgedInByTwoAndAHalfSecondsEachSideItSavesAFiveSecondCopyBesideTheSource)
{
    TrimRecordingScreen* page = trim(makeWav(10.0));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->state().isLoading());
    const QByteArray before = digest(recordingPath(QStringLiteral("rec_1.wav")));
    EXPECT_EQ(find<TextLabel>(QStringLiteral("trimPage.label"))->text(), QStringLiteral("Chorus"));
    // Each press moves its edge by 0.1 s, so 25 presses give 2.5 s from either end. Alternating
    // the two buttons shrinks the span evenly from 10 s to 5 s, which stays well above the
    // shortest span the page accepts.
    for (int i = 0; i < 25; ++i) {
        click(QStringLiteral("trimPage.start.plus"));
        click(QStringLiteral("trimPage.end.minus"));
    }
    // A tolerance is needed because 0.1 has no exact binary form and repeated steps gather
    // rounding error. The slider check below compares more strictly, since the slider should show
    // the very value the state holds.
    EXPECT_NEAR(page->state().rangeStart(), 2.5, 1e-9);
    EXPECT_NEAR(page->state().rangeEnd(), 7.5, 1e-9);
    EXPECT_EQ(find<TextLabel>(QStringLiteral("trimPage.length"))->text(), QStringLiteral("Length 0:05"));
    EXPECT_DOUBLE_EQ(page->slider()->start(), page->state().rangeStart());

    click(QStringLiteral("trimPage.save"));
    drain();
    // A successful save closes the trim page by itself, leaving the editor on top with the copy
    // appended after the source.
    EXPECT_EQ(navigator->top()->content(), editor.data());
    const auto& attachments = editor->note()->attachments;
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[1].label, QStringLiteral("Chorus (trim)"));
    EXPECT_EQ(attachments[1].durationMs, 5000);
    EXPECT_TRUE(attachments[1].fileName.startsWith(QStringLiteral("trim_")));
    // Five seconds of 16-bit mono at 44100 Hz is 5 × 44100 × 2 = 441000 bytes, plus a 44-byte WAV
    // header.
    EXPECT_EQ(QFileInfo(recordingPath(attachments[1].fileName)).size(), 441044);
    EXPECT_EQ(digest(recordingPath(QStringLiteral("rec_1.wav"))), before);
    EXPECT_EQ(storedSong(QStringLiteral("s1")).value(QStringLiteral("attachments")).toArray().size(), 2);
}

TEST_F(TrimPageTest, TheSliderTakesOnlySpansTheStateAcceptsAndTheWaveformColoursTheSelection)
{
    TrimRecordingScreen* page = trim(makeWav(4.0));
    ASSERT_NE(page, nullptr);
    // Emitting the signal stands in for a drag. The slider's thumbs follow the state's answer, so
    // reading them back shows whether the request was accepted.
    emit page->slider()->rangeRequested(1.0, 2.0);
    settle();
    EXPECT_DOUBLE_EQ(page->slider()->start(), 1.0);
    EXPECT_DOUBLE_EQ(page->slider()->end(), 2.0);
    // Shorter than a quarter second: refused, the thumbs stay.
    emit page->slider()->rangeRequested(1.0, 1.1);
    settle();
    EXPECT_DOUBLE_EQ(page->slider()->end(), 2.0);

    const QColor primary = uiColours().primary;
    const WaveformView* waveform = page->waveform();
    // Maps a fraction of the recording to one of 220 bars. In a 4-second file, 1.0 to 2.0 s covers
    // fractions 0.25 to 0.5, so bar(0.37), which is 81, lies inside the selection, while 22 and
    // 132 lie on either side of it.
    const auto bar = [](double fraction) { return std::size_t(fraction * 220); };
    EXPECT_EQ(waveform->barColour(bar(0.37)), primary);
    EXPECT_EQ(waveform->barColour(bar(0.10)), withOpacity(primary, 0.35));
    EXPECT_EQ(waveform->barColour(bar(0.60)), withOpacity(primary, 0.35));
    // What is painted agrees, at the middle of each bar, right up to the selection's edges.
    QImage painted(waveform->size(), QImage::Format_ARGB32_Premultiplied);
    // A transparent background leaves the alpha of the faint bars intact, so it can be compared
    // with the 0.35 opacity of unselected bars.
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        waveform->paintBars(painter, waveform->size());
    }
    // Samples the centre of a bar's slot at half height. With an image 440 pixels wide a slot is 2
    // pixels, so bar 81 is read at x = 163.
    const auto paintedAt = [&](std::size_t i) {
        const double slot = double(painted.width()) / 220;
        return painted.pixelColor(int((double(i) + 0.5) * slot), painted.height() / 2);
    };
    // The premultiplied format rounds colour channels at low alpha, and reading them back
    // magnifies that error. At 0.35 opacity alpha is about 89, so half a step becomes roughly 1.4,
    // hence the allowance of 3 on colour.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.alpha() - b.alpha()) <= 1 && std::abs(a.red() - b.red()) <= 3
            && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
    };
    // The edges are taken from the colours the view reports, not computed here, so the test does
    // not depend on how a bar at the boundary is rounded. value_or keeps the first index once it
    // is set.
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = 0; i < 220; ++i) {
        if (waveform->barColour(i) == primary) {
            first = first.value_or(i);
            last = i;
        }
    }
    ASSERT_TRUE(first);
    // Neighbours just outside both edges are included to catch an offset of one bar between
    // barColour and the painting. Subtracting and adding one stays in range because the selection
    // begins and ends well inside the file.
    for (const std::size_t i : {bar(0.10), *first - 1, *first, bar(0.37), last, last + 1, bar(0.60)})
        EXPECT_TRUE(near(paintedAt(i), waveform->barColour(i))) << "bar " << i << " painted "
            << paintedAt(i).name(QColor::HexArgb).toStdString();

    // Painting again needs a change of what it draws.
    const int repaints = waveform->repaintsAsked();
    // This is the span already in force, so the state does not change and the count of requested
    // repaints must stay where it was.
    emit page->slider()->rangeRequested(1.0, 2.0);
    settle();
    EXPECT_EQ(waveform->repaintsAsked(), repaints);
}

TEST_F(TrimPageTest, A24BitFileShowsTheUnsupportedTextAndNoSaveCopy)
{
    TrimRecordingScreen* page = trim(makeWav(1.0, 44100, 1, 24));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->state().isFailed());
    auto* text = find<TextLabel>(QStringLiteral("trimPage.unsupported"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(),
        QStringLiteral("Trimming works on recordings made in the app (WAV). Imported files can’t be trimmed here."));
    EXPECT_FALSE(find(QStringLiteral("trimPage.save"))->isVisible());
    // A back request still works on the failed page and leaves the song with its one recording.
    navigator->maybePop();
    drain();
    EXPECT_EQ(editor->note()->attachments.size(), 1);
}

TEST_F(SongEditorTest, ImportAttachesTheCopyWithItsNameAsLabelAndACancelledDialogChangesNothing)
{
    store({Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"), .createdAt = march(1),
        .updatedAt = march(2)}});
    open(held(QStringLiteral("s1")));
    // An empty selection plays the part of a cancelled dialog.
    scope->files->queueOpen({});
    await(editor->importAudio());
    drain();
    EXPECT_TRUE(editor->note()->attachments.isEmpty());
    EXPECT_TRUE(snackText().isEmpty());

    // A file no player can read is attached all the same, with no length.
    const QString picked = home.path() + QStringLiteral("/Voice memo 3.m4a");
    // The content is plain text under an audio extension, so no length can be read and the
    // attachment gets a duration of 0. The label comes from the picked name without its extension,
    // while the stored copy gets an imp_ name that keeps the extension.
    writeBytes(picked, "not audio at all");
    scope->files->queueOpen({picked});
    await(editor->importAudio());
    drain();
    ASSERT_EQ(editor->note()->attachments.size(), 1);
    const AudioAttachment& a = editor->note()->attachments.first();
    EXPECT_EQ(a.label, QStringLiteral("Voice memo 3"));
    EXPECT_EQ(a.durationMs, 0);
    EXPECT_TRUE(a.fileName.startsWith(QStringLiteral("imp_")));
    EXPECT_TRUE(a.fileName.endsWith(QStringLiteral(".m4a")));
    EXPECT_EQ(storedSong(QStringLiteral("s1")).value(QStringLiteral("attachments")).toArray().size(), 1);
}
