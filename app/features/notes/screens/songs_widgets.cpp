/*
 * Builds the small painted parts of the songs pages: elided labels, badges, step dots and centred
 * panels. Colours are read from the current theme at paint time or set again through
 * followTheme(), so a theme change needs no rebuilding of the widgets. A badge gets its content
 * through set(), which schedules the repaint. A step dot uses its own font() for both measuring
 * and painting, and makePanel() puts a RoundGlyph above the texts and an optional button.
 */
#include "features/notes/screens/songs_widgets.h"

#include "features/notes/screens/photo.h"
#include "kit/furniture/elided_label.h"
#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/text_label.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

ElidedLabel* elidedText(const QString& text, TextStyle style, ColourRole colour, int maxLines, const QString& objectName)
{
    auto* label = new ElidedLabel(text, style, uiColours().*colour, maxLines);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    // colour is a pointer to a member of the colour scheme, not a colour value, so the callback
    // can look it up again in the scheme then in force.
    followTheme(label, [label, colour] { label->setColour(uiColours().*colour); });
    return label;
}

void fillWithSurface(QWidget* widget)
{
    // Qt fills the background from the palette's Window colour only when this is on; without it
    // the palette change below would not show on a plain child widget.
    widget->setAutoFillBackground(true);
    followTheme(widget, [widget] {
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Window, uiColours().surface);
        widget->setPalette(pal);
    });
}

QColor noteColour(const std::optional<quint32>& appearanceColour, const QColor& fallback, bool vivid)
{
    const QColor base = appearanceColour ? QColor::fromRgba(*appearanceColour) : fallback;
    // The vivid form applies to the fallback as well as to the song's own colour.
    return vivid ? toQColor(vividize(toArgb(base))) : base;
}

NoteBadge::NoteBadge(int size, double radius, Form form, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_form(form)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void NoteBadge::set(QColor colour, QString glyph, QPixmap photo, bool selected)
{
    m_colour = colour;
    m_glyph = std::move(glyph);
    m_photo = std::move(photo);
    m_selected = selected;
    update();
}

void NoteBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The glyph takes half the badge width, rounded to a whole number: a badge 45 wide gets 23.
    const double glyph = std::round(width() * 0.5);
    // Selection is tested first and returns, so the check mark covers a photo or glyph without
    // discarding it; clearing the flag through set() brings the stored look back.
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(uiColours().primary);
        p.drawRoundedRect(box, m_radius, m_radius);
        paintIcon(p, box, QStringLiteral("check"), glyph, uiColours().onPrimary);
        return;
    }
    if (!m_photo.isNull()) {
        paintPhoto(p, box, m_photo, m_radius);
        return;
    }
    p.setPen(Qt::NoPen);
    if (m_form == Form::gradient) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, m_colour);
        // A factor of 145 divides the colour's HSV value by 1.45, so a value of 145 ends at 100 in
        // the bottom right corner.
        g.setColorAt(1, m_colour.darker(145));
        p.setBrush(g);
        p.drawRoundedRect(box, m_radius, m_radius);
        paintIcon(p, box, m_glyph, glyph, Qt::white);
    } else {
        p.setBrush(withOpacity(m_colour, 0.15));
        p.drawRoundedRect(box, m_radius, m_radius);
        paintIcon(p, box, m_glyph, glyph, m_colour);
    }
}

StepDotWidget::StepDotWidget(const QString& label, bool done, QWidget* parent)
    : QWidget(parent), m_label(label), m_done(done)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this, [this] {
        // A theme may bring other font metrics, so the layout has to ask for the size again before
        // the repaint fits.
        updateGeometry();
        update();
    });
}

// Stands in for QWidget::font() inside this class. The weight depends on m_done, so a done label
// is measured in the same bold it is painted in.
QFont StepDotWidget::font() const
{
    TextStyle style = uiTheme().text.labelSmall;
    style.size = 11;
    style.weight = m_done ? 700 : 500;
    return style.font();
}

QSize StepDotWidget::sizeHint() const
{
    const QFontMetricsF fm(font());
    // 13 for the glyph and 3 for the gap, which is why the text is painted from x = 16. Rounding
    // up keeps the last letter whole: a label 30.2 wide asks for 47.
    return QSize(int(std::ceil(13 + 3 + fm.horizontalAdvance(m_label))), int(std::ceil(std::max(13.0, fm.height()))));
}

void StepDotWidget::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the glyph in the actual height; at height 17 it starts at y = 2.
    const QRectF glyph(0, (height() - 13) / 2.0, 13, 13);
    if (m_done)
        paintIcon(p, glyph, QStringLiteral("check_circle"), 13, c.primary);
    else
        paintIcon(p, glyph, QStringLiteral("radio_button_unchecked"), 13, withOpacity(c.onSurfaceVariant, 0.45));
    p.setFont(font());
    p.setPen(m_done ? c.onSurface : withOpacity(c.onSurfaceVariant, 0.7));
    p.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

namespace {

class RoundGlyph final : public QWidget
{
public:
    RoundGlyph(QString glyph, bool round) : m_glyph(std::move(glyph)), m_round(round)
    {
        // The size is fixed here from the form, so the disc of 72 stays a circle and the layout
        // cannot stretch it.
        setFixedSize(round ? 72 : 64, round ? 72 : 64);
        followTheme(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = uiColours();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_round) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primaryContainer);
            p.drawEllipse(QRectF(rect()));
            paintIcon(p, QRectF(rect()), m_glyph, 34, c.onPrimaryContainer);
        } else {
            paintIcon(p, QRectF(rect()), m_glyph, 56, c.onSurfaceVariant);
        }
    }

private:
    QString m_glyph;
    bool m_round;
};

} // namespace

QWidget* makePanel(const PanelParts& parts)
{
    // Made without a parent: the caller takes ownership by placing it in a layout or giving it a
    // parent. The children added below belong to the panel.
    auto* panel = new QWidget;
    panel->setObjectName(parts.name);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(10);
    column->addWidget(new RoundGlyph(parts.glyph, parts.roundBadge), 0, Qt::AlignHCenter);
    auto* title = new TextLabel(parts.title, &TypeScale::titleMedium, &ColorScheme::onSurface);
    title->setObjectName(parts.name + QStringLiteral(".title"));
    title->setWeight(700);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* message = new TextLabel(parts.message, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    message->setObjectName(parts.name + QStringLiteral(".message"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    column->addWidget(message);
    // Without a label there is no button, and actionGlyph and onAction are then ignored. With a
    // label but no onAction the button is shown and a click has no handler here.
    if (!parts.actionLabel.isEmpty()) {
        auto* action = new Button(parts.actionLabel, ButtonKind::filled);
        action->setObjectName(parts.name + QStringLiteral(".action"));
        action->setIconName(parts.actionGlyph);
        if (parts.onAction)
            QObject::connect(action, &QAbstractButton::clicked, panel, parts.onAction);
        column->addSpacing(6);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    return panel;
}
