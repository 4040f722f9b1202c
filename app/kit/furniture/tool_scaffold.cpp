#include "kit/furniture/tool_scaffold.h"

#include "kit/furniture/bottom_dock.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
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
    // Every page of a tool at one size glows alike: the picture is drawn once for all of them.
    QString key = QStringLiteral("toolGlow %1,%2 %3x%4 %5x%6 %7 %8 %9")
                      .arg(box.x())
                      .arg(box.y())
                      .arg(box.width())
                      .arg(box.height())
                      .arg(width())
                      .arg(height())
                      .arg(glow.colour.rgba(), 8, 16)
                      .arg(glow.blurRadius)
                      .arg(ratio);
    const CornerRadii radii = m_header->cornerRadii();
    key += QStringLiteral(" %1,%2 %3 %4,%5,%6,%7")
               .arg(glow.offset.x())
               .arg(glow.offset.y())
               .arg(glow.spread)
               .arg(radii.topLeft)
               .arg(radii.topRight)
               .arg(radii.bottomRight)
               .arg(radii.bottomLeft);
    for (const QRect& part : m_glowShows)
        key += QStringLiteral(" %1,%2,%3,%4").arg(part.x()).arg(part.y()).arg(part.width()).arg(part.height());
    if (QPixmapCache::find(key, &m_glow))
        return;
    m_glow = QPixmap(m_glowArea.size() * ratio);
    m_glow.setDevicePixelRatio(ratio);
    m_glow.fill(Qt::transparent);
    QPainter p(&m_glow);
    p.translate(-m_glowArea.topLeft());
    p.setClipRegion(m_glowShows);
    paintBoxShadow(p, QRectF(box), radii, glow);
    p.end();
    QPixmapCache::insert(key, m_glow);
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
    // The header is laid out by now: its glow is blurred on a worker while the page gets ready to paint.
    if (!m_header->isHidden())
        prepareBoxShadow(QSizeF(m_header->size()), m_header->cornerRadii(), m_header->glow(), devicePixelRatioF());
}
