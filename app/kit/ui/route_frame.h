#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Navigator;
class Route;

// What one route occupies in its navigator: the whole area. A page is filled by its content; a
// modal route is a barrier (scrim, clicks outside the content, Escape) with the content placed
// on it: dialogs centred, sheets at the bottom, popups beside their anchor.
class RouteFrame final : public QWidget
{
public:
    RouteFrame(Route* route, Navigator* navigator);

    Route* route() const { return m_route; }
    // Shows content in the frame; content made under the frame keeps its parent.
    void setContent(QWidget* content);
    bool isModal() const;

    // Plays the entry; leave() plays the exit and then calls done (at once with reduced motion).
    void enter();
    void leave(std::function<void()> done);
    bool isLeaving() const { return m_leaving; }

    // Sheets: how far the content is dragged down from its resting place, in pixels.
    void setDragOffset(double offset);
    double dragOffset() const { return m_dragOffset; }

    // The one opaque colour the frame fills all of its area with before the content paints: the
    // scaffold under a page; nothing under a modal route, whose barrier lets the routes below show.
    std::optional<QColor> solidFill() const;

    // Where the content goes for the current size.
    QRect contentGeometry() const;
    void layoutContent();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void setProgress(double progress);
    void dismiss();

    QPointer<Route> m_route;
    Navigator* m_navigator;
    QPointer<QWidget> m_content;
    double m_progress = 1.0; // 0 hidden … 1 fully in
    double m_dragOffset = 0;
    bool m_leaving = false;
};
