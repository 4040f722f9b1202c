#pragma once

#include "kit/ui/ui_theme.h"

#include <QAbstractButton>
#include <QPixmap>

// A round 48-px button holding one glyph of the icon font (24 px), in a fixed colour (white on
// gradient headers) or a theme role; hover and press lay a faint circle of that colour under
// the glyph, as does focus moved with the keyboard. The tool tip is shown as plain text.
class IconButton final : public QAbstractButton
{
    Q_OBJECT
public:
    IconButton(const QString& glyph, const QString& toolTip, QWidget* parent = nullptr);

    QString glyph() const { return m_glyph; }
    void setGlyph(const QString& glyph);
    void setGlyphSize(double size);
    // A fixed colour; an invalid colour goes back to the role.
    void setColour(const QColor& colour);
    void setColourRole(ColourRole role);
    QColor colour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPixmap overlayDisc(const QColor& colour) const;

    QString m_glyph;
    double m_glyphSize = 24;
    QColor m_fixed;
    ColourRole m_role = &ColorScheme::onSurfaceVariant;
    bool m_hovered = false;
    bool m_focusShown = false; // focus the user moved with the keyboard
    mutable QPixmap m_disc; // the hover, press and focus disc in m_discColour
    mutable QColor m_discColour;
};

// Draws every IconButton among widgets (and inside them) in colour: the action buttons of the
// gradient headers are white.
void tintIconButtons(const QList<QWidget*>& widgets, const QColor& colour);
