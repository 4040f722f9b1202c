/*
 * Draws the loop's drum bars and bass line and lets the user edit them in bottom sheets.
 * editDrumSlot() offers presets and actions for one place in the sequence and hands over to
 * editDrumBar() for drawing by hand; editBassLanes() is the counterpart for the bass. Both drawing
 * sheets work on a shared copy that reaches the LoopLabState only when their use button closes the
 * sheet. Once a sheet closes, the page is checked before the state is touched. seq and seqNames
 * are matched by index, so a bar and its name are added, replaced and removed together, and
 * saveAndTweak() follows the change.
 */
#include "features/tools/screens/loop_lab_drum_editors.h"

#include "features/tools/screens/loop_lab_state.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/route.h"
#include "kit/ui/slider.h"
#include "kit/ui/switch.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Built from pointer and length, so the name needn't end in a zero byte.
QString presetName(const DrumBarPreset& p) { return QString::fromUtf8(p.name.data(), qsizetype(p.name.size())); }

// The default border is an invalid QColor, which means no outline. An outline is centred on the
// edge of r, so half of its width falls outside.
void paintRounded(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border = {},
    double borderWidth = 0)
{
    p.setPen(border.isValid() ? QPen(border, borderWidth) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// A clickable painted card (the strips' cards and add cards).
class StripCard final : public QAbstractButton
{
public:
    // paint runs at every repaint and gets the whole widget rect. Painters that ask for
    // uiColours() inside it take on new theme colours through the update() connected below.
    StripCard(int width, int height, std::function<void(QPainter&, const QRect&)> paint, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_paint(std::move(paint))
    {
        setFixedSize(width, height);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("button"));
        connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
};

// Returns a widget without a parent and hands its layout back through the reference. The caller
// fills the layout and then gives the widget to showBottomSheet().
QWidget* sheetColumn(QVBoxLayout*& layout)
{
    auto* content = new QWidget;
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 8, 20, 20);
    layout->setSpacing(12);
    return content;
}

TextLabel* title(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::titleLarge);
    label->setWeight(700);
    label->setObjectName(QStringLiteral("loopLab.sheet.title"));
    return label;
}

TextLabel* hint(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    label->setWordWrap(true);
    return label;
}

TextLabel* caption(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    label->setLetterSpacing(1.1);
    label->setWeight(800);
    return label;
}

} // namespace

// The level after a tap: off (0) goes to full (2), full to soft (1) and soft to off. An accent (3)
// or a flam (4) first drops to a plain full hit.
int drumTapLevel(int level)
{
    switch (level) {
    case 0: return 2;
    case 2: return 1;
    case 1: return 0;
    default: return 2;
    }
}

// The level after a hold: off, soft and full become an accent (3), an accent becomes a flam (4),
// and a flam goes back to full. Three holds on an empty cell give 3, 4, 2.
int drumHoldLevel(int level)
{
    if (level == 3)
        return 4;
    if (level == 4)
        return 2;
    return 3;
}

// A step holds one lane at most, so a tap on another lane moves the note and a tap on the same
// lane clears it. If a step holds 0, a tap on lane 3 makes it 3, and a second tap empties it.
void toggleBassLane(BassLanes& lanes, int step, int lane)
{
    if (step < 0)
        return;
    // A line may be shorter than the step that was tapped. With 2 steps and a tap on step 5 it
    // grows to 6, and the new steps in between are empty.
    if (lanes.size() <= std::size_t(step))
        lanes.resize(std::size_t(step) + 1);
    auto& cell = lanes[std::size_t(step)];
    cell = cell == lane ? std::nullopt : std::optional(lane);
}

// Eight steps, each with a lane number or nothing: the root on 1 and on the "&" of 2, lane 3 on
// beat 3 and the high lane 5 on beat 4.
BassLanes offeredBassLine() { return {0, std::nullopt, std::nullopt, 0, 3, std::nullopt, 5, std::nullopt}; }

// ---- BarStripPainter

