#include "kit/furniture/tool_scaffold.h"

#include "kit/furniture/bottom_dock.h"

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
    if (m_body)
        column->addWidget(m_body, 1);
    else
        column->addStretch(1);
    if (m_dock)
        column->addWidget(m_dock);
    connect(m_header, &ToolHeader::glowChanged, this, [this] {
        m_glow = QPixmap();
        update();
    });
}

void ToolScaffold::prepareGlow()
{
    const BoxShadow glow = m_header->glow();
    const QRect box = m_header->geometry();
    // Under the header's opaque part the glow would only be painted over.
    m_glowShows = (QRegion(box.marginsAdded(shadowOutset(glow).toMargins())) & QRegion(rect()))
        - m_header->opaqueRegion().translated(box.topLeft());
    m_glowArea = m_glowShows.boundingRect();
    const double ratio = devicePixelRatioF();
    m_glow = QPixmap(m_glowArea.size() * ratio);
    m_glow.setDevicePixelRatio(ratio);
    m_glow.fill(Qt::transparent);
    QPainter p(&m_glow);
    p.translate(-m_glowArea.topLeft());
    p.setClipRegion(m_glowShows);
    paintBoxShadow(p, QRectF(box), m_header->cornerRadii(), glow);
}

void ToolScaffold::paintEvent(QPaintEvent* event)
{
    if (m_header->isHidden())
        return;
    if (m_glow.isNull() || m_glow.devicePixelRatio() != devicePixelRatioF())
        prepareGlow();
    const QRegion due = m_glowShows & event->region();
    if (due.isEmpty())
        return;
    QPainter p(this);
    // A few plain rectangles clip far faster than the region they make up.
    for (const QRect& part : due) {
        p.setClipRect(part);
        p.drawPixmap(m_glowArea.topLeft(), m_glow);
    }
}

void ToolScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_glow = QPixmap();
}
