/*
 * Shows content as a sheet on the navigator and hands back the route's result. showBottomSheet
 * wraps the content in a surface with an optional drag handle and a scroll area, pushes it as a
 * route and waits for its result. The handle finds the RouteFrame among its ancestors and moves it
 * by a drag offset; on release the route closes or the offset runs back to 0.
 */
#include "kit/ui/bottom_sheet.h"

#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route_frame.h"
#include "kit/ui/surface.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int handleAreaHeight = 36;
constexpr QSizeF handleSize(32, 4);
// Share of the sheet's height a drag must pass to close it.
constexpr double dismissFraction = 0.3;

// The drag handle: a short rounded bar; dragging it moves the sheet.
class DragHandle final : public QWidget
{
public:
    explicit DragHandle(bool dismissible) : m_dismissible(dismissible)
    {
        setObjectName(QStringLiteral("sheet.handle"));
        setFixedHeight(handleAreaHeight);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The bar is centred across and spans y 18 to 22 of the 36 px area; a handle 400 wide puts
        // it at x 184.
        const QRectF bar((width() - handleSize.width()) / 2, 22 - handleSize.height(), handleSize.width(),
            handleSize.height());
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(uiColours().onSurfaceVariant, 0.4));
        p.drawRoundedRect(bar, 2, 2);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressY = event->globalPosition().y();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Global positions, since the handle moves along with the sheet and a local one would
        // shift under the pointer.
        if (auto* frame = this->frame())
            frame->setDragOffset(event->globalPosition().y() - m_pressY);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        RouteFrame* frame = this->frame();
        if (!frame)
            return;
        // The parent is the sheet, as its layout adopted the handle.
        const double height = parentWidget() ? parentWidget()->height() : 1;
        // A sheet 500 high closes only when dragged more than 150. The close is tried last, so it
        // runs only for a dismissible sheet dragged far enough; if it returns false, the sheet
        // slides back like one released early.
        if (m_dismissible && frame->dragOffset() > dismissFraction * height && closeRouteOf(this))
            return;
        // The frame can be destroyed while the animation runs, hence the guarded pointer. From an
        // offset of 80, t = 0.25 gives 60 and t = 1 gives 0.
        QPointer<RouteFrame> guard(frame);
        const double from = frame->dragOffset();
        animate(frame, motion::sheetEnter, QEasingCurve::OutCubic, [guard, from](double t) {
            if (guard)
                guard->setDragOffset(from * (1.0 - t));
        });
    }

private:
    RouteFrame* frame() const
    {
        // Searched on each use, because the handle is built before the sheet is in a route.
        // Without a frame, dragging does nothing.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* f = dynamic_cast<RouteFrame*>(w))
                return f;
        return nullptr;
    }

    bool m_dismissible;
    double m_pressY = 0;
};

// The sheet: handle, then the content in a scroll area. Its preferred height is the content's.
class SheetSurface final : public Surface
{
public:
    SheetSurface(QWidget* content, const BottomSheetOptions& options)
        : Surface(&ColorScheme::surfaceContainerLow, CornerRadii::top(uiTheme().components.bottomSheet.topRadius))
        , m_content(content)
    {
        setObjectName(options.name);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (options.showDragHandle) {
            m_handle = new DragHandle(options.dismissible);
            column->addWidget(m_handle);
        }
        m_scroll = new QScrollArea;
        m_scroll->setObjectName(options.name + QStringLiteral(".scroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        // The content is resized with the viewport, so it takes the sheet's width and only scrolls
        // up and down.
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        m_scroll->setWidget(content);
        content->setAutoFillBackground(false); // setWidget turned it on; the sheet paints

        column->addWidget(m_scroll, 1);
        followTheme(this, [this]() {
            const BottomSheetStyle& style = uiTheme().components.bottomSheet;
            setCornerRadii(CornerRadii::top(style.topRadius));
            // Without a valid background in the style, the surface keeps its colour role from the
            // constructor.
            if (style.background.isValid())
                setColour(style.background);
        });
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        int contentHeight =
            m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
        // The content's minimums win over a smaller preferred height: a hint of 120 with a minimum
        // of 200 gives 200, and the 36 of the handle makes 236.
        contentHeight = std::max({contentHeight, m_content->minimumHeight(), m_content->minimumSizeHint().height()});
        return contentHeight + (m_handle ? m_handle->height() : 0);
    }
    QSize sizeHint() const override { return QSize(640, heightForWidth(640)); }

private:
    QWidget* m_content;
    QWidget* m_handle = nullptr;
    QScrollArea* m_scroll;
};

} // namespace

// The options are taken by value, so the coroutine holds its own copy while suspended.
QCoro::Task<QVariant> showBottomSheet(QWidget* context, QWidget* content, BottomSheetOptions options)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator) {
        // The content is taken over even on failure, so the caller must not use it afterwards. The
        // exception reaches the caller when it awaits the task.
        delete content;
        throw std::logic_error("showBottomSheet: no navigator around the calling widget");
    }
    auto* route = new Route(RouteKind::sheet, new SheetSurface(content, options), options.name);
    route->setBarrierDismissible(options.dismissible);
    route->setFullHeight(options.fullHeight);
    route->setSheetHeight(options.height);
    // The future is fetched before the wait; neither the route nor the context is touched after
    // it.
    QFuture<QVariant> result = navigator->pushRoute(route)->result();
    co_return co_await result;
}
