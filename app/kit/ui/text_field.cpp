#include "kit/ui/text_field.h"

#include "kit/ui/text_field_box.h"
#include "kit/ui/text_label.h"
#include "kit/ui/theme_override.h"
#include "kit/ui/ui_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>


TextField::TextField(const QString& name, QWidget* parent) : QWidget(parent), m_name(name)
{
    setObjectName(name);
    // The label and the note are made when first given: most fields have neither, and each
    // widget more is one more to style and lay out when the page first shows.
    m_texts = new QVBoxLayout;
    m_texts->setSpacing(2);
    m_edit = new QLineEdit;
    m_edit->setObjectName(name + QStringLiteral(".field"));
    m_edit->setFrame(false);
    m_edit->setProperty("kitField", true);
    m_edit->installEventFilter(this);
    m_texts->addWidget(m_edit);
    m_box = new TextFieldBox(this, name, m_texts, m_edit);
    followTheme(this, [this]() { applyTheme(); });
}

QString TextField::text() const { return m_edit->text(); }

void TextField::setText(const QString& text) { m_edit->setText(text); }

void TextField::setLabel(const QString& label)
{
    if (!m_label) {
        if (label.isEmpty())
            return;
        m_label = new TextLabel({}, &TypeScale::bodySmall,
                                m_edit->hasFocus() ? &ColorScheme::primary : &ColorScheme::onSurfaceVariant, m_box);
        m_label->setObjectName(m_name + QStringLiteral(".label"));
        m_label->setContentsMargins(2, 0, 0, 0); // in line with the line edit's own inner margin
        m_texts->insertWidget(0, m_label);
    }
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    applyTheme();
}

void TextField::setHint(const QString& hint)
{
    m_edit->setPlaceholderText(hint);
    updateGeometry();
}

QSize TextField::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    const QString placeholder = m_edit->placeholderText();
    if (placeholder.isEmpty())
        return hint;
    // The box's padding and glyph beside the line edit, and the line edit's own 2-px margin each
    // side of its text.
    const QMargins padding = m_box->layout()->contentsMargins();
    const int around = padding.left() + padding.right() + m_box->iconRoom();
    constexpr int editMargins = 2 * 2 + 1;
    const QMargins text = m_edit->textMargins();
    const QFontMetrics metrics = m_edit->fontMetrics();
    if (placeholder != m_measuredHint || m_edit->font() != m_measuredFont || metrics.fontDpi() != m_measuredDpi) {
        m_measuredHint = placeholder;
        m_measuredFont = m_edit->font();
        m_measuredDpi = metrics.fontDpi();
        m_hintWidth = metrics.horizontalAdvance(placeholder);
    }
    const int needed = around + text.left() + text.right() + m_hintWidth + editMargins;
    hint.setWidth(std::max(hint.width(), needed));
    return hint;
}

void TextField::setNote(const QString& note)
{
    if (!m_note) {
        if (note.isEmpty())
            return;
        m_note = new TextLabel({}, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, this);
        m_note->setObjectName(m_name + QStringLiteral(".note"));
        m_note->setMaximumLines(3);
        m_note->setContentsMargins(16, 0, 16, 0);
        layout()->addWidget(m_note);
    }
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void TextField::setIconName(const QString& glyph)
{
    if (m_box->setIconName(glyph, Qt::AlignVCenter))
        applyTheme();
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_box->showFocus(event->type() == QEvent::FocusIn, m_label);
    return QWidget::eventFilter(watched, event);
}

void TextField::applyTheme()
{
    const Theme& theme = themeOf(this);
    const TextFieldStyle& style = theme.components.textField;
    m_box->pad(style, m_label && !m_label->isHidden());
    m_edit->setFont(theme.text.bodyLarge.font());
    // The box paints the field; the line edit itself stays bare whatever the application's sheet says.
    const QColor text = theme.colors.onSurface;
    const QColor selection = withOpacity(theme.colors.primary, 0.35);
    // The application's sheet holds that rule for the process theme; only a field under a page's
    // own theme needs a sheet of its own, which Qt parses again for every widget that has one.
    if (ThemeOverride::above(this)) {
        m_edit->setStyleSheet(QStringLiteral("QLineEdit { color: %1; selection-background-color: %2; }")
                                  .arg(text.name(QColor::HexArgb), selection.name(QColor::HexArgb)));
    } else if (!m_edit->styleSheet().isEmpty()) {
        m_edit->setStyleSheet(QString());
    }
    TextFieldBox::colourEdit(m_edit, style, text);
    m_box->update();
}
