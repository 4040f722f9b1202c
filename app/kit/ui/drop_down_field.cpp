/*
 * A field that paints its own box and opens its options as a popup route. openList builds an
 * OptionList of OptionRows and anchors it to the field; a chosen row closes the route with its
 * index, and the handler connected to the route's finished signal stores the index and emits
 * picked. The field and the list share no state while it is open: the list works on the options
 * passed at opening, so the index is checked again on return. m_listOpen spans that time, blocks a
 * second list and keeps the border drawn.
 */
#include "kit/ui/drop_down_field.h"

#include "kit/ui/focus_visibility.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/menu_row.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int rowHeight = MenuRow::kHeight;
// Six and a half rows show: the half row tells that the list scrolls.
constexpr int listMaxHeight = rowHeight * 13 / 2 + 16;

// One option of the list. It carries its index rather than its text, so options with equal texts
// stay distinct.
class OptionRow final : public MenuRow
{
public:
    OptionRow(const QString& name, int index, const QString& text, bool current) : m_index(index)
    {
        setObjectName(name + QStringLiteral(".item.") + QString::number(index));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 12, 0);
        row->setSpacing(12);
        auto* label = new TextLabel(text, &TypeScale::bodyLarge, &ColorScheme::onSurface);
        if (current)
            label->setWeight(700);
        row->addWidget(label, 1);
        if (current) {
            auto* check = new IconLabel(QStringLiteral("check"), 20, &ColorScheme::primary);
            check->setObjectName(objectName() + QStringLiteral(".check"));
            row->addWidget(check);
        }
    }

protected:
    void choose() override { closeRouteOf(this, m_index); }
    // The walk stops at either end; the list scrolls to follow the keys.
    void moveOn(bool down) override
    {
        // Direct children are the rows alone, without the labels inside them, in the order they
        // were added, which is the order of the options.
        const QList<QWidget*> rows = parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        const qsizetype next = rows.indexOf(this) + (down ? 1 : -1);
        if (next < 0 || next >= rows.size())
            return;
        // A keyboard reason, which showsFocus() counts as focus to show; Qt::OtherFocusReason
        // would not count.
        rows[next]->setFocus(Qt::TabFocusReason);
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                scroll->ensureWidgetVisible(rows[next], 0, 0);
                break;
            }
    }

private:
    int m_index;
};

class OptionList final : public Surface
{
public:
    OptionList(const QString& name, const QStringList& options, int current, int minWidth)
        : Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(uiTheme().components.popupMenu.radius))
        , m_minWidth(minWidth)
    {
        setObjectName(name + QStringLiteral(".list"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 8, 0, 8);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        auto* rows = new QWidget;
        rows->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < options.size(); ++i) {
            auto* row = new OptionRow(name, i, options[i], i == current);
            column->addWidget(row);
            // With no current option the first row takes the focus, so the keys have a place to
            // start from.
            if (i == current || (current < 0 && i == 0))
                m_focusRow = row;
        }
        m_scroll->setWidget(rows);
        outer->addWidget(m_scroll);
        m_rowCount = int(options.size());
        // The navigator focuses the proxy: the current option, not the first.
        if (m_focusRow)
            setFocusProxy(m_focusRow);
        followTheme(this, [this]() {
            const PopupMenuStyle& style = uiTheme().components.popupMenu;
            setCornerRadii(CornerRadii::all(style.radius));
            // A style without a valid background leaves the surface's colour as it is.
            if (style.background.isValid())
                setColour(style.background);
            setShadow(BoxShadow{withOpacity(uiColours().shadow, 0.3), QPointF(0, 3), 4 * style.elevation, 0});
        });
    }

    QSize sizeHint() const override
    {
        // The scroll bar's width is added even when all rows fit, so a bar that appears does not
        // cut into the texts. The list is at least as wide as the field that opened it.
        const int rowsWidth = m_scroll->widget()->sizeHint().width() + m_scroll->verticalScrollBar()->sizeHint().width();
        // The 16 is the margin of 8 above and below the rows. If a row were 48 px high, six rows
        // would take 304 and show whole, while seven would need 352 and be cut to 328.
        return {std::max(m_minWidth, rowsWidth), std::min(listMaxHeight, m_rowCount * rowHeight + 16)};
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        Surface::showEvent(event);
        // Done on showing rather than in the constructor, where the list has no final size to
        // scroll in. The margin is half of what a full-height list leaves beside one row: with
        // rows of 48 px, (328 - 48) / 2 = 140 above and below.
        if (m_focusRow) {
            // Centred where it can be, so the choices on both sides of the current one show.
            m_scroll->ensureWidgetVisible(m_focusRow, 0, (listMaxHeight - rowHeight) / 2);
        }
    }

private:
    QScrollArea* m_scroll;
    QPointer<QWidget> m_focusRow;
    int m_rowCount = 0;
    int m_minWidth;
};

} // namespace

