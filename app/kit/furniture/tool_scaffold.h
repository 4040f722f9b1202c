#pragma once

#include "kit/furniture/tool_header.h"
#include "kit/ui/made_ahead.h"

#include <QPixmap>
#include <QRegion>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class ToolDock;

// The page of every tool: its ToolHeader over the body, which takes the remaining height, and
// the optional dock as the bottom bar. It paints the header's glow where it falls on the body.
class ToolScaffold final : public QWidget
{
    Q_OBJECT
public:
    ToolScaffold(const ToolLookup& tools, const QString& toolId, QWidget* body, ToolHeaderParts parts = {},
        ToolDock* dock = nullptr, QWidget* parent = nullptr);

    // The body of a scaffold made without one. A body made under the scaffold is taken as it is;
    // one made elsewhere is styled again, every widget of it, as it moves in.
    void setBody(QWidget* body);
    // Sets as the body a scroll area (no frame, scrolling down only) holding content in a
    // PageBody of maxWidth; the scroll area and the PageBody are made under the scaffold.
    QScrollArea* setScrollingBody(QWidget* content, int maxWidth);

    ToolHeader* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    ToolDock* dock() const { return m_dock; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the glow shows and everything its picture is drawn from.
    struct GlowPlan
    {
        QRectF box;
        CornerRadii radii;
        BoxShadow glow;
        QRegion shows;
        QRect area;
        double ratio = 1;
        QString key;
    };
    GlowPlan glowPlan() const;
    static QImage renderGlow(const GlowPlan& plan);
    // Starts drawing the glow of the current size and colour on a worker, for the paint to come.
    void prepareGlow();
    void takeGlow();


    ToolHeader* m_header;
    QVBoxLayout* m_column;
    QWidget* m_body;
    ToolDock* m_dock;
    // The header's glow where it shows, drawn once per colour and size.
    QPixmap m_glow;
    QRect m_glowArea; // where m_glow lies
    QRegion m_glowShows; // the parts of m_glowArea the header leaves uncovered
    MadeAhead<QImage> m_glowAhead;
};
