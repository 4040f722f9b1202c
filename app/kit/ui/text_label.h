#pragma once

#include "kit/ui/ui_theme.h"

#include <QLabel>
#include <QList>
#include <QPair>

#include <optional>

// The kit's text: a label that shows its text literally (Qt::PlainText, so text from a user, a
// file or a server can never become markup), in a text style and colour role of the theme that
// follow theme changes.
class TextLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TextLabel(const QString& text = {}, TextRole style = &TypeScale::bodyMedium,
        ColourRole colour = &ColorScheme::onSurface, QWidget* parent = nullptr);

    void setTextRole(TextRole style);
    void setColourRole(ColourRole colour);
    // A fixed colour (white on gradients); an invalid colour goes back to the role.
    void setColour(const QColor& colour);
    QColor colour() const;
    // Overrides of the style's weight (100 … 900) and letter spacing (logical pixels).
    void setWeight(int weight);
    void setLetterSpacing(double spacing);
    // Wraps words over at most this many lines; 0 is unlimited.
    void setMaximumLines(int lines);

    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;

private:
    void applyStyle();

    // What a wrapped height was measured from; any change forgets the measured widths.
    struct Measured {
        QString text;
        QFont font;
        QMargins margins;
        int frame = 0;
        int indent = 0;
        int margin = 0;
        bool wrap = false;
        Qt::Alignment alignment;
        bool operator==(const Measured&) const = default;
    };
    mutable Measured m_measured;
    mutable QList<QPair<int, int>> m_heights; // (width, height), the last few asked

    TextRole m_style;
    ColourRole m_role;
    QColor m_fixed;
    std::optional<int> m_weight;
    std::optional<double> m_letterSpacing;
    int m_maxLines = 0;
};