DropDownField::DropDownField(const QString& name, const QString& label, QWidget* parent)
    : QWidget(parent), m_name(name)
{
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the field when the pointer enters or leaves, which the hover tint in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_label = new TextLabel(label, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    m_label->setObjectName(name + QStringLiteral(".label"));
    m_label->setVisible(!label.isEmpty());
    m_value = new TextLabel({}, &TypeScale::bodyLarge, &ColorScheme::onSurface);
    m_value->setObjectName(name + QStringLiteral(".value"));
    texts->addWidget(m_label);
    texts->addWidget(m_value);
    row->addLayout(texts, 1);
    m_arrow = new IconLabel(QStringLiteral("arrow_drop_down"), 24, &ColorScheme::onSurfaceVariant);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    followTheme(this, [this] { update(); });
}

void DropDownField::setLabel(const QString& label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
}

void DropDownField::setOptions(const QStringList& options)
{
    m_options = options;
    // Checks the index against the new list and refreshes the text, which may differ at the same
    // index. Index 3 survives a list of five options but becomes -1 with a list of three.
    setCurrentIndex(m_current);
}

void DropDownField::setCurrentIndex(int index)
{
    // Keeps m_current either -1 or a valid index into m_options; currentText() relies on this and
    // tests only for negative values.
    m_current = index >= 0 && index < m_options.size() ? index : -1;
    m_value->setText(currentText());
}

QString DropDownField::currentText() const { return m_current >= 0 ? m_options[m_current] : QString(); }

void DropDownField::openList()
{
    if (m_listOpen || m_options.isEmpty() || !isEnabled())
        return;
    Navigator* navigator = Navigator::of(this, true);
    if (!navigator)
        return;
    auto* route = new Route(RouteKind::popup, new OptionList(m_name, m_options, m_current, width()), m_name + QStringLiteral(".list"));
    // The anchor is the field's rectangle in the navigator's coordinates, converted through global
    // ones since the two widgets may be far apart in the tree.
    route->setAnchor(QRect(navigator->mapFromGlobal(mapToGlobal(QPoint(0, 0))), size()));
    m_listOpen = true;
    update();
    QPointer<DropDownField> self(this);
    // Connected before the route is pushed, so that no way of closing it can be missed.
    connect(route, &Route::finished, this, [self](const QVariant& result) {
        if (!self)
            return;
        // Reset before the result is looked at: a dismissed list also ends here, and a flag left
        // set would keep the field from opening again.
        self->m_listOpen = false;
        self->update();
        bool ok = false;
        const int index = result.toInt(&ok);
        // A dismissed list gives an invalid result. The range is tested because setOptions may
        // have run meanwhile: row 4 of five is dropped if only three options are left.
        if (!result.isValid() || !ok || index < 0 || index >= self->m_options.size())
            return;
        // The index is stored before the signal, so a slot reading currentIndex() or currentText()
        // sees the new choice.
        self->setCurrentIndex(index);
        emit self->picked(index);
    });
    navigator->pushRoute(route);
}

// The height is fixed by the size policy, so this hint decides it: at least 56, more when the
// texts need it. The width of 160 is a preference that layouts may stretch.
QSize DropDownField::sizeHint() const { return {160, std::max(56, QWidget::sizeHint().height())}; }

void DropDownField::paintEvent(QPaintEvent*)
{
    const TextFieldStyle& style = themeOf(this).components.textField;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is drawn 1 px inside the widget, because a pen runs along the middle of its path:
    // the outer half of a border up to 2 px wide still fits.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(style.fill);
    p.drawRoundedRect(box, style.radius, style.radius);
    if (isEnabled() && underMouse() && !m_listOpen) {
        p.setBrush(withOpacity(coloursOf(this).onSurface, 0.06));
        p.drawRoundedRect(box, style.radius, style.radius);
    }
    // The border marks an open list or focus moved by keyboard; focus gained by a click alone does
    // not draw it.
    if (m_listOpen || m_focusShown) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(style.focusedBorder, style.focusedBorderWidth));
        p.drawRoundedRect(box, style.radius, style.radius);
    }
}

void DropDownField::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the field and released outside opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openList();
    else
        QWidget::mouseReleaseEvent(event);
}

void DropDownField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Down:
        openList();
        return;
    default:
        // Other keys go to the base class, which leaves them unaccepted so that a parent can still
        // handle them.
        QWidget::keyPressEvent(event);
    }
}

void DropDownField::focusInEvent(QFocusEvent* event)
{
    // The reason is known only in this event, so the decision is kept for later paints.
    m_focusShown = showsFocus(event->reason());
    update();
    QWidget::focusInEvent(event);
}

void DropDownField::focusOutEvent(QFocusEvent* event)
{
    m_focusShown = false;
    update();
    QWidget::focusOutEvent(event);
}

void DropDownField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Value and arrow are dimmed to 38 % while disabled; the small label keeps its colour.
        const double opacity = isEnabled() ? 1.0 : 0.38;
        m_value->setColour(isEnabled() ? QColor() : withOpacity(coloursOf(this).onSurface, opacity));
        m_arrow->setColour(isEnabled() ? QColor() : withOpacity(coloursOf(this).onSurface, opacity));
        update();
    }
    QWidget::changeEvent(event);
}
