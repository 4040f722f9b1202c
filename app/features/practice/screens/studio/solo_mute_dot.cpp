/*
 * Paints a round letter button from the colours and the on state given at construction. The class
 * has no setter for that state, so a click does not flip the look by itself.
 */
#include "features/practice/screens/studio/solo_mute_dot.h"

#include "kit/ui/plain_text.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>

SoloMuteDot::SoloMuteDot(const QString& letter, const QString& toolTip, bool on, const QColor& fill,
    const QColor& letterOn, QWidget* parent)
    : QAbstractButton(parent)
    , m_on(on)
    , m_fill(fill)
    , m_letterOn(letterOn)
{
    setText(letter);
    setToolTip(plainToolTip(toolTip));
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SoloMuteDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    // The inset of 3 on each side turns the 34 by 34 button into a 28 by 28 circle, so the outline
    // stroke is not cut off at the edge.
    const QRectF circle = QRectF(rect()).adjusted(3, 3, -3, -3);
    QColor letter = c.onSurfaceVariant;
    if (m_on) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        letter = m_letterOn;
    } else {
        QColor line = c.outline;
        // Only the outlined look fades when disabled; a filled dot keeps its full colours.
        if (!isEnabled()) {
            line.setAlphaF(0.38);
            letter.setAlphaF(0.38);
        }
        p.setPen(QPen(line, 1.2));
        p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(circle);
    QFont font = p.font();
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(letter);
    p.drawText(circle, Qt::AlignCenter, text());
}
