/*
 * Lays out a titled block as two stacked parts: a head row with icon, title and an action row that
 * starts empty, and a content column that callers fill through content(). Later calls only touch
 * the parts the constructor made, and painting adds an outline over the Surface background.
 */
#include "features/notes/screens/editor/section_card.h"

#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

SectionCard::SectionCard(const QString& icon, const QString& title, const QString& name, QWidget* parent)
    : Surface(&ColorScheme::surfaceContainerLow, CornerRadii::all(20), parent)
    , m_titleText(title)
{
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new IconLabel(icon, 19, &ColorScheme::primary, this));
    m_title = new TextLabel(title, &TypeScale::titleMedium, &ColorScheme::onSurface, this);
    m_title->setObjectName(name + QStringLiteral(".title"));
    m_title->setWeight(QFont::Bold);
    head->addWidget(m_title);
    head->addStretch(1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(4);
    head->addLayout(m_actions);
    column->addLayout(head);
    m_content = new QVBoxLayout;
    m_content->setSpacing(10);
    column->addLayout(m_content);
}

void SectionCard::setCount(int count)
{
    // Built from m_titleText each time, so suffixes never pile up: a title "Parts" with 3 shows
    // "Parts (3)", and a later 0 shows "Parts" again.
    m_title->setText(count > 0 ? m_titleText + QStringLiteral(" (") + QString::number(count) + u')' : m_titleText);
}

void SectionCard::addAction(QWidget* action)
{
    action->setParent(this);
    m_actions->addWidget(action);
}

void SectionCard::paintEvent(QPaintEvent* event)
{
    Surface::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(uiColours().outline, 0.35), 1));
    p.setBrush(Qt::NoBrush);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole stroke inside the
    // widget. The radius of 20 has to match the corner radius given to Surface in the constructor.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

Button* compactButton(const QString& label, const QString& icon, ButtonKind kind, const QString& name)
{
    // Made without a parent, so the caller has to place it, for example with
    // SectionCard::addAction.
    auto* b = new Button(label, kind);
    b->setIconName(icon);
    b->setObjectName(name);
    return b;
}
