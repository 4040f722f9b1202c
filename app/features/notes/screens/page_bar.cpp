/*
 * Lays out a page's top bar in one row and paints the surface colour behind it. The given name
 * prefixes the parts, so "albums.bar" yields "albums.bar.back". Back asks the navigator found from
 * the bar itself, and does nothing if there is none.
 */
#include "features/notes/screens/page_bar.h"

#include "features/notes/screens/songs_widgets.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/navigator.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>

PageBar::PageBar(const QString& name, const QString& title, QList<QWidget*> actions, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 12, 8);
    row->setSpacing(4);
    auto* back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"));
    back->setObjectName(name + QStringLiteral(".back"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (auto* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    row->addWidget(back);
    TextStyle style = uiTheme().text.titleLarge;
    style.weight = 700;
    m_title = elidedText(title, style, &ColorScheme::onSurface, 1, name + QStringLiteral(".title"));
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    // Adding the actions to the layout makes them children of the bar, so deleting the bar deletes
    // them too.
    for (QWidget* action : actions)
        row->addWidget(action);
    followTheme(this, [this] { update(); });
}

void PageBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), uiColours().surface);
}
