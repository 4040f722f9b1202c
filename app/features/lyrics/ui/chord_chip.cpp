/*
 * Measures and paints chord chips through free functions, which the ChordChip widget uses too, so
 * a chip painted on a sheet and a chip widget look the same. When the pointer enters a ChordChip
 * made with showDiagram, its ChordDiagramHover puts a card on the window's overlay. Leaving,
 * hiding or destroying the chip takes the card away.
 */
#include "features/lyrics/ui/chord_chip.h"

#include "features/lyrics/ui/chord_diagram_card.h"
#include "kit/ui/root_overlay.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace chord_chip {

QFont font(double fontSize)
{
    TextStyle style;
    style.size = fontSize * textScaleFactor();
    style.weight = 800;
    return style.font();
}

QSizeF size(const QString& chord, double fontSize)
{
    const QFontMetricsF metrics(font(fontSize));
    return sizeFor(metrics.horizontalAdvance(chord), metrics.height(), fontSize);
}

QSizeF sizeFor(double textWidth, double lineHeight, double fontSize)
{
    // At font size 10 a text of 20 by 14 gives a chip of 32.8 by 15.6: 6.4 is added on each side
    // and 0.8 above and below.
    return {textWidth + 2 * 0.64 * fontSize, lineHeight + 2 * 0.08 * fontSize};
}

void paint(QPainter& painter, const QRectF& box, const QString& chord, double fontSize, QColor primary)
{
    // Chips follow the theme of the page they are drawn on (the dark stage) unless told a colour.
    if (!primary.isValid())
        primary = coloursOf(dynamic_cast<const QWidget*>(painter.device())).primary;
    const double radius = 0.64 * fontSize;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(primary, 0.45), 1.0));
    painter.setBrush(withOpacity(primary, 0.14));
    // A pen of width 1 is centred on its path, so the half-pixel inset keeps the whole border
    // inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setPen(primary);
    painter.setFont(font(fontSize));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, chord);
    painter.restore();
}

} // namespace chord_chip

void ChordDiagramHover::show(QWidget* owner, QRect chipRect, QString chord)
{
    // A card already up is kept even if the chord differs; call remove first to show another.
    if (m_card)
        return;
    RootOverlay* overlay = RootOverlay::of(owner);
    if (!overlay || overlay->width() <= 0)
        return;
    // The owner need not be a descendant of the overlay, so both are mapped to the window they
    // share and subtracted. A chip at (300, 200) under an overlay at (0, 40) lands at (300, 160).
    const QRect chip(owner->mapTo(overlay->window(), chipRect.topLeft()) - overlay->mapTo(overlay->window(), QPoint()),
                     chipRect.size());
    m_card = new ChordDiagramCard(chord, overlay);
    m_card->placeFor(chip, overlay->size());
    m_card->show();
    m_card->raise();
}

void ChordDiagramHover::remove()
{
    // The card may already have gone with the overlay, which leaves the pointer null. Deletion is
    // deferred, but the pointer is cleared at once so show can make a new card straight away.
    if (m_card)
        m_card->deleteLater();
    m_card = nullptr;
}

ChordChip::ChordChip(const QString& chord, std::function<void()> onTap, bool showDiagram, double fontSize,
                     QWidget* parent)
    : QWidget(parent), m_chord(chord), m_onTap(std::move(onTap)), m_showDiagram(showDiagram), m_fontSize(fontSize)
{
    setObjectName(QStringLiteral("chordChip"));
    setAttribute(Qt::WA_Hover);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    setAccessibleName(chord);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this, [this] { update(); });
}

// toSize rounds to the nearest integer and may round down, so the extra pixel keeps the text from
// being cut: 32.4 becomes 33.
QSize ChordChip::sizeHint() const { return chord_chip::size(m_chord, m_fontSize).toSize() + QSize(1, 1); }

void ChordChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    chord_chip::paint(painter, rect(), m_chord, m_fontSize, coloursOf(this).primary);
}

void ChordChip::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the chip cancels the tap. The callback is tested because calling an empty
    // std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void ChordChip::enterEvent(QEnterEvent*)
{
    if (m_showDiagram)
        m_hover.show(this, rect(), m_chord);
}

void ChordChip::leaveEvent(QEvent*) { m_hover.remove(); }

// Hiding removes the card directly instead of relying on a leave event.
void ChordChip::hideEvent(QHideEvent*) { m_hover.remove(); }
