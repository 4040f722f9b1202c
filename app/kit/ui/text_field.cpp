#include "kit/ui/text_field.h"

#include "kit/ui/text_field_box.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/theme_override.h"
#include "kit/ui/ui_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>


TextField::TextField(const QString& name, QWidget* parent) : QWidget(parent), m_name(name)
{
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_box = new TextFieldBox(this);
    m_box->setObjectName(name + QStringLiteral(".box"));
    auto* row = new QHBoxLayout(m_box);
    row->setSpacing(12);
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
    row->addLayout(m_texts, 1);
    column->addWidget(m_box);

    m_box->setFocusProxy(m_edit);
    setFocusProxy(m_edit);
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

void TextField::setHint(const QString& hint) { m_edit->setPlaceholderText(hint); }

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
    if (!m_icon) {
        m_icon = new IconLabel(glyph, 24, &ColorScheme::onSurfaceVariant);
        m_icon->setObjectName(m_name + QStringLiteral(".icon"));
        static_cast<QHBoxLayout*>(m_box->layout())->insertWidget(0, m_icon, 0, Qt::AlignVCenter);
        applyTheme();
    }
    m_icon->setName(glyph);
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        static_cast<TextFieldBox*>(m_box)->setFocused(focused);
        if (m_label)
            m_label->setColourRole(focused ? &ColorScheme::primary : &ColorScheme::onSurfaceVariant);
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::applyTheme()
{
    const Theme& theme = themeOf(this);
    const TextFieldStyle& style = theme.components.textField;
    // With a label inside the box the vertical padding is shared between the two lines.
    const QMarginsF pad = style.contentPadding;
    const int vertical = m_label && !m_label->isHidden() ? 8 : int(pad.top());
    m_box->layout()->setContentsMargins(m_icon ? 12 : int(pad.left()), vertical, int(pad.right()), vertical);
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
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::PlaceholderText, style.hint);
    pal.setColor(QPalette::Text, text);
    m_edit->setPalette(pal);
    m_box->update();
}
