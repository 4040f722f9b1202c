/*
 * Lays out an optional glyph, two lines of text and a switch, and holds no state of its own: the
 * checked state lives in the switch and the texts in their labels. A release on the row becomes a
 * click of the switch, whose clicked signal is passed on as toggled, so both ways of flipping it
 * take one path.
 */
#include "kit/ui/switch_row.h"

#include "kit/ui/icon_label.h"
#include "kit/ui/switch.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

SwitchRow::SwitchRow(const QString& label, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_icon(new IconLabel(QString(), 24, &ColorScheme::onSurfaceVariant))
    , m_label(new TextLabel(label, &TypeScale::bodyLarge, &ColorScheme::onSurface))
    , m_subtitle(new TextLabel(subtitle, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant))
    , m_switch(new Switch)
{
    setCursor(Qt::PointingHandCursor);
    m_label->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_label);
    texts->addWidget(m_subtitle);
    // Installed on the row itself, so the parts made without a parent become its children, and are
    // deleted with it, once they are in this layout.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    m_icon->setVisible(false);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // clicked rather than the button's own toggled signal: setChecked emits the latter too, which
    // would echo an owner's update back to it.
    connect(m_switch, &Switch::clicked, this, &SwitchRow::toggled);
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        m_switch->setObjectName(name.isEmpty() ? QString() : name + QStringLiteral(".switch"));
    });
    setMinimumHeight(56);
}

bool SwitchRow::isChecked() const { return m_switch->isChecked(); }

void SwitchRow::setChecked(bool checked)
{
    m_switch->setChecked(checked);
}

void SwitchRow::setLabel(const QString& label) { m_label->setText(label); }

void SwitchRow::setIconName(const QString& name)
{
    m_icon->setName(name);
    m_icon->setVisible(!name.isEmpty());
}

void SwitchRow::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString SwitchRow::label() const { return m_label->text(); }
QString SwitchRow::subtitle() const { return m_subtitle->text(); }

void SwitchRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the row before letting go cancels the flip. A click on the switch itself is
    // accepted there and does not arrive here, so it does not flip twice.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        m_switch->click();
    QWidget::mouseReleaseEvent(event);
}
