#include "kit/furniture/tool_scaffold.h"

#include "kit/furniture/bottom_dock.h"
#include "kit/furniture/page_body.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QVBoxLayout>

ToolScaffold::ToolScaffold(const ToolLookup& tools, const QString& toolId, QWidget* body, ToolHeaderParts parts,
    ToolDock* dock, QWidget* parent)
    : QWidget(parent), m_header(new ToolHeader(tools, toolId, std::move(parts))), m_body(body), m_dock(dock)
{
    setObjectName(QStringLiteral("toolScaffold"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_header);
    if (m_body)
        m_column->addWidget(m_body, 1);
    else
        m_column->addStretch(1);
    if (m_dock)
        m_column->addWidget(m_dock);
    connect(m_header, &ToolHeader::glowChanged, this, [this] {
        m_glow = QPixmap();
        prepareGlow();
        update();
    });
}

void ToolScaffold::setBody(QWidget* body)
{
    if (m_body || !body)
        return;
    m_body = body;
    delete m_column->takeAt(1); // the stretch that held the body's place
    m_column->insertWidget(1, body, 1);
}

QScrollArea* ToolScaffold::setScrollingBody(QWidget* content, int maxWidth)
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area shows its widget, which polishes and lays it out at once even while the
    // page waits to show: it takes the body empty, and the content shows with the page.
    auto* body = new PageBody(nullptr, maxWidth, scroll->viewport());
    scroll->setWidget(body);
    body->setChild(content);
    setBody(scroll);
    return scroll;
}

ToolScaffold::GlowPlan ToolScaffold::glowPlan() const
{
    GlowPlan plan;
    plan.glow = m_header->glow();
    plan.radii = m_header->cornerRadii();
    const QRect box = m_header->geometry();
    plan.box = QRectF(box);
    // Under the header's opaque part the glow would only be painted over.
    plan.shows = (QRegion(box.marginsAdded(shadowOutset(plan.glow).toMargins())) & QRegion(rect()))
        - m_header->opaqueRegion().translated(box.topLeft());
    plan.area = plan.shows.boundingRect();
    plan.ratio = devicePixelRatioF();
    // Every page of a tool at one size glows alike: the picture is drawn once for all of them.
    plan.key = QStringLiteral("toolGlow %1,%2 %3x%4 %5x%6 %7 %8 %9")
                   .arg(box.x())
                   .arg(box.y())
                   .arg(box.width())
                   .arg(box.height())
                   .arg(width())
                   .arg(height())
                   .arg(plan.glow.colour.rgba(), 8, 16)
                   .arg(plan.glow.blurRadius)
                   .arg(plan.ratio);
    plan.key += QStringLiteral(" %1,%2 %3 %4,%5,%6,%7")
                    .arg(plan.glow.offset.x())
                    .arg(plan.glow.offset.y())
                    .arg(plan.glow.spread)
                    .arg(plan.radii.topLeft)
                    .arg(plan.radii.topRight)
                    .arg(plan.radii.bottomRight)
                    .arg(plan.radii.bottomLeft);
    for (const QRect& part : plan.shows)
        plan.key += QStringLiteral(" %1,%2,%3,%4").arg(part.x()).arg(part.y()).arg(part.width()).arg(part.height());
    return plan;
}

// Any thread.
QImage ToolScaffold::renderGlow(const GlowPlan& plan)
{
    QImage glow((QSizeF(plan.area.size()) * plan.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    glow.setDevicePixelRatio(plan.ratio);
    glow.fill(Qt::transparent);
    const ShadowPicture shadow = boxShadowPicture(plan.box, plan.radii, plan.glow, plan.ratio);
    QPainter p(&glow);
    p.translate(-plan.area.topLeft());
    p.setClipRegion(plan.shows);
    p.drawImage(shadow.topLeft, shadow.image);
    return glow;
}

void ToolScaffold::prepareGlow()
{
    if (m_header->isHidden() || m_header->glow().colour.alpha() == 0 || size().isEmpty())
        return;
    GlowPlan plan = glowPlan();
    QPixmap cached;
    if (m_glowAhead.isMaking(plan.key) || plan.area.isEmpty() || QPixmapCache::find(plan.key, &cached))
        return;
    const QString key = plan.key;
    m_glowAhead.start(key, [plan = std::move(plan)] { return renderGlow(plan); });
}

// The glow for the current size and colour: from the cache, from a worker, or drawn here.
void ToolScaffold::takeGlow()
{
    const GlowPlan plan = glowPlan();
    m_glowShows = plan.shows;
    m_glowArea = plan.area;
    std::optional<QImage> made = m_glowAhead.take(plan.key);
    if (QPixmapCache::find(plan.key, &m_glow))
        return;
    m_glow = QPixmap::fromImage(made ? std::move(*made) : renderGlow(plan));
    QPixmapCache::insert(plan.key, m_glow);
}

void ToolScaffold::paintEvent(QPaintEvent* event)
{
    if (m_header->isHidden())
        return;
    if (m_glow.isNull() || m_glow.devicePixelRatio() != devicePixelRatioF())
        takeGlow();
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
    // The header is laid out by now: its glow is drawn on a worker while the page gets ready to paint.
    prepareGlow();
}
