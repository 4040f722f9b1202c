/*
 * Draws one font glyph with a translucent disc behind it while the button is pressed, hovered or
 * shows focus. Setters and event handlers record state and ask for a repaint; paintEvent then
 * takes the ink from colour() and the disc from overlayDisc, which keeps it both in the button and
 * in the shared QPixmapCache.
 */
#include "kit/furniture/icon_button.h"

#include "kit/ui/focus_visibility.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/plain_text.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPixmapCache>

namespace {
constexpr int buttonSize = 48;
constexpr double overlayDiameter = 40;
} // namespace

IconButton::IconButton(const QString& glyph, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph)
{
    setToolTip(plainToolTip(toolTip));
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
}

void IconButton::setGlyph(const QString& glyph)
{
    m_glyph = glyph;
    update();
}

void IconButton::setGlyphSize(double size)
{
    m_glyphSize = size;
    update();
}

void IconButton::setColour(const QColor& colour)
{
    m_fixed = colour;
    update();
}

void IconButton::setColourRole(ColourRole role)
{
    m_role = role;
    // colour() prefers a valid m_fixed, so it has to be cleared for the role to show.
    m_fixed = QColor();
    update();
}

// m_role points to a member of ColorScheme, so the role is looked up in the current scheme on each
// call and a theme change needs no more than a repaint.
QColor IconButton::colour() const { return m_fixed.isValid() ? m_fixed : coloursOf(this).*m_role; }

QSize IconButton::sizeHint() const { return {buttonSize, buttonSize}; }

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = isEnabled() ? colour() : withOpacity(colour(), 0.38);
    // A press wins over hover and focus, which share one strength and do not add up.
    const double overlay = isDown() ? 0.12 : (m_hovered || m_focusShown) ? 0.08 : 0.0;
    if (overlay > 0 && isEnabled())
        p.drawPixmap(0, 0, overlayDisc(withOpacity(ink, overlay)));
    paintIcon(p, QRectF(rect()), m_glyph, m_glyphSize, ink);
}

QPixmap IconButton::overlayDisc(const QColor& colour) const
{
    // A smoothed disc costs as much as the rest of the button; focus keeps it on every repaint.
    const double ratio = devicePixelRatioF();
    // The kept disc fits one colour, size and pixel ratio; a change in any of them, such as a move
    // to a screen with another ratio, leads to a new lookup.
    if (m_disc.isNull() || m_discColour != colour || m_disc.size() != size() * ratio
        || m_disc.devicePixelRatio() != ratio) {
        // Buttons alike share the disc, so a page made again does not smooth it again.
        const QString key = QStringLiteral("iconButtonDisc %1 %2x%3@%4")
                                .arg(quint64(colour.rgba64()), 16, 16)
                                .arg(width())
                                .arg(height())
                                .arg(ratio);
        // Set before the lookup because a hit returns early, and the next repaint compares against
        // this colour.
        m_discColour = colour;
        if (QPixmapCache::find(key, &m_disc))
            return m_disc;
        // Sized in device pixels: 48 at a ratio of 1.5 gives 72. With the ratio set on the pixmap,
        // the painter below still works in widget coordinates, where the disc starts (48 - 40) / 2
        // = 4 px in.
        m_disc = QPixmap(size() * ratio);
        m_disc.setDevicePixelRatio(ratio);
        m_disc.fill(Qt::transparent);
        QPainter p(&m_disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF((width() - overlayDiameter) / 2, (height() - overlayDiameter) / 2, overlayDiameter,
            overlayDiameter));
        // The painter has to release m_disc before the cache takes its copy.
        p.end();
        QPixmapCache::insert(key, m_disc);
    }
    return m_disc;
}

void IconButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::focusInEvent(QFocusEvent* event)
{
    m_focusShown = showsFocus(event->reason());
    update();
    QAbstractButton::focusInEvent(event);
}

void IconButton::focusOutEvent(QFocusEvent* event)
{
    m_focusShown = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void tintIconButtons(const QList<QWidget*>& widgets, const QColor& colour)
{
    for (QWidget* w : widgets) {
        if (!w)
            continue;
        if (auto* button = qobject_cast<IconButton*>(w))
            button->setColour(colour);
        // findChildren leaves out the widget itself, hence the separate cast above. Buttons added
        // inside it later are not coloured.
        for (IconButton* inner : w->findChildren<IconButton*>())
            inner->setColour(colour);
    }
}
