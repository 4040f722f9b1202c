#pragma once

#include "kit/theme/type_scale.h"

#include <QFont>
#include <QLabel>
#include <QList>

#include <optional>

// Text in a fixed style and colour (white on gradients) that wraps over at most a number of
// lines and ends the last one with an ellipsis when the text does not fit. Shown literally
// (plain text). It may shrink to any width; its height follows its width.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
public:
    ElidedLabel(const QString& text, const TextStyle& style, const QColor& colour, int maxLines,
        QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }
    // A glyph of the icon font before the first line, in the text's colour (a row's pin or
    // sensor mark without a widget of its own).
    void setLeadingIcon(const QString& glyph, int size);
    int maximumLines() const { return m_maxLines; }
    // Whether the text is cut at the current width.
    bool isElided() const;
    // The lines as shown at width.
    QStringList linesFor(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Lines {
        QStringList lines;
        bool elided = false;
    };
    Lines layoutLines(int width) const;
    Lines shapeLines(int width) const;

    struct Cache {
        int width;
        Lines lines;
    };
    static constexpr qsizetype kCachedWidths = 4;

    QColor m_colour;
    int m_maxLines;
    QString m_glyph;
    int m_glyphSize = 0;
    mutable QString m_cacheText;
    mutable QFont m_cacheFont;
    mutable QList<Cache> m_cache;
};
