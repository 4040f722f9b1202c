#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QRect>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorofuture.h>

#include <functional>
#include <optional>

class Navigator;
class RouteFrame;

// Full pages cover the navigator; dialogs, sheets and popups lie over the top page on a modal
// barrier.
enum class RouteKind { page, dialog, sheet, popup };

// A sheet's set height, whatever its content prefers: a share of the navigator's height or a
// fixed number of pixels, never more than the navigator's height.
struct SheetHeight
{
    static SheetHeight fraction(double share) { return {share, 0}; }
    static SheetHeight fixed(int pixels) { return {0, pixels}; }
    // The height in a navigator of areaHeight.
    int in(int areaHeight) const;

    double share = 0;
    int pixels = 0;
};

// One entry of a navigator's stack: a content widget, how it is shown, and the result it is
// popped with.
class Route : public QObject
{
    Q_OBJECT
public:
    // The content belongs to the route from here on; it is shown once the route is pushed and
    // deleted after the route leaves its navigator.
    Route(RouteKind kind, QWidget* content, const QString& name = {});
    ~Route() override;

    RouteKind kind() const { return m_kind; }
    bool isPage() const { return m_kind == RouteKind::page; }
    QWidget* content() const { return m_content; }
    QString name() const { return m_name; }

    // Modal routes: whether a click on the barrier or Escape closes the route (default true).
    bool barrierDismissible() const { return m_dismissible; }
    void setBarrierDismissible(bool dismissible) { m_dismissible = dismissible; }
    // Opacity of the scrim over what lies below: 0.54 for dialogs and sheets, 0 for popups.
    double barrierOpacity() const { return m_barrierOpacity; }
    void setBarrierOpacity(double opacity) { m_barrierOpacity = opacity; }
    // Sheets: may grow to the full height of the navigator (else to 9/16 of it).
    bool fullHeight() const { return m_fullHeight; }
    void setFullHeight(bool full) { m_fullHeight = full; }
    // Sheets: a set height in place of the content's (nothing: the content's).
    std::optional<SheetHeight> sheetHeight() const { return m_sheetHeight; }
    void setSheetHeight(std::optional<SheetHeight> height) { m_sheetHeight = height; }
    // Popups: the rectangle (navigator coordinates) they open next to.
    QRect anchor() const { return m_anchor; }
    void setAnchor(const QRect& anchor) { m_anchor = anchor; }

    // Asked by Navigator::maybePop before this route is popped; answering false keeps it (a page
    // guarding unsaved work, the shell turning back into its own step).
    void setPopGuard(std::function<bool()> guard) { m_popGuard = std::move(guard); }
    // Asked in place of the pop guard when every page is about to close for a jump elsewhere
    // (Navigator::topAllowsLeaving): a page whose pop guard turns a back request into its own
    // leaving steps answers here whether it may simply go.
    void setLeaveGuard(std::function<bool()> guard) { m_leaveGuard = std::move(guard); }

    // On a navigator's stack (false before the push and from the moment it is popped or removed).
    bool isActive() const { return m_active; }
    Navigator* navigator() const;

    // Completes once with the result the route left with; an invalid QVariant means nothing.
    QFuture<QVariant> result() const { return m_future; }
    bool isCompleted() const { return m_completed; }

    // The route whose content holds widget; nullptr outside every route.
    static Route* of(const QWidget* widget);

signals:
    // The route left its navigator with this result.
    void finished(const QVariant& result);

private:
    friend class Navigator;
    friend class RouteFrame;

    bool allowsPop() const { return !m_popGuard || m_popGuard(); }
    bool allowsLeaving() const { return m_leaveGuard ? m_leaveGuard() : allowsPop(); }
    void complete(const QVariant& result);

    RouteKind m_kind;
    QPointer<QWidget> m_content;
    QString m_name;
    bool m_dismissible = true;
    double m_barrierOpacity;
    bool m_fullHeight = false;
    std::optional<SheetHeight> m_sheetHeight;
    QRect m_anchor;
    std::function<bool()> m_popGuard;
    std::function<bool()> m_leaveGuard;

    bool m_active = false;
    QPointer<Navigator> m_navigator;
    QPointer<RouteFrame> m_frame;
    QPointer<QWidget> m_focusBefore;
    QPromise<QVariant> m_promise;
    QFuture<QVariant> m_future;
    bool m_completed = false;
};

// Whether work that resumes after an await may still act for widget (show a dialog, a snack bar
// or a page): the widget exists and the route holding it, if any, has not left its navigator.
bool isStillShown(const QPointer<QWidget>& widget);
