#include "kit/ui/text_label.h"

#include <QFontMetrics>

TextLabel::TextLabel(const QString& text, TextRole style, ColourRole colour, QWidget* parent)
    : QLabel(parent), m_style(style), m_role(colour)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
    followTheme(this, [this]() { applyStyle(); });
}

void TextLabel::setTextRole(TextRole style)
{
    m_style = style;
    applyStyle();
}

void TextLabel::setColourRole(ColourRole colour)
{
    m_role = colour;
    m_fixed = QColor();
    applyStyle();
}

void TextLabel::setColour(const QColor& colour)
{
    m_fixed = colour;
    applyStyle();
}

QColor TextLabel::colour() const { return m_fixed.isValid() ? m_fixed : coloursOf(this).*m_role; }

void TextLabel::setWeight(int weight)
{
    m_weight = weight;
    applyStyle();
}

void TextLabel::setLetterSpacing(double spacing)
{
    m_letterSpacing = spacing;
    applyStyle();
}

void TextLabel::setMaximumLines(int lines)
{
    m_maxLines = lines;
    setWordWrap(lines != 1);
    applyStyle();
}

int TextLabel::heightForWidth(int width) const
{
    // Nested layouts ask a wrapped label for the same few widths many times while a page is built,
    // and each answer shapes the whole text again.
    const Measured now{text(), font(), contentsMargins(), frameWidth(), indent(), margin(), wordWrap(), alignment()};
    if (!(now == m_measured)) {
        m_measured = now;
        m_heights.clear();
    }
    for (const auto& [w, h] : m_heights)
        if (w == width)
            return h;
    const int height = QLabel::heightForWidth(width);
    if (m_heights.size() == 4)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

bool TextLabel::event(QEvent* event)
{
    // QFrame works its margins out again from its contents rect when it is polished, restyled or
    // moved, and drops them when that rect is empty, as it is for a label a layout has given no
    // height yet (a page built in place before it has a size): the label keeps its own.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Polish || type == QEvent::StyleChange || type == QEvent::ParentChange)
        && frameShape() == QFrame::NoFrame && !contentsRect().isValid()) {
        const QMargins kept = contentsMargins();
        const bool handled = QLabel::event(event);
        setContentsMargins(kept);
        return handled;
    }
    return QLabel::event(event);
}

void TextLabel::applyStyle()
{
    TextStyle style = themeOf(this).text.*m_style;
    if (m_weight)
        style.weight = *m_weight;
    if (m_letterSpacing)
        style.letterSpacing = *m_letterSpacing;
    setFont(style.font());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour());
    pal.setColor(QPalette::Text, colour());
    setPalette(pal);
    if (m_maxLines > 0) {
        const QMargins m = contentsMargins();
        setMaximumHeight(QFontMetrics(font()).lineSpacing() * m_maxLines + m.top() + m.bottom());
    } else {
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}
