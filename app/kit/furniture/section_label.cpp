/*
 * Builds a section's caption from a title row and, when there is a subtitle, a wrapped second
 * label under it; all of it is settled in the constructor.
 */
#include "kit/furniture/section_label.h"

#include "kit/ui/text_label.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

SectionLabel::SectionLabel(const QString& title, QAbstractButton* trailing, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sectionLabel"));
    // With Maximum the height hint is also the upper limit, so spare height in a page's column
    // goes to other widgets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // The label holds the upper-case text, so reading it back through titleLabel does not give the
    // caller's spelling.
    m_title = new TextLabel(title.toUpper(), &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant);
    m_title->setObjectName(QStringLiteral("sectionLabel.title"));
    m_title->setWeight(800);
    m_title->setLetterSpacing(1.2);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    column->addLayout(row);

    // Without a subtitle neither the label nor the 2 px gap is made, and m_subtitle stays nullptr.
    if (!subtitle.isEmpty()) {
        m_subtitle = new TextLabel(subtitle, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
        m_subtitle->setObjectName(QStringLiteral("sectionLabel.subtitle"));
        m_subtitle->setWordWrap(true);
        column->addSpacing(2);
        column->addWidget(m_subtitle);
    }
}
