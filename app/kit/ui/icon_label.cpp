/*
 * A widget that shows one icon glyph by handing its name, size and colour to paintIcon. The colour
 * is resolved at each paint, a valid fixed colour before the theme role, so a theme change needs
 * nothing more than a repaint.
 */
#include "kit/ui/icon_label.h"

#include "kit/ui/icon_font.h"

#include <QPainter>

#include <cmath>

IconLabel::IconLabel(const QString& name, double size, const QColor& colour, QWidget* parent)
    : QWidget(parent), m_name(name), m_size(size), m_fixed(colour)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
}

IconLabel::IconLabel(const QString& name, double size, ColourRole role, QWidget* parent)
    : IconLabel(name, size, QColor(), parent)
{
    // The invalid colour passed to the other constructor is what lets colour() fall through to
    // this role.
    m_role = role;
}

void IconLabel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void IconLabel::setIconSize(double size)
{
    m_size = size;
    updateGeometry();
    update();
}

void IconLabel::setColour(const QColor& colour)
{
    m_fixed = colour;
    update();
}

void IconLabel::setColourRole(ColourRole role)
{
    m_role = role;
    // A fixed colour left in place would go on hiding the role.
    m_fixed = QColor();
    update();
}

QColor IconLabel::colour() const { return m_fixed.isValid() ? m_fixed : coloursOf(this).*m_role; }

QSize IconLabel::sizeHint() const
{
    // Rounds up so that a fractional size is not cut off: 20.5 asks for 21 pixels.
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void IconLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintIcon(p, QRectF(rect()), m_name, m_size, colour());
}
