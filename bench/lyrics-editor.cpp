// tools/bench lyrics-editor: 200 keystrokes (letters, spaces, "[Am]", Backspace) into a 2,000-line
// lyric with 2–4 chords a line and a header every 8 lines, each timed from the key event to the
// end of the repaint it caused, after posted events ran. Ours: the lyrics-and-chords editor in a
// scrolling page of a 1280×720 offscreen window, chord sheet open, writing rail shown, caret mid
// text. Reference: a bare QPlainTextEdit of the page's size with the same text and caret. The
// highlighter alone (the bare box with ChordHighlighter) is printed for information, and our p99
// per key against its 8 ms budget. The last line is "lyrics-editor: ratio R (goal 3.0)", R = our
// median ÷ the reference's.
#include "core/assets.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/chord_highlighter.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/editor/lyrics_field.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kLines = 2000;
constexpr double kKeyBudgetMs = 8;

QString makeLyric()
{
    const char* chords[] = {"Am", "F", "C", "G", "Dm", "Em", "G7", "Cmaj7", "D/F#", "Bb"};
    const char* words[] = {"salt", "window", "harbour", "night", "ferry", "rope", "lantern", "tide", "stone", "home",
                           "river", "slow", "carry", "me", "down"};
    std::mt19937 rng(26);
    QString text;
    for (int line = 0; line < kLines; ++line) {
        if (line % 8 == 0)
            text += QStringLiteral("[%1 %2]\n").arg(line % 16 == 0 ? "Verse" : "Chorus").arg(line / 16 + 1);
        const int chordCount = 2 + int(rng() % 3);
        const int wordCount = 6;
        for (int w = 0; w < wordCount; ++w) {
            if (w * chordCount / wordCount != (w - 1) * chordCount / wordCount || w == 0)
                text += u'[' + QString::fromLatin1(chords[rng() % 10]) + u']';
            text += QString::fromLatin1(words[rng() % 15]);
            text += w + 1 < wordCount ? QStringLiteral(" ") : QStringLiteral("\n");
        }
    }
    return text;
}

// The same 200 keys for both: words, spaces, a typed "[Am]" and Backspace.
std::vector<std::pair<Qt::Key, QChar>> makeKeys()
{
    std::vector<std::pair<Qt::Key, QChar>> keys;
    std::mt19937 rng(11);
    while (keys.size() < 200) {
        const int pick = int(rng() % 10);
        if (pick < 6) {
            const char c = char('a' + rng() % 26);
            keys.emplace_back(Qt::Key(Qt::Key_A + (c - 'a')), QChar::fromLatin1(c));
        } else if (pick < 8) {
            keys.emplace_back(Qt::Key_Space, QChar(u' '));
        } else if (pick == 8) {
            keys.emplace_back(Qt::Key_BracketLeft, QChar(u'['));
            keys.emplace_back(Qt::Key_A, QChar(u'A'));
            keys.emplace_back(Qt::Key_M, QChar(u'm'));
            keys.emplace_back(Qt::Key_BracketRight, QChar(u']'));
        } else {
            keys.emplace_back(Qt::Key_Backspace, QChar());
        }
    }
    keys.resize(200);
    return keys;
}

struct Stats {
    double median = 0;
    double p95 = 0;
    double p99 = 0;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto at = [&v](std::size_t percent) { return v[std::min(v.size() - 1, v.size() * percent / 100)]; };
    return {v[v.size() / 2], at(95), at(99)};
}

Stats type(QWidget* field, const std::vector<std::pair<Qt::Key, QChar>>& keys)
{
    std::vector<double> times;
    times.reserve(keys.size());
    for (const auto& [key, ch] : keys) {
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch.isNull() ? QString() : QString(ch));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, ch.isNull() ? QString() : QString(ch));
        QApplication::sendEvent(field, &release);
        // Posted events (the coalesced relayouts) run, then the repaint of what they made dirty.
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return stats(times);
}

void placeCaretMid(QPlainTextEdit* edit)
{
    QTextCursor cursor(edit->document()->findBlockByNumber(edit->document()->blockCount() / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    edit->setTextCursor(cursor);
    edit->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}

Stats bare(const QString& lyric, const std::vector<std::pair<Qt::Key, QChar>>& keys, bool highlighted)
{
    QWidget window;
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QPlainTextEdit(lyric);
    if (highlighted)
        new ChordHighlighter(edit->document(), uiColours().primary);
    layout->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    placeCaretMid(edit);
    edit->centerCursor();
    QApplication::processEvents();
    return type(edit, keys);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The fonts and rhyme lists the user has: a missing list would leave the rhyme panel idle.
    setAssetRoot(QStringLiteral(MELVARRA_ASSET_ROOT));
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    ManualClock clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 14, .hour = 10}));
    Clock::setInstance(&clock);
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));

    const QString lyric = makeLyric();
    const auto keys = makeKeys();

    Stats ours;
    {
        QWidget window;
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new Navigator;
        new SnackBarHost(navigator);
        layout->addWidget(navigator);
        auto* page = new QWidget;
        auto* outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(page);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(24, 16, 24, 16);
        ChordHighlightController controller(lyric);
        auto* editor = new LyricsChordEditor(controller, {}, LyricsEditorServices{preferences, clock, nullptr, {}, {}});
        column->addWidget(editor);
        scroll->setWidget(body);
        outer->addWidget(scroll);
        navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("lyrics")));
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        placeCaretMid(editor->field());
        editor->toggleRhyme(); // the rhyme panel open beside the rail
        QApplication::processEvents();
        if (!editor->railLayer() || !editor->chordSheet())
            std::fprintf(stderr, "lyrics-editor: the rail or the chord sheet is not showing\n");
        ours = type(editor->field(), keys);
        delete navigator;
    }
    const Stats reference = bare(lyric, keys, false);
    const Stats highlighter = bare(lyric, keys, true);

    std::printf("keystroke to repaint, %d lines: ours median %.3f ms, p95 %.3f ms\n", kLines, ours.median, ours.p95);
    std::printf("reference (bare QPlainTextEdit): median %.3f ms, p95 %.3f ms\n", reference.median, reference.p95);
    std::printf("highlighter alone (bare box + ChordHighlighter): median %.3f ms, p95 %.3f ms\n", highlighter.median,
                highlighter.p95);
    std::printf("p99 per key, %d lines: ours %.3f ms (budget %.0f ms)\n", kLines, ours.p99, kKeyBudgetMs);
    std::printf("lyrics-editor: ratio %.2f (goal 3.0)\n", ours.median / reference.median);
    return 0;
}
