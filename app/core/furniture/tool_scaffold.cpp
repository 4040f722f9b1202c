/*
 * Stacks a header, a body and a dock in one column and paints the header's glow on its own
 * surface, behind the children. The header announces glow changes, which trigger a repaint here.
 */
#include "core/furniture/tool_scaffold.h"

#include "core/furniture/bottom_dock.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

ToolScaffold::ToolScaffold(const ToolLookup& tools, const QString& toolId, QWidget* body, ToolHeaderParts parts,
    ToolDock* dock, QWidget* parent)
    : QWidget(parent), m_header(new ToolHeader(tools, toolId, std::move(parts))), m_body(body), m_dock(dock)
{
    setObjectName(QStringLiteral("toolScaffold"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    // Without a body the stretch takes the free height, keeping the header at the top and the dock
    // at the bottom.
    if (m_body)
        column->addWidget(m_body, 1);
    else
        column->addStretch(1);
    if (m_dock)
        column->addWidget(m_dock);
    connect(m_header, &ToolHeader::glowChanged, this, qOverload<>(&QWidget::update));
}

void ToolScaffold::paintEvent(QPaintEvent* event)
{
    if (m_header->isHidden())
        return;
    const BoxShadow glow = m_header->glow();
    const QRect box = m_header->geometry();
    // Under the header's opaque part the glow would only be painted over.
    const QRegion visible = (QRegion(box.marginsAdded(shadowOutset(glow).toMargins())) & event->region())
        - m_header->opaqueRegion().translated(box.topLeft());
    // Nothing is painted when the update region misses the visible glow, which spares a shadow
    // drawing on unrelated repaints.
    if (visible.isEmpty())
        return;
    QPainter p(this);
    p.setClipRegion(visible);
    paintBoxShadow(p, QRectF(box), m_header->cornerRadii(), glow);
}