BarStripPainter::BarStripPainter(const DrumBar& bar, QWidget* parent) : QWidget(parent), m_bar(bar)
{
    // The drawing sits on clickable cards and tiles, so presses have to pass through to them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BarStripPainter::setBar(const DrumBar& bar)
{
    // The same bar again costs no repaint.
    if (bar == m_bar)
        return;
    m_bar = bar;
    update();
}

void BarStripPainter::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Sixteen steps by three rows, stretched to the widget: in a bar card the drawing is 96 - 20 =
    // 76 px wide and 24 px high, so a step takes 4.75 px and a row 8 px. The fractions are kept so
    // that rounding doesn't add up along the bar.
    const double w = width() / 16.0, h = height() / 3.0;
    const auto cell = [&](int step, int row, int level, const QColor& colour) {
        if (level <= 0)
            return;
        // Level 1 is pale and all higher levels look alike at this size. Accents and flams can be
        // told apart in VelocityGrid.
        paintRounded(p, QRectF(step * w + 0.5, row * h + 1, w - 1.5, h - 2), 1.5,
            withOpacity(colour, level == 1 ? 0.4 : 0.95));
    };
    for (int i = 0; i < 16; ++i) {
        const auto s = std::size_t(i);
        // Both hats share the top row. Where a step has both, the open hat is the one shown.
        if (m_bar.openHat[s] >= 1)
            cell(i, 0, m_bar.openHat[s], loopcolours::openHat);
        else
            cell(i, 0, m_bar.closedHat[s], loopcolours::hiHat);
        cell(i, 1, m_bar.snare[s], loopcolours::snare);
        cell(i, 2, m_bar.kick[s], loopcolours::kick);
    }
}

// ---- VelocityGrid

namespace {
constexpr int kLabelWidth = 58;
constexpr int kHeader = 18;
constexpr int kCell = 40;
// The left edge of a step, with 5 px extra after every fourth one so that the beats stand apart:
// step 3 is at 58 + 120 = 178, step 4 at 58 + 160 + 5 = 223.
int stepX(int step) { return kLabelWidth + step * kCell + (step / 4) * 5; }
} // namespace

// The rows hold pointers to the caller's DrumRows, which must live as long as the grid. The grid
// reads the levels but changes none itself; that is left to onTap and onHold.
VelocityGrid::VelocityGrid(QList<Row> rows, std::function<void(DrumRow&, int)> onTap,
    std::function<void(DrumRow&, int)> onHold, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_onTap(std::move(onTap)), m_onHold(std::move(onHold))
{
    // Runs when a press has been held long enough. m_pressed is empty if the press began outside
    // the cells, and then nothing is changed.
    m_hold = new PressAndHold(this, [this] {
        if (m_pressed)
            m_onHold(*m_rows[m_pressed->first].steps, m_pressed->second);
        // With the pressed cell forgotten, the release that follows finds no match, so a hold
        // doesn't count as a tap too.
        m_pressed.reset();
        update();
    });
    setMinimumSize(sizeHint());
}

// stepX(16) is the right edge of the last cell plus one more beat gap: 58 + 640 + 20 = 718. Four
// rows make the height 18 + 160 = 178.
QSize VelocityGrid::sizeHint() const { return {stepX(16), kHeader + int(m_rows.size()) * kCell}; }

QRect VelocityGrid::cellRect(int row, int step) const { return {stepX(step), kHeader + row * kCell, kCell, kCell}; }

// Gives row and step, or nothing for the header, the labels and the 5 px gaps between beats. A
// point at x = 220 lies between step 3, which ends at 217, and step 4, which starts at 223.
std::optional<std::pair<int, int>> VelocityGrid::cellAt(QPoint point) const
{
    for (int r = 0; r < m_rows.size(); ++r)
        for (int s = 0; s < 16; ++s)
            if (cellRect(r, s).contains(point))
                return std::pair(r, s);
    return std::nullopt;
}

// Just remembers the cell. The level changes on release or after a hold, when it's clear which of
// the two was meant.
void VelocityGrid::mousePressEvent(QMouseEvent* event) { m_pressed = cellAt(event->position().toPoint()); }

void VelocityGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const auto cell = cellAt(event->position().toPoint());
    // A tap counts only if it ends in the cell where it began, so sliding off a cell cancels it.
    // After a hold m_pressed is empty and this test fails as well.
    if (cell && cell == m_pressed)
        m_onTap(*m_rows[cell->first].steps, cell->second);
    m_pressed.reset();
    update();
}

void VelocityGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    QFont header = font();
    header.setPixelSize(10);
    header.setWeight(QFont::ExtraBold);
    p.setFont(header);
    p.setPen(c.onSurfaceVariant);
    // The numbers 1 to 4 stand above steps 0, 4, 8 and 12, the first sixteenth of each beat.
    for (int beat = 0; beat < 4; ++beat)
        p.drawText(QRect(stepX(beat * 4), 0, kCell, kHeader), Qt::AlignCenter, QString::number(beat + 1));
    QFont label = font();
    label.setPixelSize(11);
    label.setWeight(QFont::Bold);
    for (int r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        p.setFont(label);
        p.setPen(row.colour);
        p.drawText(QRect(0, kHeader + r * kCell, kLabelWidth, kCell), Qt::AlignVCenter | Qt::AlignLeft, row.label);
        for (int s = 0; s < 16; ++s) {
            const int level = (*row.steps)[std::size_t(s)];
            // The pad is smaller than the cell that takes the press: 22 by 26 px inside 40 by 40.
            const QRectF pad = QRectF(cellRect(r, s)).adjusted(9, 7, -9, -7);
            // Full hits, accents and flams share the solid colour, and soft hits are at 0.4. Empty
            // cells are a little stronger on the first step of each beat to help the eye count.
            QColor fill = level >= 2 ? row.colour
                : level == 1         ? withOpacity(row.colour, 0.4)
                                     : withOpacity(c.surfaceContainerHighest, s % 4 == 0 ? 0.9 : 0.5);
            // The white outline marks level 3, the accent ring that the sheet's hint speaks of.
            paintRounded(p, pad, 5, fill, level == 3 ? QColor(Qt::white) : QColor(), 1.6);
            // The flam's notch: a light bar 4 px wide and 26 - 10 = 16 px high near the pad's left
            // edge.
            if (level == 4)
                paintRounded(p, QRectF(pad.left() + 2, pad.top() + 5, 4, pad.height() - 10), 2,
                    withOpacity(Qt::white, 0.9));
        }
    }
}

// ---- LaneGrid

namespace {
constexpr int kLaneLabel = 46;
// Indexed by lane number, with the root at 0. The raised dots aren't ASCII, so the text is read as
// UTF-8 when drawn.
const char* const kLaneLabels[] = {"Root", "· 2", "· 3", "· 5", "· 6", "High"};
const char* const kStepLabels[] = {"1", "&", "2", "&", "3", "&", "4", "&"};
} // namespace

// lanes stays the caller's and is read afresh at every paint, so it must outlive the grid. Taps
// are passed on through onTap, and the grid writes nothing to the line itself.
LaneGrid::LaneGrid(BassLanes* lanes, std::function<void(int, int)> onTap, QWidget* parent)
    : QWidget(parent), m_lanes(lanes), m_onTap(std::move(onTap))
{
    setMinimumHeight(sizeHint().height());
}

// Lanes count from the bottom: lane 5 starts at y = 18 and lane 0 at 18 + 200 = 218.
QRect LaneGrid::cellRect(int step, int lane) const
{
    // The steps share the width left after the labels: at 366 px each gets 320 / 8 = 40, and step
    // 2 starts at 46 + 80 = 126. w stays a double so that the offsets don't build up rounding
    // errors.
    const double w = (width() - kLaneLabel) / 8.0;
    return QRect(int(kLaneLabel + step * w), kHeader + (5 - lane) * 40, int(w), 40);
}

// The point of release alone picks the cell. A release on the labels, the header or the outer edge
// changes nothing.
void LaneGrid::mouseReleaseEvent(QMouseEvent* event)
{
    for (int step = 0; step < 8; ++step)
        for (int lane = 0; lane < 6; ++lane)
            if (cellRect(step, lane).contains(event->position().toPoint())) {
                // onTap changes the line first, so that the repaint asked for next shows the new
                // state.
                m_onTap(step, lane);
                update();
                return;
            }
}

void LaneGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.setPen(c.onSurfaceVariant);
    for (int step = 0; step < 8; ++step)
        p.drawText(QRect(cellRect(step, 5).left(), 0, cellRect(step, 5).width(), kHeader), Qt::AlignCenter,
            QString::fromUtf8(kStepLabels[step]));
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    for (int lane = 5; lane >= 0; --lane) {
        p.setPen(c.onSurfaceVariant);
        p.drawText(QRect(0, cellRect(0, lane).top(), kLaneLabel, 40), Qt::AlignVCenter | Qt::AlignLeft,
            QString::fromUtf8(kLaneLabels[lane]));
        for (int step = 0; step < 8; ++step) {
            // A line with fewer than eight steps counts as empty past its end; the size is tested
            // first because the index would be out of range. An unset step is equal to no lane.
            const bool lit = std::size_t(step) < m_lanes->size() && (*m_lanes)[std::size_t(step)] == lane;
            const QRectF pad = QRectF(cellRect(step, lane)).adjusted(3, 6, -3, -6);
            // Unlit cells on the "&" steps are fainter than those on the beat.
            paintRounded(p, pad, 6,
                lit ? c.primary : withOpacity(c.surfaceContainerHighest, step % 2 == 1 ? 0.5 : 0.9));
        }
    }
}

// ---- Ingredient

Ingredient::Ingredient(const QString& name, const QString& icon, const QString& label, QWidget* body, QWidget* parent)
    : QWidget(parent), m_body(body)
{
    // The same name is the prefix for the switch and the slider below, so several ingredients can
    // be told apart by object name.
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    m_icon = new IconLabel(icon, 20, &ColorScheme::primary);
    top->addWidget(m_icon);
    auto* text = new TextLabel(label, &TypeScale::titleSmall);
    text->setWeight(700);
    top->addWidget(text, 1);
    m_switch = new Switch;
    m_switch->setObjectName(name + QStringLiteral(".switch"));
    m_switch->setCheckable(true);
    // The user's changes leave through this widget's own signals. Nothing is shown or hidden here:
    // the owner answers by calling setOn() with the new state.
    connect(m_switch, &QAbstractButton::toggled, this, &Ingredient::toggled);
    top->addWidget(m_switch);
    column->addLayout(top);
    m_volumeRow = new QWidget;
    auto* volume = new QHBoxLayout(m_volumeRow);
    volume->setContentsMargins(0, 0, 0, 0);
    volume->addWidget(new IconLabel(QStringLiteral("volume_up"), 16, &ColorScheme::onSurfaceVariant));
    m_volume = new Slider(0.0, 1.0);
    m_volume->setObjectName(name + QStringLiteral(".volume"));
    connect(m_volume, &Slider::changed, this, &Ingredient::volumeChanged);
    connect(m_volume, &Slider::changeEnded, this, &Ingredient::volumeEnded);
    volume->addWidget(m_volume, 1);
    column->addWidget(m_volumeRow);
    // body may be null for an ingredient that has just a switch and a volume; setOn() tests for it
    // too.
    if (m_body)
        column->addWidget(m_body);
    connect(&UiTheme::instance(), &UiTheme::changed, this, qOverload<>(&QWidget::update));
}

void Ingredient::setOn(bool on)
{
    // Without the blocker setChecked() would emit toggled, and a state set by code would go out
    // again as if the user had flipped the switch.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(on);
    m_icon->setColourRole(on ? &ColorScheme::primary : &ColorScheme::onSurfaceVariant);
    // When off, the ingredient shrinks to its top line, as both the volume row and the body are
    // hidden.
    m_volumeRow->setVisible(on);
    if (m_body)
        m_body->setVisible(on);
}

void Ingredient::setVolume(double volume)
{
    // A value that arrives during a drag is ignored, or it would pull the knob away from the
    // pointer.
    if (!m_volume->isDragging())
        m_volume->setValue(volume);
}

void Ingredient::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRounded(p, QRectF(rect()), 20, uiColours().surfaceContainerHigh);
}

// ---- cards

