/*
 * Builds the preview sheet for one tool and reports whether the user chose to open it.
 * showToolPreviewSheet puts a ToolPreview in a bottom sheet and waits; the open button closes the
 * route with true, which comes back as the answer. The constructor builds the widgets first and
 * then sets the pin state, from the loaded store if there is one, or else in a later event-loop
 * turn. A pin click runs togglePin, which changes the stored list and passes the new state to
 * setPinned.
 */
#include "features/tools/screens/tool_preview_sheet.h"

#include "core/async.h"
#include "features/tools/screens/tool_glyphs.h"
#include "features/tools/screens/tool_registry.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/theme/colour/gradient_ops.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/gradient_box.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A capsule in the highest surface colour with an optional dot before its text.
class Tag final : public QWidget
{
public:
    Tag(QString text, QColor dot)
        : m_text(std::move(text))
        , m_dot(dot)
    {
        setObjectName(QStringLiteral("toolPreview.tag"));
        // The font comes from the theme as well as the colours, so the size hint is renewed along
        // with the paint.
        followTheme(this, [this] {
            updateGeometry();
            update();
        });
    }
    QString text() const { return m_text; }
    // Adds 12 at both ends, and 14 for a dot of 8 with its gap of 6. A text 60 wide with a dot
    // asks for 98, and paintEvent then has 98 - 26 - 12 = 60 left for it.
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font());
        return QSize(int(std::ceil(m.horizontalAdvance(m_text) + 24 + (m_dot.isValid() ? 14 : 0))),
            int(std::ceil(m.height() + 12)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(uiColours().surfaceContainerHighest);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        double x = 12;
        if (m_dot.isValid()) {
            p.setBrush(m_dot);
            p.drawEllipse(QRectF(x, r.center().y() - 4, 8, 8));
            x += 14;
        }
        p.setFont(font());
        p.setPen(uiColours().onSurface);
        p.drawText(QRectF(x, 0, r.width() - x - 12, r.height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    // Hides QWidget::font so that measuring and painting use the same bold theme font.
    QFont font() const
    {
        QFont f = uiTheme().text.labelMedium.font();
        f.setWeight(QFont::Bold);
        return f;
    }
    QString m_text;
    QColor m_dot;
};

// The handle drawn on the banner (white at 42 %).
class BannerHandle final : public QWidget
{
public:
    BannerHandle() { setFixedHeight(16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(Qt::white, 0.42));
        p.drawRoundedRect(QRectF((width() - 34) / 2.0, 6, 34, 4), 2, 2);
    }
};

// The glyph in a translucent rounded square on the banner.
class BannerBadge final : public QWidget
{
public:
    BannerBadge(QString id, QString icon)
        : m_id(std::move(id))
        , m_icon(std::move(icon))
    {
        setFixedSize(52, 52);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(Qt::white, 0.30), 1));
        p.setBrush(withOpacity(Qt::white, 0.17));
        // The pen is 1 wide and centred on the outline, so the inset of one half keeps the border
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        // (52 - 28) / 2 = 12 centres the glyph. A tool without a drawn glyph falls back to its
        // icon name.
        const QRectF glyph(12, 12, 28, 28);
        if (!paintToolGlyph(p, m_id, glyph, Qt::white))
            paintIcon(p, glyph, m_icon, 28, Qt::white);
    }

private:
    QString m_id;
    QString m_icon;
};

} // namespace

