#pragma once

#include "kit/ui/pressable_button.h"
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPixmap>

enum class ButtonKind { filled, tonal, outlined, text };

// The kit's push button in the theme's button styles, with an optional leading glyph. Its label
// is drawn as plain text.
class Button : public PressableButton
{
    Q_OBJECT
public:
    explicit Button(const QString& label, ButtonKind kind = ButtonKind::filled, QWidget* parent = nullptr);


    ButtonKind kind() const { return m_kind; }
    void setKind(ButtonKind kind);
    // Fixed colours instead of the kind's roles (white on gradients); invalid colours go back.
    void setColours(const QColor& background, const QColor& foreground);

    QColor backgroundColour() const;
    QColor foregroundColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Metrics {
        QMarginsF padding;
        double radius;
        QFont font;
    };
    Metrics metrics() const;
    double labelWidth(const QFont& font) const;
    const QPainterPath& outline(double radius) const;
    QPixmap plate(double radius, const QColor& fill, const QColor& border) const;

    ButtonKind m_kind;
    QColor m_background;
    QColor m_foreground;
    mutable QFont m_measuredFont;
    mutable QString m_measuredText;
    mutable double m_measuredWidth = 0;
    mutable QPainterPath m_outline; // for m_outlineSize and m_outlineRadius
    mutable QSize m_outlineSize;
    mutable double m_outlineRadius = -1;
    mutable QPixmap m_plate; // fill and outline as last painted
    mutable double m_plateRadius = -1;
    mutable QColor m_plateFill;
    mutable QColor m_plateBorder;
};