QWidget* makeBarCard(int index, const QString& name, const DrumBar& bar, std::function<void()> onTap)
{
    auto* card = new StripCard(96, 88, [](QPainter& p, const QRect& r) {
        paintRounded(p, QRectF(r), 12, uiColours().surfaceContainerHighest);
    });
    // index counts from 0 in the object names, while the text on the card counts from 1: index 0
    // reads "BAR 1".
    card->setObjectName(QStringLiteral("loopLab.bar.%1").arg(index));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(2);
    auto* number = new TextLabel(QStringLiteral("BAR %1").arg(index + 1), &TypeScale::labelSmall,
        &ColorScheme::onSurfaceVariant);
    number->setWeight(800);
    number->setLetterSpacing(0.8);
    auto* label = new TextLabel(name, &TypeScale::labelMedium);
    label->setWeight(700);
    label->setMaximumLines(1);
    label->setObjectName(QStringLiteral("loopLab.bar.%1.name").arg(index));
    // The labels lie over the card and must let the mouse through so that a click anywhere reaches
    // it. BarStripPainter sees to that itself.
    for (QWidget* w : {static_cast<QWidget*>(number), static_cast<QWidget*>(label)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(w);
    }
    column->addStretch(1);
    auto* drawing = new BarStripPainter(bar);
    drawing->setFixedHeight(24);
    column->addWidget(drawing);
    QObject::connect(card, &QAbstractButton::clicked, card, [onTap] { onTap(); });
    return card;
}

QWidget* makeAddBarCard(std::function<void()> onTap)
{
    auto* card = new StripCard(64, 88, [](QPainter& p, const QRect& r) {
        // Just an outline, with a transparent fill. The half-pixel inset puts the 1 px line
        // squarely on the pixels.
        paintRounded(p, QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, Qt::transparent, uiColours().outlineVariant, 1);
    });
    card->setObjectName(QStringLiteral("loopLab.addBar"));
    auto* column = new QVBoxLayout(card);
    column->setAlignment(Qt::AlignCenter);
    auto* plus = new IconLabel(QStringLiteral("add"), 22, &ColorScheme::primary);
    auto* text = new TextLabel(QStringLiteral("Add bar"), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    text->setWeight(700);
    for (QWidget* w : {static_cast<QWidget*>(plus), static_cast<QWidget*>(text)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(w, 0, Qt::AlignHCenter);
    }
    QObject::connect(card, &QAbstractButton::clicked, card, [onTap] { onTap(); });
    return card;
}

// ---- sheets

QCoro::Task<> editDrumSlot(LoopLabEditing edit, int index, bool adding)
{
    // Becomes null if the page is deleted while the sheet is open, which the plain pointer in edit
    // wouldn't show.
    QPointer<QWidget> page = edit.page;
    LoopLabState& s = *edit.state;
    QVBoxLayout* column = nullptr;
    QWidget* content = sheetColumn(column);
    column->addWidget(title(adding ? QStringLiteral("Add a bar")
                                   : QStringLiteral("Bar %1 · %2").arg(index + 1).arg(s.seqNames.value(index))));
    auto* actions = new QWidget;
    auto* wrap = new WrapLayout(8, actions);
    // Each chip closes the sheet with a short word as its result. The branches after the wait
    // compare with the same words, so the two must be changed together.
    const auto action = [&](const QString& name, const QString& icon, const QString& label, const QString& result) {
        auto* chip = new Chip(label);
        chip->setIconName(icon);
        chip->setObjectName(name);
        QObject::connect(chip, &QAbstractButton::clicked, chip, [chip, result] { closeRouteOf(chip, result); });
        wrap->addWidget(chip);
    };
    action(QStringLiteral("barSheet.edit"), QStringLiteral("grid_on"),
        adding ? QStringLiteral("Draw from scratch") : QStringLiteral("Edit grid"), QStringLiteral("edit"));
    // A ninth bar can't be made by copying, and the only bar can't be removed. Both limits are
    // tested again after the sheet closes, because the sequence may have changed by then.
    if (!adding && s.seq.size() < 8)
        action(QStringLiteral("barSheet.duplicate"), QStringLiteral("content_copy"), QStringLiteral("Duplicate"),
            QStringLiteral("dup"));
    if (!adding && s.seq.size() > 1)
        action(QStringLiteral("barSheet.remove"), QStringLiteral("delete"), QStringLiteral("Remove"),
            QStringLiteral("remove"));
    column->addWidget(actions);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
    // Called twice over the same table, first for the plain bars and then for the fills, so each
    // preset lands under the right caption.
    const auto tiles = [&](bool fills) {
        for (const DrumBarPreset& preset : kDrumBarPresets) {
            if (preset.isFill != fills)
                continue;
            auto* tile = new StripCard(520, 52, [](QPainter&, const QRect&) {});
            // StripCard fixed the size at 520 by 52. These two lines free the width again so that
            // the tile fills the sheet, and the height stays fixed.
            tile->setMinimumWidth(0);
            tile->setMaximumWidth(QWIDGETSIZE_MAX);
            tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tile->setObjectName(QStringLiteral("barSheet.preset.") + presetName(preset));
            auto* row = new QHBoxLayout(tile);
            row->setContentsMargins(4, 4, 4, 4);
            auto* drawing = new BarStripPainter(preset.bar);
            drawing->setFixedSize(52, 26);
            row->addWidget(drawing);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto* name = new TextLabel(presetName(preset), &TypeScale::bodyMedium);
            name->setWeight(600);
            texts->addWidget(name);
            texts->addWidget(new TextLabel(
                QString::fromUtf8(preset.description.data(), qsizetype(preset.description.size())),
                &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant));
            // The labels are reached through the layout because they aren't children of the tile
            // until texts is added to row.
            for (int i = 0; i < texts->count(); ++i)
                texts->itemAt(i)->widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addLayout(texts, 1);
            // The name is the key by which the preset is found again after the wait, so it has to
            // be unique among the presets.
            const QString result = QStringLiteral("preset:") + presetName(preset);
            QObject::connect(tile, &QAbstractButton::clicked, tile, [tile, result] { closeRouteOf(tile, result); });
            column->addWidget(tile);
        }
    };
    column->addWidget(caption(adding ? QStringLiteral("PICK A BAR") : QStringLiteral("SWAP WITH")));
    tiles(false);
    column->addWidget(caption(QStringLiteral("FILLS — the bar before the change")));
    tiles(true);

    BottomSheetOptions options;
    options.showDragHandle = true;
    options.height = SheetHeight::fraction(0.78);
    options.name = QStringLiteral("loopLab.barSheet");
    QCoro::Task<QVariant> showing = showBottomSheet(edit.page, content, options);
    const QString answer = (co_await std::move(showing)).toString();
    // An empty answer means the sheet was closed without a choice. The page is tested before s is
    // used, since the wait can outlast it.
    if (answer.isEmpty() || !isStillShown(page))
        co_return;
    if (answer.startsWith(QStringLiteral("preset:"))) {
        // "preset:" is 7 characters long, so mid(7) leaves the bare name. A name that isn't found
        // changes nothing.
        const DrumBarPreset* preset = drumBarPreset(answer.mid(7).toStdString());
        if (!preset)
            co_return;
        if (adding) {
            // The new bar goes to the end, and its name with it, to keep both lists the same
            // length.
            s.seq.push_back(preset->bar.copy());
            s.seqNames.append(presetName(*preset));
        } else if (index >= 0 && std::size_t(index) < s.seq.size()) {
            s.seq[std::size_t(index)] = preset->bar.copy();
            s.seqNames[index] = presetName(*preset);
        }
        edit.saveAndTweak();
    } else if (answer == QLatin1String("dup") && std::size_t(index) < s.seq.size() && s.seq.size() < 8) {
        // The copy goes right after its source: with A B and index 0 the result is A A B. A
        // negative index turns into a huge number in the size test before this and never gets
        // here.
        s.seq.insert(s.seq.begin() + index + 1, s.seq[std::size_t(index)].copy());
        s.seqNames.insert(index + 1, s.seqNames.value(index));
        edit.saveAndTweak();
    } else if (answer == QLatin1String("remove") && std::size_t(index) < s.seq.size() && s.seq.size() > 1) {
        s.seq.erase(s.seq.begin() + index);
        s.seqNames.removeAt(index);
        edit.saveAndTweak();
    } else if (answer == QLatin1String("edit")) {
        if (adding) {
            // editDrumBar() works on a bar by its index, so an empty one has to be in the sequence
            // first. rebuild() brings the page up to date with it, and the last argument, true,
            // has it taken out again if the drawing isn't used.
            s.seq.push_back(DrumBar::empty());
            s.seqNames.append(QStringLiteral("My bar"));
            edit.rebuild();
            QCoro::Task<> drawing = editDrumBar(edit, int(s.seq.size()) - 1, true);
            co_await std::move(drawing);
        } else {
            QCoro::Task<> drawing = editDrumBar(edit, index, false);
            co_await std::move(drawing);
        }
    }
}

QCoro::Task<> editDrumBar(LoopLabEditing edit, int index, bool fresh)
{
    QPointer<QWidget> page = edit.page;
    LoopLabState& s = *edit.state;
    // The index is checked before the copy is made, as s.seq would otherwise be read out of range.
    if (index < 0 || std::size_t(index) >= s.seq.size())
        co_return;
    // Taps, holds and Clear all work on this copy, so closing the sheet in any other way leaves
    // the bar in the sequence as it was. It's shared between this coroutine and the Clear handler.
    auto bar = std::make_shared<DrumBar>(s.seq[std::size_t(index)].copy());
    QVBoxLayout* column = nullptr;
    QWidget* content = sheetColumn(column);
    column->addWidget(title(QStringLiteral("Bar %1").arg(index + 1)));
    column->addWidget(hint(QStringLiteral("Tap a cell: full hit → soft hit → off. HOLD a cell for an accent (ring) or a "
                                          "flam (notch). A closed hat chokes a ringing open hat, like a real pedal.")));
    // The rows point into *bar, from the open hat at the top to the kick at the bottom, the order
    // in which BarStripPainter stacks them. The two handlers write the next level straight into
    // the row they're given.
    auto* grid = new VelocityGrid(
        {{QStringLiteral("Open hat"), &bar->openHat, loopcolours::openHat},
            {QStringLiteral("Hi-hat"), &bar->closedHat, loopcolours::hiHat},
            {QStringLiteral("Snare"), &bar->snare, loopcolours::snare},
            {QStringLiteral("Kick"), &bar->kick, loopcolours::kick}},
        [](DrumRow& row, int step) { row[std::size_t(step)] = drumTapLevel(row[std::size_t(step)]); },
        [](DrumRow& row, int step) { row[std::size_t(step)] = drumHoldLevel(row[std::size_t(step)]); });
    grid->setObjectName(QStringLiteral("loopLab.grid"));
    // Narrow windows scroll the sixteen steps sideways.
    auto* gridScroll = new QScrollArea;
    gridScroll->setFrameShape(QFrame::NoFrame);
    // The scroll area doesn't resize its widget by default, so the grid gets its full 718 by 178
    // px here and a narrower viewport scrolls.
    grid->resize(grid->sizeHint());
    gridScroll->setWidget(grid);
    gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Leaves room for the horizontal bar from the start. Vertical scrolling is off, so a bar that
    // took its space from the grid would hide part of the kick row.
    gridScroll->setFixedHeight(grid->sizeHint().height() + gridScroll->horizontalScrollBar()->sizeHint().height() + 2);
    gridScroll->setMinimumWidth(0);
    gridScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    gridScroll->viewport()->setAutoFillBackground(false);
    column->addWidget(gridScroll);
    auto* buttons = new QHBoxLayout;
    auto* clear = new Button(QStringLiteral("Clear"), ButtonKind::text);
    clear->setIconName(QStringLiteral("backspace"));
    clear->setObjectName(QStringLiteral("loopLab.grid.clear"));
    // Overwrites the shared bar in place instead of making a new one, because the grid's rows
    // point into it.
    QObject::connect(clear, &QAbstractButton::clicked, grid, [bar, grid] {
        *bar = DrumBar::empty();
        grid->update();
    });
    auto* use = new Button(QStringLiteral("Use this bar"), ButtonKind::filled);
    use->setIconName(QStringLiteral("check"));
    use->setObjectName(QStringLiteral("loopLab.grid.use"));
    QObject::connect(use, &QAbstractButton::clicked, use, [use] { closeRouteOf(use, true); });
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(use);
    column->addLayout(buttons);

    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    options.name = QStringLiteral("loopLab.gridSheet");
    QCoro::Task<QVariant> showing = showBottomSheet(edit.page, content, options);
    // Only the use button closes the sheet with true; an empty result reads as false and counts as
    // a cancel.
    const bool used = (co_await std::move(showing)).toBool();
    // The sequence may have grown shorter during the wait, so the index is tested again.
    if (!isStillShown(page) || std::size_t(index) >= s.seq.size())
        co_return;
    if (!used) {
        if (fresh) {
            // The unused bar is the one editDrumSlot() added at the end, so the last bar and the
            // last name go. A bar that was there before stays untouched on a cancel.
            s.seq.pop_back();
            s.seqNames.removeLast();
            edit.rebuild();
        }
        co_return;
    }
    // An emptied bar is taken out of the sequence, unless it's the only one: then it stays as a
    // silent bar, because the sequence keeps at least one.
    if (bar->isEmpty() && s.seq.size() > 1) {
        s.seq.erase(s.seq.begin() + index);
        s.seqNames.removeAt(index);
    } else {
        s.seq[std::size_t(index)] = *bar;
        s.seqNames[index] = QStringLiteral("My bar");
    }
    edit.saveAndTweak();
}

QCoro::Task<> editBassLanes(LoopLabEditing edit)
{
    QPointer<QWidget> page = edit.page;
    LoopLabState& s = *edit.state;
    // Starts from the saved line, or from the offered one if there's none yet. The copy keeps the
    // state unchanged until the line is used.
    auto lanes = std::make_shared<BassLanes>(s.lanes.value_or(offeredBassLine()));
    // A shorter saved line is filled up with empty steps to the eight that the grid shows.
    if (lanes->size() < 8)
        lanes->resize(8);
    QVBoxLayout* column = nullptr;
    QWidget* content = sheetColumn(column);
    column->addWidget(title(QStringLiteral("My bass line")));
    column->addWidget(hint(QStringLiteral("Draw a line — bottom lane is the root, the top is the octave, and every lane "
                                          "is tuned to whatever chord the bar plays. Wrong notes aren't possible; go by "
                                          "feel.")));
    auto* use = new Button(QStringLiteral("Use this line"), ButtonKind::filled);
    // Greys out the use button while no step has a note, so an empty line can't be accepted. The
    // button has to exist before this, since the lambda captures its pointer by value.
    const auto refresh = [lanes, use] {
        use->setEnabled(std::any_of(lanes->begin(), lanes->end(), [](const auto& l) { return l.has_value(); }));
    };
    auto* grid = new LaneGrid(lanes.get(), [lanes, refresh](int step, int lane) {
        toggleBassLane(*lanes, step, lane);
        refresh();
    });
    grid->setObjectName(QStringLiteral("loopLab.lanes"));
    // The grid points into lanes: keep them alive with it.
    QObject::connect(grid, &QObject::destroyed, [lanes] {});
    column->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    auto* clear = new Button(QStringLiteral("Clear"), ButtonKind::text);
    clear->setIconName(QStringLiteral("backspace"));
    clear->setObjectName(QStringLiteral("loopLab.lanes.clear"));
    QObject::connect(clear, &QAbstractButton::clicked, grid, [lanes, grid, refresh] {
        // Empties the steps but keeps all eight of them, where clear() would shrink the line.
        std::fill(lanes->begin(), lanes->end(), std::nullopt);
        grid->update();
        refresh();
    });
    use->setIconName(QStringLiteral("check"));
    use->setObjectName(QStringLiteral("loopLab.lanes.use"));
    QObject::connect(use, &QAbstractButton::clicked, use, [use] { closeRouteOf(use, true); });
    // Sets the button once for the line as it is opened; after that each tap and Clear does it.
    refresh();
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(use);
    column->addLayout(buttons);

    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    options.name = QStringLiteral("loopLab.bassSheet");
    QCoro::Task<QVariant> showing = showBottomSheet(edit.page, content, options);
    const bool used = (co_await std::move(showing)).toBool();
    if (!used || !isStillShown(page))
        co_return;
    s.lanes = *lanes;
    // Using a line also switches the bass on, whatever it was before.
    s.bassOn = true;
    edit.saveAndTweak();
}