// Keeps references to tool and store, so both must outlive the widget; loaded is read during
// construction only.
ToolPreview::ToolPreview(const ToolDef& tool, Preferences& store, const Preferences* loaded, QWidget* parent)
    : QWidget(parent)
    , m_tool(tool)
    , m_store(store)
{
    setObjectName(QStringLiteral("toolPreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* banner = new GradientBox;
    banner->setObjectName(QStringLiteral("toolPreview.banner"));
    banner->setGradient(scrimmedGradient(heroGradientFromSeed(tool.color().rgba())));
    banner->setCornerRadii(CornerRadii::top(28));
    auto* bannerColumn = new QVBoxLayout(banner);
    bannerColumn->setContentsMargins(20, 0, 20, 20);
    bannerColumn->setSpacing(8);
    bannerColumn->addWidget(new BannerHandle);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(new BannerBadge(tool.id, tool.icon), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new TextLabel(tool.title, &TypeScale::headlineSmall);
    title->setObjectName(QStringLiteral("toolPreview.title"));
    title->setColour(Qt::white);
    title->setWeight(800);
    auto* subtitle = new TextLabel(tool.subtitle, &TypeScale::bodyMedium);
    subtitle->setObjectName(QStringLiteral("toolPreview.subtitle"));
    subtitle->setColour(withOpacity(Qt::white, 0.88));
    subtitle->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    bannerColumn->addLayout(row);
    column->addWidget(banner);

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(20, 16, 20, 20);
    bodyColumn->setSpacing(0);
    auto* tags = new QWidget;
    auto* wrap = new WrapLayout(8, tags);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->addWidget(new Tag(toolCategoryLabel(tool.category), tool.color()));
    // The tool may have no status function, and the function may have nothing to tell. The empty
    // colour is invalid and makes a tag without a dot. When loaded is null the status tag stays
    // out for good, since the later read updates just the pin.
    if (loaded && tool.status)
        if (const auto status = tool.status(*loaded))
            wrap->addWidget(new Tag(*status, {}));
    bodyColumn->addWidget(tags);
    bodyColumn->addSpacing(24);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_pin = new Button(QStringLiteral("Pin"), ButtonKind::outlined);
    m_pin->setObjectName(QStringLiteral("toolPreview.pin"));
    m_open = new Button(QStringLiteral("Open"), ButtonKind::filled);
    m_open->setObjectName(QStringLiteral("toolPreview.open"));
    m_open->setIconName(QStringLiteral("north_east"));
    m_pin->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(m_pin, 1);
    buttons->addWidget(m_open, 2);
    bodyColumn->addLayout(buttons);
    column->addWidget(body);

    connect(m_pin, &QAbstractButton::clicked, this, [this] { fireAndForget(togglePin()); });
    connect(m_open, &QAbstractButton::clicked, this, [this] { closeRouteOf(this, true); });

    // setPinned uses m_pin, so it has to run after the buttons exist.
    if (loaded) {
        setPinned(isToolPinned(*loaded, tool.id));
    } else {
        setPinned(std::nullopt);
        QPointer<ToolPreview> self = this;
        // Fires once control is back in the event loop. The sheet may be gone by then, hence the
        // guarded pointer and the check before self is used.
        QTimer::singleShot(0, this, [self] {
            if (isStillShown(QPointer<QWidget>(self.data())))
                self->setPinned(isToolPinned(self->m_store, self->m_tool.id));
        });
    }
}

// nullopt means not known yet: it looks like unpinned but disables the button. A known value
// enables it again, which togglePin relies on after its wait.
void ToolPreview::setPinned(std::optional<bool> pinned)
{
    m_pinned = pinned;
    const bool on = pinned.value_or(false);
    m_pin->setLabel(on ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    m_pin->setIconName(on ? QStringLiteral("star") : QStringLiteral("star_border"));
    m_pin->setEnabled(pinned.has_value());
}

QCoro::Task<> ToolPreview::togglePin()
{
    if (!m_pinned)
        co_return;
    // Taken before the wait, because the widget can be destroyed while the coroutine is suspended;
    // members may be used again once the check passes.
    QPointer<QWidget> self = this;
    // Keeps a second click from starting another toggle while this one is being stored.
    m_pin->setEnabled(false);
    const bool now = co_await toggleToolPinned(m_store, m_tool.id);
    if (isStillShown(self))
        setPinned(now);
}

QCoro::Task<bool> showToolPreviewSheet(QWidget* context, const ToolDef& tool, Preferences& store,
    const Preferences* loaded)
{
    BottomSheetOptions options;
    options.fullHeight = true;
    options.name = QStringLiteral("toolPreviewSheet");
    // An answer that holds no value converts to false.
    const QVariant answer = co_await showBottomSheet(context, new ToolPreview(tool, store, loaded), options);
    co_return answer.toBool();
}
