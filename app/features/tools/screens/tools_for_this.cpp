/*
 * Opens a tool in a sheet over the current page, and offers related tools as a group of chips. A
 * ToolsForThis resolves its ids to registry entries once, in its constructor, and makes one
 * ToolChip for each. A click goes through the ToolLookup the widget was given, not straight to the
 * showToolSheet function here. The chips keep references to their ToolDef and the click handlers
 * keep a pointer to the lookup, so both must outlive the widget.
 */
#include "features/tools/screens/tools_for_this.h"

#include "core/async.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/section_label.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/theme/colour/hsl.h"
#include "kit/theme/theme.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/pressable_paint.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "features/tools/screens/tool_glyphs.h"
#include "features/tools/screens/tool_registry.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr double kToolSheetHeight = 0.94;
} // namespace

QCoro::Task<> showToolSheet(QWidget* context, const ToolDef& tool, Preferences& preferences, const AppRoutes& routes)
{
    const QString id = tool.id;
    // Tested before recordToolUse, so a tool without a page is not recorded as used.
    if (!routes.toolScreens.value(id))
        co_return;
    // Guarded, as recording the use starts before the navigator is looked up; the pointer reads
    // null if the widget is destroyed by then.
    QPointer<QWidget> page = context;
    fireAndForget(recordToolUse(preferences, id));
    Navigator* navigator = page ? Navigator::of(page) : nullptr;
    if (!isStillShown(page) || !navigator)
        co_return;
    // Made after the last early return, because the holder has no parent yet that would delete it.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("toolSheet.") + id);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeToolPage(routes, id, holder));
    BottomSheetOptions options;
    options.fullHeight = true;
    options.height = SheetHeight::fraction(kToolSheetHeight);
    options.name = QStringLiteral("toolSheet");
    co_await showBottomSheet(page, holder, options);
}

namespace {

QColor inkOf(const QColor& colour)
{
    Hsl hsl = Hsl::fromArgb(colour.rgba());
    hsl.lightness = uiTheme().brightness == Brightness::dark ? 0.72 : 0.34;
    return QColor::fromRgba(hsl.toArgb());
}

QFont chipFont()
{
    QFont font = uiTheme().text.labelLarge.font();
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

ToolChip::ToolChip(const ToolDef& tool, QWidget* parent)
    : PressableButton(parent)
    , m_tool(tool)
{
    setObjectName(QStringLiteral("toolChip.") + tool.id);
    setLabel(tool.shortTitle);
    setAccessibleName(tool.title + QStringLiteral(". ") + tool.subtitle);
    setCursor(Qt::PointingHandCursor);
    followTheme(this, [this] {
        // A theme change can bring a different label font and so a different width, so the layout
        // is told before the repaint.
        updateGeometry();
        update();
    });
}

QColor ToolChip::ink() const { return inkOf(m_tool.color()); }

QSize ToolChip::sizeHint() const
{
    // Left padding, glyph, gap, text and right padding, the same numbers paintEvent uses. A text
    // 60.4 px wide gives 112.4, rounded up to 113, which leaves 61 px for the text. paintEvent
    // does not elide, so rounding down could cut the last letter.
    const double textWidth = QFontMetricsF(chipFont()).horizontalAdvance(m_tool.shortTitle);
    return {int(std::ceil(14 + 16 + 8 + textWidth + 14)), 44};
}

void ToolChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor colour = m_tool.color();
    p.fillPath(shape, withOpacity(colour, 0.14));
    pressable::paintStateLayer(p, shape, uiColours().onSurface, isEnabled(), isDown(), focusShown(), hovered());
    p.setPen(QPen(withOpacity(colour, 0.32), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    const QRectF glyph(14, (height() - 16) / 2.0, 16, 16);
    if (!paintToolGlyph(p, m_tool.id, glyph, ink()))
        paintIcon(p, glyph, m_tool.icon, 16, ink());
    p.setFont(chipFont());
    p.setPen(uiColours().onSurface);
    p.drawText(QRectF(glyph.right() + 8, 0, width() - glyph.right() - 8 - 14, height()),
        Qt::AlignVCenter | Qt::AlignLeft, m_tool.shortTitle);
}

ToolsForThis::ToolsForThis(const ToolLookup& tools, const QStringList& toolIds, const QString& title,
    const QMargins& insets, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toolsForThis"));
    QList<const ToolDef*> found;
    for (const QString& id : toolIds) {
        if (const ToolDef* tool = toolById(id))
            found << tool;
        // Stops at four tools found, not four ids read: with ids a, x, b, c, d, e and x unknown,
        // the chips are a, b, c and d. A repeated id is not filtered and takes a place each time.
        if (found.size() == 4)
            break;
    }
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    if (found.isEmpty()) {
        column->setContentsMargins(0, 0, 0, 0);
        setFixedSize(0, 0);
        return;
    }
    column->setContentsMargins(insets);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    labelRow->addWidget(new IconLabel(QStringLiteral("handyman"), 16, &ColorScheme::onSurfaceVariant));
    auto* label = new SectionLabel(title);
    label->setObjectName(QStringLiteral("toolsForThis.title"));
    labelRow->addWidget(label, 1);
    column->addLayout(labelRow);
    auto* chips = new QWidget;
    auto* wrap = new WrapLayout(8, chips);
    wrap->setContentsMargins(0, 0, 0, 0);
    const ToolLookup* lookup = &tools;
    for (const ToolDef* tool : found) {
        auto* chip = new ToolChip(*tool);
        // The handler holds its own copy of the id and passes the chip as the context over whose
        // page the sheet opens.
        const QString id = tool->id;
        connect(chip, &QAbstractButton::clicked, this, [lookup, chip, id] {
            fireAndForget(lookup->showToolSheet(chip, id));
        });
        wrap->addWidget(chip);
        m_chips << chip;
    }
    column->addWidget(chips);
}
