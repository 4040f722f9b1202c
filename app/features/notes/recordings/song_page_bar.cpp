/*
 * Builds the bar as one row: a back button, the title, and a nested row that addAction fills from
 * left to right.
 */
#include "features/notes/recordings/song_page_bar.h"

#include "core/furniture/icon_button.h"
#include "core/ui/navigator.h"
#include "core/ui/text_label.h"

#include <QHBoxLayout>

SongPageBar::SongPageBar(const QString& title, const QString& objectPrefix, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectPrefix + QStringLiteral(".appBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(4);
    auto* back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), this);
    back->setObjectName(objectPrefix + QStringLiteral(".back"));
    connect(back, &QAbstractButton::clicked, this, [this]() {
        // Looked up at the click, not at construction; without a navigator the button does
        // nothing.
        if (auto* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    row->addWidget(back);
    m_title = new TextLabel(title, &TypeScale::titleLarge, &ColorScheme::onSurface, this);
    m_title->setObjectName(objectPrefix + QStringLiteral(".title"));
    // Stretch 1 gives the title the spare width, which pushes the actions to the right end.
    row->addWidget(m_title, 1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(2);
    row->addLayout(m_actions);
}

void SongPageBar::addAction(QWidget* action)
{
    action->setParent(this);
    m_actions->addWidget(action);
}
