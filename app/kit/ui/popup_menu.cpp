/*
 * Shows a list of items as a popup route and answers the value of the chosen one. showPopupMenu
 * builds the surface with its rows, pushes it on the outermost navigator and waits for the route's
 * result. A row ends that wait by closing its route with its value; a route that closes without a
 * value gives nullopt. Rows find each other through their common parent, so they must stay direct
 * children of the surface.
 */
#include "kit/ui/popup_menu.h"

#include "kit/ui/focus_visibility.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/menu_row.h"
#include "kit/ui/navigator.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int minWidth = 112;
constexpr int maxWidth = 280;
constexpr int separatorHeight = 17;
constexpr int kTwoLineHeight = 56;

// One row of the menu; a click or Enter chooses it.
class MenuItemRow final : public MenuRow
{
public:
    explicit MenuItemRow(const PopupMenuItem& item) : m_value(item.value)
    {
        setObjectName(QStringLiteral("popupMenu.item.") + item.value);
        setEnabled(item.enabled);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(12);
        if (!item.iconName.isEmpty())
            row->addWidget(new IconLabel(item.iconName, 24, &ColorScheme::onSurfaceVariant));
        auto* label = new TextLabel(item.label, &TypeScale::bodyLarge, &ColorScheme::onSurface);
        label->setObjectName(objectName() + QStringLiteral(".label"));
        if (!item.enabled)
            label->setColour(withOpacity(uiColours().onSurface, 0.38));
        if (item.detail.isEmpty()) {
            row->addWidget(label, 1);
        } else {
            // Replaces the 48 pixels set by the MenuRow constructor, to make room for the second
            // line.
            setFixedHeight(kTwoLineHeight);
            auto* lines = new QVBoxLayout;
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(0);
            // This stretch and the one after the detail share the spare height, which keeps the
            // two lines together in the middle.
            lines->addStretch(1);
            lines->addWidget(label);
            auto* detail = new TextLabel(item.detail, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
            detail->setObjectName(objectName() + QStringLiteral(".detail"));
            if (!item.enabled)
                detail->setColour(withOpacity(uiColours().onSurface, 0.38));
            lines->addWidget(detail);
            lines->addStretch(1);
            row->addLayout(lines, 1);
        }
        if (item.checked) {
            auto* check = new IconLabel(QStringLiteral("check"), 20, &ColorScheme::primary);
            check->setObjectName(objectName() + QStringLiteral(".check"));
            row->addWidget(check);
        }
    }

protected:
    // The value travels as the route's result to the co_await in showPopupMenu. Once the route has
    // left the stack, closeRouteOf refuses, so a second click while the menu fades changes
    // nothing.
    void choose() override { closeRouteOf(this, m_value); }
    // Arrow keys walk the enabled rows, wrapping around.
    void moveOn(bool down) override
    {
        // The rows carry no meta-object of their own, so findChildren would also answer the rules.
        QList<MenuItemRow*> rows;
        for (QWidget* child : parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (auto* row = dynamic_cast<MenuItemRow*>(child))
                rows << row;
        const qsizetype here = rows.indexOf(this);
        // The last step comes back to this row, so the search ends even when no other row is
        // enabled.
        for (qsizetype step = 1; step <= rows.size(); ++step) {
            // Adding twice the row count keeps the left side of % from going negative when walking
            // up. With 4 rows, Up from row 0 gives (0 - 1 + 8) % 4 = 3, the last row.
            MenuItemRow* next = rows[(here + (down ? step : -step) + rows.size() * 2) % rows.size()];
            if (next->isEnabled()) {
                // The reason reaches focusInEvent, which uses it to decide whether the focus is
                // shown; an arrow key counts as keyboard focus, like Tab.
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }

private:
    QString m_value;
};

// A rule between groups of rows; it takes no focus and chooses nothing.
class MenuSeparator final : public QWidget
{
public:
    MenuSeparator()
    {
        setObjectName(QStringLiteral("popupMenu.separator"));
        setFixedHeight(separatorHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // With a height of 17 the line lies at y = 8, leaving 8 pixels above and 8 below.
        p.fillRect(QRect(0, height() / 2, width(), 1), uiColours().outlineVariant);
    }
};

// The menu's panel: a column of rows and rules that takes its radius, background and shadow from
// the popup menu style.
class MenuSurface final : public Surface
{
public:
    explicit MenuSurface(const QList<PopupMenuItem>& items)
        : Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(uiTheme().components.popupMenu.radius))
    {
        setObjectName(QStringLiteral("popupMenu"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(0);
        // Adding a widget to the column also makes it a child of this surface, which owns it from
        // then on and is where moveOn looks for the other rows.
        for (const PopupMenuItem& item : items) {
            if (item.separator)
                column->addWidget(new MenuSeparator);
            else
                column->addWidget(new MenuItemRow(item));
        }
        followTheme(this, [this]() {
            const PopupMenuStyle& style = uiTheme().components.popupMenu;
            setCornerRadii(CornerRadii::all(style.radius));
            if (style.background.isValid())
                setColour(style.background);
            // The shadow grows with the theme's elevation: 3 gives 12 here, and 0 gives 0.
            setShadow(BoxShadow{withOpacity(uiColours().shadow, 0.3), QPointF(0, 3), 4 * style.elevation, 0});
        });
    }
    QSize sizeHint() const override
    {
        const QSize hint = Surface::sizeHint();
        // Only the width is limited: a hint of 90 becomes 112 and one of 400 becomes 280, while
        // the height follows the rows.
        return QSize(std::clamp(hint.width(), minWidth, maxWidth), hint.height());
    }
};

} // namespace

QCoro::Task<std::optional<QString>> showPopupMenu(QWidget* anchor, QList<PopupMenuItem> items)
{
    Navigator* navigator = Navigator::of(anchor, true);
    // Inside a coroutine this exception is kept in the task and reaches the caller when it awaits
    // the task, not at the call itself.
    if (!navigator)
        throw std::logic_error("showPopupMenu: no navigator around the anchor");
    auto* route = new Route(RouteKind::popup, new MenuSurface(items), QStringLiteral("popupMenu"));
    // Goes through global coordinates because the navigator need not be an ancestor of the anchor:
    // Navigator::of may also answer one that sits beside it.
    route->setAnchor(QRect(navigator->mapFromGlobal(anchor->mapToGlobal(QPoint(0, 0))), anchor->size()));
    QFuture<QVariant> result = navigator->pushRoute(route)->result();
    // Neither anchor nor navigator is used after this point, so the wait does not depend on those
    // pointers staying valid.
    const QVariant chosen = co_await result;
    // Routes removed without a choice, as popUntilFirst does, complete with an invalid QVariant.
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toString();
}
