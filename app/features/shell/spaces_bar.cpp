/*
 * Paints and lays out the bottom bar as two items on the left, a gap for the round create button
 * and two on the right. A click doesn't check an item: it goes out as itemClicked, and the owner
 * answers through setSelectedIndex, which sets the checks and informs assistive tools. The create
 * button is normally a sibling of the bar, placed from resizeEvent; the notch behind it is painted
 * from the same constants, so button, gap and notch must change together.
 */
#include "features/shell/spaces_bar.h"

#include "kit/ui/icon_font.h"
#include "kit/ui/pressable_button.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"
#include "platform/haptics.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kIconSize = 24;

} // namespace

// One space of the bar: its icon over its one-line label.
class SpaceBarItem final : public PressableButton
{
public:
    SpaceBarItem(const SpacesBar::Space& space, int index, QWidget* parent)
        : PressableButton(parent), m_icon(QString::fromUtf8(space.icon))
    {
        setObjectName(QStringLiteral("rootShell.bar.%1").arg(index));
        // Checkable so that assistive tools hear which space is selected; the bar sets it.
        setCheckable(true);
        setLabel(QString::fromUtf8(space.label));
        setAccessibleName(QString::fromUtf8(space.label));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // The shell's state decides the selection, not the click.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& colours = uiColours();
        const QColor colour = isChecked() ? colours.primary : colours.onSurfaceVariant;
        if (hovered() || focusShown())
            p.fillRect(rect(), withOpacity(colours.onSurface, focusShown() ? 0.10 : 0.05));
        // The same limits as in barHeight(), so the label stops growing where the bar does.
        const double scale = std::clamp(textScaleFactor(), 1.0, 1.4);
        TextStyle style = uiTheme().text.labelMedium;
        style.size *= scale;
        if (isChecked())
            style.weight = 700;
        const QFont font = style.font();
        const QFontMetricsF metrics(font);
        const double gap = 4;
        // Icon, gap and label are centred as one block: with a label 16 px high in a bar of 64,
        // the block is 44 and starts at y = 10.
        const double block = kIconSize + gap + metrics.height();
        const double top = (height() - block) / 2;
        paintIcon(p, QRectF((width() - kIconSize) / 2, top, kIconSize, kIconSize), m_icon, kIconSize, colour);
        p.setFont(font);
        p.setPen(colour);
        const QRectF textBox(4, top + kIconSize + gap, width() - 8, metrics.height());
        p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop,
            metrics.elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    QString m_icon;
};

namespace {

// The round create button: a large plus on the primary colour.
class CreateButton final : public PressableButton
{
public:
    explicit CreateButton(QWidget* parent) : PressableButton(parent)
    {
        setObjectName(QStringLiteral("rootShell.create"));
        setAccessibleName(QStringLiteral("Create"));
        // Said by assistive tools only; never shown on hover.
        setAccessibleDescription(QStringLiteral("Create — song, recording or demo"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(SpacesBar::kCreateDiameter, SpacesBar::kCreateDiameter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& colours = uiColours();
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(colours.primary);
        p.drawEllipse(circle);
        if (hovered() || focusShown() || isDown()) {
            p.setBrush(withOpacity(colours.onPrimary, isDown() ? 0.16 : 0.08));
            p.drawEllipse(circle);
        }
        paintIcon(p, circle, QStringLiteral("add"), 36, colours.onPrimary);
    }
    // A circle takes presses only inside itself.
    bool hitButton(const QPoint& pos) const override
    {
        // Measured from the centre (32, 32) of the 64 px square: a press at (5, 5) is about 38
        // away, beyond the radius of 32, and isn't taken.
        const QPointF centre = QRectF(rect()).center();
        return std::hypot(pos.x() - centre.x(), pos.y() - centre.y()) <= width() / 2.0;
    }
};

} // namespace

// The order is the index that itemClicked reports and setSelectedIndex takes: 0 and 1 stand left
// of the gap, 2 and 3 right of it.
const std::array<SpacesBar::Space, SpacesBar::kItemCount>& SpacesBar::spaces()
{
    static const std::array<Space, kItemCount> table{{
        {"Songs", "edit_note"},
        {"Studio", "equalizer"},
        {"Gigs", "queue_music"},
        {"Tools", "handyman"},
    }};
    return table;
}

SpacesBar::SpacesBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rootShell.bar"));
    for (int i = 0; i < kItemCount; ++i) {
        m_items[i] = new SpaceBarItem(spaces()[i], i, this);
        // Also reported for the item already selected; the checks stay as they are until
        // setSelectedIndex is called.
        connect(m_items[i], &QAbstractButton::clicked, this, [this, i]() {
            Haptics::current().selection();
            emit itemClicked(i);
        });
    }
    // The create button sits in the bar's notch but rises above it, so it belongs to the
    // bar's parent; the bar places it.
    m_create = new CreateButton(parent ? parent : this);
    connect(m_create, &QAbstractButton::clicked, this, &SpacesBar::createClicked);
    setFixedHeight(qRound(barHeight()));
    followTheme(this, [this]() { update(); });
}

double SpacesBar::barHeight() { return kBaseHeight * std::clamp(textScaleFactor(), 1.0, 1.4); }

void SpacesBar::setSelectedIndex(int index)
{
    // An index outside 0 … 3 becomes -1, which matches no item and so unchecks them all.
    m_selected = index >= 0 && index < kItemCount ? index : -1;
    for (int i = 0; i < kItemCount; ++i) {
        if (m_items[i]->isChecked() == (i == m_selected))
            continue;
        m_items[i]->setChecked(i == m_selected);
        QAccessible::State changed;
        // This names the state that changed, not its new value, so the item losing the selection
        // sends the same event as the one gaining it.
        changed.checked = true;
        QAccessibleStateChangeEvent event(m_items[i], changed);
        QAccessible::updateAccessibility(&event);
        m_items[i]->update();
    }
}

QAbstractButton* SpacesBar::item(int index) const
{
    return index >= 0 && index < kItemCount ? m_items[index] : nullptr;
}

QSize SpacesBar::sizeHint() const { return QSize(4 * 96 + kCreateGap, qRound(barHeight())); }

// At 464 px wide the items get (464 - 80) / 4 = 96 px and start at 0, 96, 272 and 368. The
// division drops up to 3 px, which stay free at the right end; a bar narrower than the gap gives
// its items zero width.
void SpacesBar::resizeEvent(QResizeEvent*)
{
    setFixedHeight(qRound(barHeight()));
    const int itemWidth = std::max(0, (width() - kCreateGap) / kItemCount);
    const int gapLeft = 2 * itemWidth;
    for (int i = 0; i < kItemCount; ++i) {
        const int x = i < 2 ? i * itemWidth : gapLeft + kCreateGap + (i - 2) * itemWidth;
        m_items[i]->setGeometry(x, 0, itemWidth, height());
    }
    const QRect create = createButtonRect(width());
    // A child can't be drawn outside its parent, so a button owned by the bar itself sits at the
    // top edge without rising. Otherwise mapTo converts to the parent's coordinates, which needs
    // that parent to be an ancestor of the bar.
    const QPoint topLeft = m_create->parentWidget() == this ? QPoint(create.x(), 0)
                                                            : mapTo(m_create->parentWidget(), create.topLeft());
    m_create->move(topLeft);
    m_create->raise();
}

void SpacesBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& colours = uiColours();
    p.fillRect(rect(), colours.surfaceContainer);
    p.fillRect(QRect(0, 0, width(), 1), colours.outlineVariant);
    // The notch the create button docks in.
    const double itemWidth = std::max(0, (width() - kCreateGap) / kItemCount);
    // The same centre as in createButtonRect: at 464 px, x = 2 · 96 + 40 = 232. The radius of 38
    // leaves a 6 px rim round the button, and the part above the bar is clipped.
    const QPointF centre(2 * itemWidth + kCreateGap / 2.0, kCreateDiameter / 2.0 - kCreateRise);
    p.setPen(Qt::NoPen);
    p.setBrush(colours.surface);
    p.drawEllipse(centre, kCreateDiameter / 2.0 + 6, kCreateDiameter / 2.0 + 6);
}
