#include "kit/ui/text_field_box.h"

#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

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
    if (m_icon) {
        m_icon->setName(glyph);
        return false;
    }
    m_icon = new IconLabel(glyph, 24, &ColorScheme::onSurfaceVariant);
    m_icon->setObjectName(m_name + QStringLiteral(".icon"));
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, m_icon, 0, alignment);
    return true;
}

void TextFieldBox::pad(const TextFieldStyle& style, bool withLabel)
{
    // With a label inside the box the vertical padding is shared between the two lines.
    const QMarginsF padding = style.contentPadding;
    const int vertical = withLabel ? 8 : int(padding.top());
    layout()->setContentsMargins(m_icon ? 12 : int(padding.left()), vertical, int(padding.right()), vertical);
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
}

void TextFieldBox::mousePressEvent(QMouseEvent*)
{
    if (focusProxy())
        focusProxy()->setFocus(Qt::MouseFocusReason);
}
