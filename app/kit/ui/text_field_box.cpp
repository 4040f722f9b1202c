#include "kit/ui/text_field_box.h"

#include "kit/ui/icon_font.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr double kIconSize = 24;
const int kIconSide = int(std::ceil(kIconSize));
} // namespace

TextFieldBox::TextFieldBox(QWidget* field, const QString& name, QLayout* texts, QWidget* edit)
    : QWidget(field), m_name(name)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(name + QStringLiteral(".box"));
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->addLayout(texts, 1);
    column->addWidget(this);
    setFocusProxy(edit);
    field->setFocusProxy(edit);
}

void TextFieldBox::showFocus(bool focused, TextLabel* label)
{
    m_focused = focused;
    update();
    if (label)
        label->setColourRole(focused ? &ColorScheme::primary : &ColorScheme::onSurfaceVariant);
}

bool TextFieldBox::setIconName(const QString& glyph, Qt::Alignment alignment)
{
    m_glyph = glyph;
    update();
    if (m_iconRoom)
        return false;
    m_iconAlignment = alignment;
    // The row leaves no spacing after an empty item such as this: the room holds the gap itself.
    m_iconRoom = new QSpacerItem(kIconSide + layout()->spacing(), kIconSide, QSizePolicy::Fixed, QSizePolicy::Fixed);
    static_cast<QHBoxLayout*>(layout())->insertItem(0, m_iconRoom);
    return true;
}

int TextFieldBox::iconRoom() const { return m_iconRoom ? m_iconRoom->sizeHint().width() : 0; }

// Where the glyph goes in the room the layout gave it: placed as the layout places a widget of
// its size with the alignment.
QRect TextFieldBox::iconRect() const
{
    const QRect room = m_iconRoom->geometry();
    int y = room.y();
    if (m_iconAlignment & Qt::AlignVCenter)
        y += (room.height() - kIconSide) / 2;
    else if (m_iconAlignment & Qt::AlignBottom)
        y += room.height() - kIconSide;
    return QRect(room.x(), y, kIconSide, kIconSide);
}

void TextFieldBox::pad(const TextFieldStyle& style, bool withLabel)
{
    // With a label inside the box the vertical padding is shared between the two lines.
    const QMarginsF padding = style.contentPadding;
    const int vertical = withLabel ? 8 : int(padding.top());
    layout()->setContentsMargins(m_iconRoom ? 12 : int(padding.left()), vertical, int(padding.right()), vertical);
}

void TextFieldBox::colourEdit(QWidget* edit, const TextFieldStyle& style, const QColor& text)
{
    QPalette pal = edit->palette();
    pal.setColor(QPalette::PlaceholderText, style.hint);
    pal.setColor(QPalette::Text, text);
    edit->setPalette(pal);
}

void TextFieldBox::paintEvent(QPaintEvent*)
{
    const TextFieldStyle& style = themeOf(this).components.textField;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(style.fill);
    p.drawRoundedRect(box, style.radius, style.radius);
    if (m_focused) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(style.focusedBorder, style.focusedBorderWidth));
        p.drawRoundedRect(box, style.radius, style.radius);
    }
    p.end();
    if (m_iconRoom && !m_glyph.isEmpty()) {
        // A painter of its own, clipped to the glyph's square, draws it as one on a widget there would.
        const QRect square = iconRect();
        QPainter glyph(this);
        glyph.setClipRect(square);
        glyph.setRenderHint(QPainter::TextAntialiasing);
        paintIcon(glyph, QRectF(square), m_glyph, kIconSize, coloursOf(this).onSurfaceVariant);
    }
}

void TextFieldBox::mousePressEvent(QMouseEvent*)
{
    if (focusProxy())
        focusProxy()->setFocus(Qt::MouseFocusReason);
}
