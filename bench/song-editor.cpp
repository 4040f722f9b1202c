// tools/bench song-editor: the song editor in a 1280×720 offscreen window against bare Qt widgets
// doing the same work. (1) Opening a song with a 10 KB lyric and 20 recordings to its first
// painted frame, against a QPlainTextEdit with the same text and 20 QLabels. (2) 200 keystrokes at
// the end of the lyrics, each to its repaint, against the same keys into the bare QPlainTextEdit.
// (3) 100 range changes of the trim page's waveform, each repainted, against a bare QPainter
// drawing 220 lines in the same 1280×120 area (frame budget 8 ms). The last line is
// "song-editor: ratio R (goal 3.0)", R being the worst of the three ratios.
#include "editor_scope.h"

#include "core/clock.h"
#include "features/lyrics/ui/editor/lyrics_field.h"
#include "features/notes/screens/editor/note_editor_screen.h"
#include "features/notes/ui/waveform_view.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kOpenRuns = 15;
constexpr int kKeys = 200;
constexpr int kRangeChanges = 100;

// Sorts its own copy, so the caller's order stays. v must not be empty; with 15 runs the result is
// element 7, the eighth smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString makeLyric()
{
    const char* chords[] = {"Am", "F", "C", "G", "Dm", "Em"};
    const char* words[] = {"salt", "window", "harbour", "night", "ferry", "rope", "lantern", "tide", "stone", "home"};
    std::mt19937 rng(7);
    QString text;
    int line = 0;
    while (text.size() < 10 * 1024) {
        if (line % 8 == 0)
            text += QStringLiteral("[%1 %2]\n").arg(line % 16 == 0 ? QStringLiteral("Verse") : QStringLiteral("Chorus")).arg(line / 8 + 1);
        text += QStringLiteral("[%1]").arg(QString::fromLatin1(chords[rng() % 6]));
        for (int w = 0; w < 4; ++w)
            text += QString::fromLatin1(words[rng() % 10]) + u' ';
        text += u'\n';
        ++line;
    }
    return text;
}

QByteArray smallWav()
{
    // The length is passed explicitly because the header contains zero bytes, at which a plain C
    // string would end.
    QByteArray wav("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00data\x00\x00\x00\x00",
        44);
    return wav;
}

// Shows page in a 1280×720 window and paints it once; answers the milliseconds taken.
double timeToFirstFrame(const std::function<QWidget*()>& make)
{
    QElapsedTimer t;
    // Started before the window exists, so building the window, the page and the layout all count.
    // The window and its page are destroyed after the return value has been computed, which leaves
    // teardown out.
    t.start();
    QWidget window;
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(make());
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    // Paints synchronously into the image, so the frame does not wait for the event loop to
    // deliver a paint event.
    window.render(&frame);
    return t.nsecsElapsed() / 1e6;
}

