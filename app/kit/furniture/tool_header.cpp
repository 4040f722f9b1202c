#include "kit/furniture/tool_header.h"

#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/tool_header_pill.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/child_clip.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<quint64> g_backdropPlans{0};

constexpr int watermarkSize = 116;
constexpr double watermarkOpacity = 0.13;
constexpr int indentLeft = 52;
constexpr int indentRight = 12;

// A row holding one widget between the header's text indents.
QHBoxLayout* indented(QWidget* widget, Qt::Alignment alignment = {})
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(indentLeft, 0, indentRight, 0);
    row->setSpacing(0);
    row->addWidget(widget, alignment == Qt::Alignment() ? 1 : 0, alignment);
    if (alignment != Qt::Alignment())
        row->addStretch(1);
    return row;
}
} // namespace

ToolHeader::ToolHeader(const ToolLookup& tools, const QString& toolId, ToolHeaderParts parts, QWidget* parent)
    : GradientBox(parent), m_toolId(toolId), m_tool(tools.toolById(toolId)), m_hasTabBar(parts.tabBar != nullptr)
{
    setObjectName(QStringLiteral("toolHeader"));
    setCornerRadii(CornerRadii::bottom(24));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // The watermark lies behind everything else.
    if (QWidget* glyph = tools.toolGlyph(toolId, watermarkSize, Qt::white)) {
        glyph->setParent(this);
        m_watermark = glyph;
        m_fadeWatermark = true;
    } else {
        m_watermarkGlyph = m_tool && !m_tool->iconName.isEmpty() ? m_tool->iconName
                                                                : QStringLiteral("home_repair_service");
        m_watermark = new IconLabel(m_watermarkGlyph, watermarkSize, withOpacity(Qt::white, watermarkOpacity), this);
    }
    m_watermark->setObjectName(QStringLiteral("toolHeader.watermark"));
    m_watermark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_watermark->resize(watermarkSize, watermarkSize);
    // Drawn once into the backdrop: a large glyph faded on every repaint costs more than the
    // rest of the header.
    m_watermark->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 8, 14);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    m_back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"));
    m_back->setObjectName(QStringLiteral("toolHeader.back"));
    m_back->setColour(Qt::white);
    connect(m_back, &QAbstractButton::clicked, this, [this]() {
        if (Navigator* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    m_title = new ElidedLabel(m_tool ? m_tool->title : QString(),
        textStyle(24, 800, -0.4), Qt::white, 2);
    m_title->setObjectName(QStringLiteral("toolHeader.title"));
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    tintIconButtons(parts.actions, Qt::white);
    for (QWidget* action : std::as_const(parts.actions))
        row->addWidget(action, 0, Qt::AlignVCenter);
    column->addLayout(row);

    if (m_tool && !m_tool->subtitle.isEmpty()) {
        m_subtitle = new ElidedLabel(m_tool->subtitle, textStyle(12.5, 600),
            withOpacity(Qt::white, 0.88), 2);
        m_subtitle->setObjectName(QStringLiteral("toolHeader.subtitle"));
        column->addSpacing(1);
        column->addLayout(indented(m_subtitle));
    }
    if (parts.pill) {
        column->addSpacing(9);
        column->addLayout(indented(parts.pill, Qt::AlignLeft));
    }
    if (parts.tabBar) {
        column->addSpacing(8);
        column->addWidget(parts.tabBar);
    }

    followTheme(this, [this]() { applyColour(); });
}

void ToolHeader::applyColour()
{
    const QColor base = m_tool && m_tool->color.isValid() ? m_tool->color : coloursOf(this).primary;
    if (base == m_base && !gradient().colors.empty())
        return;
    m_base = base;
    const LinearGradient fill = scrimmedGradient(heroGradientFromSeed(toArgb(base)));
    setGradient(fill);
    m_glow = glowShadow(toQColor(fill.middleColor()));
    m_backdrop = QPixmap();
    prepareBackdrop();
    emit glowChanged();
}

QRegion ToolHeader::opaqueRegion() const
{
    for (Argb colour : gradient().colors)
        if (alphaOf(colour) != 255)
            return {};
    if (gradient().colors.empty())
        return {};
    // Inside the corners' squares every pixel is fully covered.
    const CornerRadii c = cornerRadii().fittedTo(QRectF(rect()));
    const int top = int(std::ceil(std::max(c.topLeft, c.topRight)));
    const int bottom = int(std::ceil(std::max(c.bottomLeft, c.bottomRight)));
    const int left = int(std::ceil(std::max(c.topLeft, c.bottomLeft)));
    const int right = int(std::ceil(std::max(c.topRight, c.bottomRight)));
    return QRegion(rect().adjusted(0, top, 0, -bottom)) + QRegion(rect().adjusted(left, 0, -right, 0));
}

// The full-width rows without corners hold no transparency: kept without an alpha channel they are
// copied instead of blended.
QRect ToolHeader::solidRows() const
{
    const QRegion opaque = opaqueRegion();
    return opaque.isEmpty() ? QRect() : *std::max_element(opaque.begin(), opaque.end(),
        [](const QRect& a, const QRect& b) { return a.width() < b.width(); });
}

ToolHeader::BackdropPlan ToolHeader::backdropPlan(double ratio)
{
    ++g_backdropPlans;
    if (m_watermarkPicture.isNull() || m_watermarkPicture.devicePixelRatio() != ratio
        || m_watermarkPicture.size() != m_watermark->size() * ratio) {
        // The drawn glyph is faded as one picture, so that its overlapping strokes do not add up.
        m_watermarkPicture = QImage(m_watermark->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_watermarkPicture.setDevicePixelRatio(ratio);
        m_watermarkPicture.fill(Qt::transparent);
        QPainter g(&m_watermarkPicture);
        // Its corner mask is not kept up to date while it is hidden; the outline clip does that work.
        m_watermark->render(&g, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::IgnoreMask);
    }
    BackdropPlan plan;
    plan.size = size();
    plan.ratio = ratio;
    plan.gradient = gradient();
    plan.radii = cornerRadii();
    plan.watermark = m_watermarkPicture;
    plan.watermarkAt = m_watermark->pos();
    plan.watermarkOpacity = m_fadeWatermark ? watermarkOpacity : 1.0;
    plan.solidRows = solidRows();
    return plan;
}

// Any thread.
ToolHeader::Backdrop ToolHeader::renderBackdrop(const BackdropPlan& plan)
{
    const double ratio = plan.ratio;
    Backdrop made;
    made.picture = QImage(plan.size * ratio, QImage::Format_ARGB32_Premultiplied);
    made.picture.setDevicePixelRatio(ratio);
    made.picture.fill(Qt::transparent);
    {
        QPainter p(&made.picture);
        paintFill(p, QRectF(QPointF(0, 0), QSizeF(plan.size)), plan.gradient, plan.radii);
        // Clipped to the outline without smoothing, as the children are.
        p.setClipRegion(roundedRegion(QRect(QPoint(0, 0), plan.size), plan.radii));
        p.setOpacity(plan.watermarkOpacity);
        p.drawImage(plan.watermarkAt, plan.watermark);
    }
    if (!plan.solidRows.isEmpty()) {
        made.solid = made.picture.copy(QRect(plan.solidRows.topLeft() * ratio, plan.solidRows.size() * ratio))
                         .convertToFormat(QImage::Format_RGB32);
        made.solid.setDevicePixelRatio(ratio);
    }
    return made;
}

void ToolHeader::prepareBackdrop()
{
    // Not for the size the header is made with, before its page is laid out: that backdrop is never
    // painted, and its watermark is drawn here, in the turn that builds the page.
    if (gradient().colors.empty() || size().isEmpty() || !testAttribute(Qt::WA_Resized))
        return;
    // Drawing the watermark for the plan can lay the page out and resize this header again: that
    // resize plans nothing itself, and the plan is made for the size the header has after it.
    if (m_planning)
        return;
    const double ratio = devicePixelRatioF();
    QString key = backdropKey(ratio);
    QPixmap cached;
    if (m_backdropAhead.isMaking(key) || QPixmapCache::find(key, &cached))
        return;
    m_planning = true;
    BackdropPlan plan = backdropPlan(ratio);
    if (const QString now = backdropKey(ratio); now != key) {
        key = now;
        plan = backdropPlan(ratio);
    }
    m_planning = false;
    m_backdropAhead.start(key, [plan = std::move(plan)] { return renderBackdrop(plan); });
}

// The backdrop for the current size and colour: from the cache, from a worker, or drawn here.
void ToolHeader::takeBackdrop(double ratio)
{
    // Every page of a tool at one size shows the same backdrop: it is drawn once for all of them.
    const QString key = backdropKey(ratio);
    const QString solidKey = key + QStringLiteral(" solid");
    m_solidRows = solidRows();
    std::optional<Backdrop> made = m_backdropAhead.take(key);
    if (QPixmapCache::find(key, &m_backdrop)
        && (m_solidRows.isEmpty() || QPixmapCache::find(solidKey, &m_solidBackdrop))) {
        if (m_solidRows.isEmpty())
            m_solidBackdrop = QPixmap();
        return;
    }
    if (!made)
        made = renderBackdrop(backdropPlan(ratio));
    m_backdrop = QPixmap::fromImage(std::move(made->picture));
    m_solidBackdrop = made->solid.isNull() ? QPixmap() : QPixmap::fromImage(std::move(made->solid));
    QPixmapCache::insert(key, m_backdrop);
    if (!m_solidBackdrop.isNull())
        QPixmapCache::insert(solidKey, m_solidBackdrop);
}

// Everything renderBackdrop draws from.
QString ToolHeader::backdropKey(double ratio) const
{
    const LinearGradient& fill = gradient();
    const CornerRadii radii = cornerRadii();
    QString key = QStringLiteral("toolHeader %1 %2 %3 %4x%5 %6 %7,%8 %9")
                      .arg(m_toolId, m_watermarkGlyph)
                      .arg(m_fadeWatermark)
                      .arg(width())
                      .arg(height())
                      .arg(ratio)
                      .arg(m_watermark->x())
                      .arg(m_watermark->y())
                      .arg(m_watermark->width());
    key += QStringLiteral(" %1,%2,%3,%4 %5,%6-%7,%8")
               .arg(radii.topLeft)
               .arg(radii.topRight)
               .arg(radii.bottomRight)
               .arg(radii.bottomLeft)
               .arg(fill.begin.x)
               .arg(fill.begin.y)
               .arg(fill.end.x)
               .arg(fill.end.y);
    for (Argb colour : fill.colors)
        key += QStringLiteral(" c") + QString::number(colour, 16);
    for (double stop : fill.stops)
        key += QStringLiteral(" s") + QString::number(stop);
    return key;
}

void ToolHeader::paintEvent(QPaintEvent* event)
{
    if (gradient().colors.empty() || size().isEmpty())
        return;
    const double ratio = devicePixelRatioF();
    if (m_backdrop.isNull() || m_backdrop.devicePixelRatio() != ratio)
        takeBackdrop(ratio);
    QPainter p(this);
    // A few plain rectangles clip far faster than the region they make up.
    for (const QRect& part : event->region() & m_solidRows) {
        p.setClipRect(part);
        p.drawPixmap(m_solidRows.topLeft(), m_solidBackdrop);
    }
    for (const QRect& part : event->region() - m_solidRows) {
        p.setClipRect(part);
        p.drawPixmap(0, 0, m_backdrop);
    }
}

void ToolHeader::placeWatermark()
{
    // 10 px beyond the right edge; 18 px below the bottom edge, or 24 px above it so that tabs
    // do not cover it.
    const int x = width() + 10 - watermarkSize;
    const int y = m_hasTabBar ? height() - 24 - watermarkSize : height() + 18 - watermarkSize;
    m_watermark->setGeometry(x, y, watermarkSize, watermarkSize);
}

void ToolHeader::resizeEvent(QResizeEvent* event)
{
    GradientBox::resizeEvent(event);
    placeWatermark();
    m_backdrop = QPixmap();
    // Laid out by now: the backdrop is drawn on a worker while the page gets ready to paint.
    prepareBackdrop();
    emit glowChanged();
}

quint64 ToolHeader::backdropPlansMade() { return g_backdropPlans; }
