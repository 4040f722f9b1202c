/*
 * Supplies the shared parts of Home: the rebuild cycle of a card, a painted panel that can act as
 * a button, page navigation, and helpers for text and list rows. A card's refresh() takes the
 * column from clearContent(), fills it and ends with setEmpty(); notifications go through
 * refreshSoon(), which merges them into one rebuild. HomePanel keeps its hover and press state for
 * painting and runs its action on mouse release or a key.
 */
#include "features/home/home_card.h"

#include "features/home/shell_scope.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/shell_control.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"
#include "models/note.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

HomeCard::HomeCard(ShellScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

// Child widgets are deleted immediately, not with deleteLater(). A slot that handles a signal of
// one of these children must therefore reach refresh() through a queued call, or the sender dies
// during its own signal.
QVBoxLayout* HomeCard::clearContent()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        else if (QLayout* l = item->layout())
            delete l;
        delete item;
    }
    return m_column;
}

void HomeCard::setEmpty(bool empty)
{
    m_empty = empty;
    if (empty)
        hide();
    else if (parentWidget())
        show();
}

void HomeCard::refreshSoon()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Passing this as context drops the call if the card is destroyed first.
    QTimer::singleShot(0, this, [this]() {
        // Cleared before refresh(), so a change announced during the rebuild queues another one
        // instead of being lost. Three notifications before the timer fires still give one
        // refresh.
        m_refreshQueued = false;
        refresh();
    });
}

HomePanel::HomePanel(double radius, Colour fill, Colour border, Colour fillEnd, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_border(std::move(border)),
      m_fillEnd(std::move(fillEnd))
{
    setAttribute(Qt::WA_Hover);
    followTheme(this, [this]() { update(); });
}

// An empty function turns the panel back into a plain box: no hand cursor and no stop in the tab
// order.
void HomePanel::setOnClick(std::function<void()> onClick)
{
    m_onClick = std::move(onClick);
    setCursor(m_onClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onClick ? Qt::TabFocus : Qt::NoFocus);
}

void HomePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1-px pen is centred on its path, so the half-pixel inset makes the border fill whole
    // pixels and stay inside the widget. A 42-px pill gives a box 41 high, and a radius of 999
    // becomes 20.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    // A radius past half the short side would bulge the ends into an ellipse.
    const double radius = std::min({m_radius, box.width() / 2, box.height() / 2});
    path.addRoundedRect(box, radius, radius);
    // A gradient needs both colour functions, as m_fill is called here without a check.
    if (m_fillEnd) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, m_fill());
        g.setColorAt(1, m_fillEnd());
        p.fillPath(path, g);
    } else if (m_fill) {
        p.fillPath(path, m_fill());
    }
    // The tint lies over the fill and under the border; a press takes the stronger 0.10 even while
    // hovered or focused.
    if (m_onClick && (m_hovered || m_pressed || hasFocus()))
        p.fillPath(path, withOpacity(uiColours().onSurface, m_pressed ? 0.10 : 0.06));
    if (m_border) {
        p.setPen(QPen(m_border(), 1));
        p.drawPath(path);
    }
}

void HomePanel::mousePressEvent(QMouseEvent* event)
{
    if (!m_onClick || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
    event->accept();
}

void HomePanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_onClick || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    // Reset before the action runs, because the panel may no longer exist afterwards.
    m_pressed = false;
    update();
    event->accept();
    // Letting go outside the panel cancels the click, so a press can be taken back by dragging
    // away.
    if (rect().contains(event->position().toPoint())) {
        // The action may close the page and delete this panel.
        const auto action = m_onClick;
        action();
    }
}

void HomePanel::keyPressEvent(QKeyEvent* event)
{
    if (m_onClick && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // The copy keeps the function alive if the action deletes this panel, and the return after
        // it touches no member.
        const auto action = m_onClick;
        action();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HomePanel::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void HomePanel::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

namespace home_nav {

// Takes over the pages it is given. Without a navigator they would have no owner, so they are
// deleted rather than leaked.
void pushPages(QWidget* from, const QList<QWidget*>& pages)
{
    Navigator* navigator = Navigator::of(from);
    for (QWidget* page : pages) {
        if (!page)
            continue;
        if (!navigator) {
            delete page;
            continue;
        }
        navigator->pushRoute(new Route(RouteKind::page, page, page->objectName()));
    }
}

void openSong(QWidget* from, const ShellScope& scope, std::shared_ptr<Note> note)
{
    if (const auto& editor = scope.routes().songEditor)
        pushPages(from, {editor(std::move(note), QString(), false)});
}

void switchSpace(const ShellScope& scope, int index)
{
    if (ShellControl* shell = scope.shell())
        shell->switchTo(index, nullptr);
}

} // namespace home_nav

QString songDisplayTitle(const Note& note)
{
    const QString title = note.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled song") : title;
}

#include "kit/furniture/elided_label.h"
#include "kit/ui/card.h"

#include <QHBoxLayout>

// The row needs a leading widget and a callable onTap, which is called unchecked; trailing may be
// null. The connection holds onTap, so whatever it captures, such as a shared song, lives as long
// as the card.
Card* listRowCard(const QString& name, QWidget* leading, const QString& title, const QString& subtitle,
    QWidget* trailing, std::function<void()> onTap)
{
    auto* card = new Card;
    card->setObjectName(name);
    card->setClickable(true);
    card->setAccessibleName(title);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(16);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    TextStyle titleStyle = uiTheme().text.bodyLarge;
    titleStyle.weight = 700;
    texts->addWidget(homeText(name + QStringLiteral(".title"), title, titleStyle, uiColours().onSurface, 2));
    texts->addWidget(homeText(name + QStringLiteral(".subtitle"), subtitle, uiTheme().text.bodyMedium,
        uiColours().onSurfaceVariant));
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    QObject::connect(card, &Card::clicked, card, [onTap = std::move(onTap)]() { onTap(); });
    return card;
}

ElidedLabel* homeText(const QString& name, const QString& text, const TextStyle& style, const QColor& colour,
    int maxLines)
{
    auto* label = new ElidedLabel(text, style, colour, maxLines);
    label->setObjectName(name);
    return label;
}
