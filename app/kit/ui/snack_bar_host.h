#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class SnackBarHost;

enum class SnackBarClosedReason {
    action, // its action was pressed
    replaced, // another bar took its place
    timedOut, // its time ran out
    dismissed, // hideCurrent() or close()
};

struct SnackBarAction
{
    QString label;
    std::function<void()> onPressed;
};

// One shown snack bar: how it closed, and a way to close it. Copies share the bar; a
// default-made handle stands for a bar that was never shown and counts as closed.
class SnackBarHandle
{
public:
    SnackBarHandle() = default;

    bool isClosed() const;
    std::optional<SnackBarClosedReason> closedReason() const;
    QString text() const;
    // Closes the bar with its exit animation when it still shows.
    void close(SnackBarClosedReason reason = SnackBarClosedReason::dismissed) const;
    // Calls fn once when the bar closes (at once when it already has).
    void onClosed(std::function<void(SnackBarClosedReason)> fn) const;

private:
    friend class SnackBarHost;
    struct State;
    explicit SnackBarHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

// Shows snack bars over an area of the window, one at a time: floating, corners of 14, 16 px
// from the left, right and bottom edges, or 16 px above the bars a page keeps at its bottom
// (keepAbove). A new bar replaces the one showing. Durations run on the Clock. The bar takes
// input; the rest of the area passes it through.
class SnackBarHost : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 defaultDurationMs = 4000;
    // A duration that keeps the bar until it is closed.
    static constexpr qint64 untilClosed = 0;

    // The host lives as a child of area (or as long as its owner keeps it).
    explicit SnackBarHost(QWidget* area);
    ~SnackBarHost() override;

    SnackBarHandle show(const QString& text, std::optional<SnackBarAction> action = std::nullopt,
        qint64 durationMs = defaultDurationMs);
    // Closes the bar showing (reason dismissed) with its normal exit animation.
    void hideCurrent();
    // The bar showing; a closed handle when none is.
    SnackBarHandle current() const;
    // The widget of the bar showing; nullptr when none is.
    QWidget* currentBar() const;

    // A banner: content on a surface across the top of the area, kept until it is closed (an
    // action calls hideCurrentBanner()); one at a time, a new one replaces it. Independent of the
    // snack bar. The host takes content.
    SnackBarHandle showBanner(QWidget* content);
    // Closes the banner showing (reason dismissed).
    void hideCurrentBanner();
    // The banner showing; a closed handle when none is.
    SnackBarHandle currentBanner() const;
    // The widget of the banner showing (holding the content); nullptr when none is.
    QWidget* currentBannerWidget() const;

    // While bottomBar shows in the area, snack bars rest above its top edge, so they cover none of
    // its controls. The host forgets it when it is deleted.
    void keepAbove(QWidget* bottomBar);

    // The host nearest to widget: the first of its ancestors (or itself) that has one as a child.
    static SnackBarHost* of(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SnackBarHandle;
    void close(std::shared_ptr<SnackBarHandle::State> state, SnackBarClosedReason reason);
    void place(QWidget* bar, double hidden);
    void placeCurrent();
    void placeBanner(QWidget* banner, double hidden);
    // How far above the area's bottom edge the shown bottom bars reach.
    int bottomBarsHeight() const;

    QPointer<QWidget> m_layer;
    QList<QPointer<QWidget>> m_bottomBars;
    std::shared_ptr<SnackBarHandle::State> m_current;
    std::shared_ptr<SnackBarHandle::State> m_banner;
};
