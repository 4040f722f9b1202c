#pragma once

// Paints the bracket tokens of a lyrics document (chords and section headers alike): the
// primary colour, extra-bold, on the primary colour at 14 % opacity. The only QtGui part of the
// lyric text engine; the editor attaches it to its document.

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class ChordHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    ChordHighlighter(QTextDocument* document, const QColor& primary);

    // For a theme change: repaints the whole document.
    void setPrimaryColor(const QColor& primary);

    static QTextCharFormat highlightFormat(const QColor& primary);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat m_format;
};
