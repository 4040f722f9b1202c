#include "features/lyrics/chord_highlighter.h"

#include "features/lyrics/lyrics_text_ops.h"

#include <QFont>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// 14 % of 255.
constexpr int kBackgroundAlpha = 36;

} // namespace

ChordHighlighter::ChordHighlighter(QTextDocument* document, const QColor& primary)
    : QSyntaxHighlighter(document)
    , m_format(highlightFormat(primary))
{
}

void ChordHighlighter::setPrimaryColor(const QColor& primary)
{
    m_format = highlightFormat(primary);
    rehighlight();
}

QTextCharFormat ChordHighlighter::highlightFormat(const QColor& primary)
{
    QTextCharFormat format;
    format.setForeground(primary);
    format.setFontWeight(QFont::ExtraBold);
    QColor background = primary;
    background.setAlpha(kBackgroundAlpha);
    format.setBackground(background);
    return format;
}

// The bracket pattern never crosses a line feed, so the runs of each block are those of the
// whole text.
void ChordHighlighter::highlightBlock(const QString& text)
{
    // Bold tokens split a line into several runs to shape; keep the shaped glyphs, so that a line
    // painted again (a caret blink, an overlay above it) is not shaped anew.
    if (QTextLayout* layout = currentBlock().layout())
        layout->setCacheEnabled(true);
    for (const HighlightRun& run : chordHighlightRuns(text))
        setFormat(int(run.start), int(run.length), m_format);
}