// Answers the mean milliseconds per key, not a median: one timer spans all the keys. The field
// must already be in a shown window, since otherwise there would be no repaint to measure.
double keystrokes(QWidget* field, QWidget* window)
{
    field->setFocus();
    QTextCursor cursor;
    // The two editor classes share no base that offers moveCursor, so each is tried in turn. A
    // widget of neither kind keeps its cursor where it was.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        plain->moveCursor(QTextCursor::End);
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        rich->moveCursor(QTextCursor::End);
    }
    // Drains what the focus and cursor changes posted, so that work is not charged to the first
    // key.
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    // Each key is delivered, then its repaint: the event loop paints what the key made dirty.
    for (int i = 0; i < kKeys; ++i) {
        QTest::keyClick(field, char('a' + i % 26));
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    (void)window;
    return t.nsecsElapsed() / 1e6 / kKeys;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    QTemporaryDir home;
    const QString dataDir = home.path() + QStringLiteral("/data");
    QDir().mkpath(dataDir + QStringLiteral("/recordings"));
    // A clock with a fixed date, installed globally before the scope and the pages are made, so
    // that dates they take from it do not vary between runs.
    ManualClock clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 14, .hour = 10}));
    Clock::setInstance(&clock);
    EditorScope scope(dataDir, clock);

    const QString lyric = makeLyric();
    // This one note record is shared by the opening runs and the typing test; its attachments are
    // filled in before any page sees it.
    auto note = std::make_shared<Note>(Note{.id = QStringLiteral("s1"), .title = QStringLiteral("Tidewater"), .lyrics = lyric});
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("rec_%1.wav").arg(i);
        QFile f(dataDir + QStringLiteral("/recordings/") + name);
        f.open(QIODevice::WriteOnly);
        f.write(smallWav());
        note->attachments.append(AudioAttachment{.id = QStringLiteral("r%1").arg(i), .fileName = name,
            .durationMs = 1000 + i, .label = QStringLiteral("Take %1").arg(i + 1)});
    }

    // (1) Opening.
    std::vector<double> ours, bare;
    // The two sides alternate within a run, so a machine that slows down or speeds up affects
    // both. No run is discarded as a warm-up; the median keeps a slow first one from deciding the
    // result.
    for (int run = 0; run < kOpenRuns; ++run) {
        ours.push_back(timeToFirstFrame([&]() {
            auto* navigator = new Navigator;
            new SnackBarHost(navigator);
            navigator->pushRoute(new Route(RouteKind::page, new NoteEditorScreen(scope, note), QStringLiteral("songEditor")));
            return navigator;
        }));
        // Handles events left over from the closed window before the next timer starts.
        QApplication::processEvents();
        bare.push_back(timeToFirstFrame([&]() {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->addWidget(new QPlainTextEdit(lyric));
            for (int i = 0; i < 20; ++i)
                column->addWidget(new QLabel(QStringLiteral("Take %1").arg(i + 1)));
            return page;
        }));
        QApplication::processEvents();
    }
    const double openOurs = median(ours), openBare = median(bare);
    std::printf("open to first frame: %.2f ms (bare %.2f ms), ratio %.2f\n", openOurs, openBare, openOurs / openBare);

    // (2) Keystrokes at the end of the lyrics.
    double typeOurs = 0, typeBare = 0;
    {
        QWidget window;
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new Navigator;
        new SnackBarHost(navigator);
        layout->addWidget(navigator);
        auto* editor = new NoteEditorScreen(scope, note);
        navigator->pushRoute(new Route(RouteKind::page, editor, QStringLiteral("songEditor")));
        window.show();
        QApplication::processEvents();
        // The lyrics are opened for editing through the button, as a user would, and the events
        // are processed before the field is looked up. Both findChild calls depend on the object
        // names used by the editor screen; renaming them there breaks this step.
        editor->findChild<QAbstractButton*>(QStringLiteral("songEditor.lyricsEdit"))->click();
        QApplication::processEvents();
        QWidget* field = editor->findChild<LyricsField*>();
        // The field's end in view, as after scrolling down to type there.
        editor->findChild<QScrollArea*>(QStringLiteral("songEditor.scroll"))->ensureVisible(0, field->y() + field->height(), 0, 200);
        typeOurs = keystrokes(field, &window);
    }
    {
        QWidget window;
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QPlainTextEdit(lyric);
        layout->addWidget(edit);
        window.show();
        QApplication::processEvents();
        typeBare = keystrokes(edit, &window);
    }
    std::printf("keystroke to repaint: %.3f ms (bare %.3f ms), ratio %.2f\n", typeOurs, typeBare, typeOurs / typeBare);

    // (3) Range changes of the trim waveform.
    std::vector<double> peaks(220);
    // Heights run from 0.2 to 1.0, so each bar is visible. The same values feed both sides: the
    // view gets a shared copy, and the bare painter reads this vector.
    for (std::size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = 0.2 + 0.8 * std::abs(std::sin(double(i) / 9.0));
    WaveformView waveform;
    waveform.resize(1280, 120);
    waveform.setPeaks(std::make_shared<const std::vector<double>>(peaks));
    waveform.setColours(QColor(0x3F, 0x51, 0xB5), QColor(0x3F, 0x51, 0xB5, 89));
    QImage area(1280, 120, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer t;
    t.start();
    double worst = 0;
    for (int i = 0; i < kRangeChanges; ++i) {
        QElapsedTimer one;
        one.start();
        // Start and end both change each time, and the range never becomes empty: the start cycles
        // through 0 to 0.39 while the end climbs from 0.5 to 0.896. At i = 41 the range is 0.01 to
        // 0.664.
        waveform.setFractions(0.01 * (i % 40), 0.5 + 0.004 * i);
        area.fill(Qt::transparent);
        QPainter p(&area);
        waveform.paintBars(p, QSizeF(1280, 120));
        // Ended explicitly so that the painter has finished before the time of this frame is read.
        p.end();
        worst = std::max(worst, one.nsecsElapsed() / 1e6);
    }
    const double waveOurs = t.nsecsElapsed() / 1e6 / kRangeChanges;
    t.restart();
    for (int i = 0; i < kRangeChanges; ++i) {
        area.fill(Qt::transparent);
        QPainter p(&area);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x3F, 0x51, 0xB5), 3, Qt::SolidLine, Qt::RoundCap));
        for (int b = 0; b < 220; ++b) {
            // Each bar has a slot of 1280 / 220, about 5.82 pixels, and 1280 / 440 moves it to the
            // slot's centre, so bar 0 is at 2.91.
            const double x = b * (1280.0 / 220) + 1280.0 / 440;
            // At most 108 of the 120 pixels, which leaves room for the round caps of the 3-pixel
            // pen. A peak of 0.2 gives 21.6 pixels, from y 49.2 to 70.8.
            const double h = 108 * peaks[std::size_t(b)];
            p.drawLine(QPointF(x, 60 - h / 2), QPointF(x, 60 + h / 2));
        }
    }
    const double waveBare = t.nsecsElapsed() / 1e6 / kRangeChanges;
    std::printf("waveform repaint: %.3f ms (bare %.3f ms), ratio %.2f; worst %.3f ms of the 8 ms frame budget\n",
        waveOurs, waveBare, waveOurs / waveBare, worst);

    const double ratio = std::max({openOurs / openBare, typeOurs / typeBare, waveOurs / waveBare});
    std::printf("song-editor: ratio %.2f (goal 3.0)\n", ratio);
    // The clock is a local of main, so the global pointer to it is dropped before it goes out of
    // scope.
    Clock::setInstance(nullptr);
    // The exit status is 0 whatever the ratio; the goal is only printed.
    return 0;
}
