#pragma once

#include "kit/furniture/tool_header.h"

#include <QPixmap>
#include <QRegion>
#include <QWidget>

class ToolDock;

// The page of every tool: its ToolHeader over the body, which takes the remaining height, and
// the optional dock as the bottom bar. It paints the header's glow where it falls on the body.
class ToolScaffold final : public QWidget
{
    Q_OBJECT
public:
    ToolScaffold(const ToolLookup& tools, const QString& toolId, QWidget* body, ToolHeaderParts parts = {},
        ToolDock* dock = nullptr, QWidget* parent = nullptr);

    ToolHeader* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    ToolDock* dock() const { return m_dock; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void prepareGlow();

    ToolHeader* m_header;
    QWidget* m_body;
    ToolDock* m_dock;
    // The header's glow where it shows, drawn once per colour and size.
    QPixmap m_glow;
    QRect m_glowArea; // where m_glow lies
    QRegion m_glowShows; // the parts of m_glowArea the header leaves uncovered
};
