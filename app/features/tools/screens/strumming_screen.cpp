/*
 * Walks a playhead over eight strum slots while a separate audio loop plays the click. tick()
 * works out the slot from the time since m_startUs, and a change of slot starts a short animation;
 * SlotStrip then reads currentSlot() and slotScale() back from the screen as it paints. Sound and
 * playhead share no clock, so they are lined up by starting both together, in toggle() and again
 * in setBpm(). The methods that change the pattern, tempo or playing state finish with refresh(),
 * which copies that state into the widgets.
 */
#include "features/tools/screens/strumming_screen.h"

#include "core/async.h"
#include "features/metronome/click_track.h"
#include "features/metronome/metronome_engine.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/theme/theme.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/route.h"
#include "kit/ui/slider.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Well below the shortest slot: at 200 BPM a bar lasts 1200 ms and a slot 150 ms, so ticks that
// come on time do not skip one.
constexpr qint64 kTickMs = 16;

// The eight slots and their counts, painted in one pass: the playhead's slot in the accent colour
// and scaled up, rests faint, off-beats in the secondary colour.
class SlotStrip final : public QWidget
{
public:
    // Created while the screen is still being constructed, so it just keeps the reference here and
    // reads from the screen when painting.
    explicit SlotStrip(const StrummingScreen& screen)
        : m_screen(screen)
    {
        setObjectName(QStringLiteral("strumming.slots"));
        setMinimumHeight(120);
        followTheme(this, [this] { update(); });
    }
    void setStrokes(const QString& strokes)
    {
        m_strokes = strokes;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = uiColours();
        const double cell = width() / 8.0;
        // At the full 1.35 scale an arrow takes at most 0.6 × 1.35 = 0.81 of its cell, so it does
        // not reach its neighbours.
        const double arrow = std::min(cell * 0.6, 40.0);
        static const char* counts[] = {"1", "&", "2", "&", "3", "&", "4", "&"};
        QFont countFont = uiTheme().text.labelMedium.font();
        // The length check keeps a short pattern from being read past its end, and paints nothing
        // before the first setStrokes().
        for (int i = 0; i < 8 && i < m_strokes.size(); ++i) {
            const QChar stroke = m_strokes[i];
            const bool active = i == m_screen.currentSlot();
            const QPointF centre(cell * (i + 0.5), height() * 0.4);
            QColor colour = active ? c.primary : (i % 2 == 0 ? c.onSurface : c.onSurfaceVariant);
            // Comes after the playhead colour, so a rest stays faint even while the playhead is on
            // it.
            if (stroke == QLatin1Char('-'))
                colour = withOpacity(c.onSurfaceVariant, 0.25);
            // Moving the origin to the slot's centre makes the arrow grow in place. The restore
            // below must come before the count is drawn, since that is placed in strip coordinates
            // and keeps its size.
            p.save();
            p.translate(centre);
            const double scale = stroke == QLatin1Char('-') ? 1.0 : m_screen.slotScale(i);
            p.scale(scale, scale);
            if (stroke == QLatin1Char('-')) {
                p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(-arrow * 0.2, 0), QPointF(arrow * 0.2, 0));
            } else {
                paintIcon(p, QRectF(-arrow / 2, -arrow / 2, arrow, arrow),
                    stroke == QLatin1Char('D') ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), arrow,
                    colour);
            }
            p.restore();
            p.setFont(countFont);
            p.setPen(c.onSurfaceVariant);
            p.drawText(QRectF(cell * i, height() * 0.72, cell, height() * 0.25), Qt::AlignCenter,
                QString::fromLatin1(counts[i]));
        }
    }

private:
    const StrummingScreen& m_screen;
    QString m_strokes;
};

// One pattern of the list: a radio mark, the name in bold and the description.
class PatternRow final : public QWidget
{
public:
    PatternRow(const StrumPattern& pattern, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        // The wide left margin leaves room for the radio mark, which is painted around x = 24 and
        // is not a child widget.
        row->setContentsMargins(48, 8, 12, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new TextLabel(pattern.name, &TypeScale::titleSmall);
        name->setWeight(800);
        texts->addWidget(name);
        texts->addWidget(new TextLabel(pattern.description, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant));
        row->addLayout(texts, 1);
    }
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        update();
    }
    bool isChosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = uiColours();
        const QPointF centre(24, height() / 2.0);
        p.setPen(QPen(m_chosen ? c.primary : c.onSurfaceVariant, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 9, 9);
        if (m_chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawEllipse(centre, 5, 5);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the row does not count, so sliding off before letting go cancels the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_chosen = false;
};

} // namespace

const QList<StrumPattern>& StrummingScreen::patterns()
{
    // Each strokes text needs eight characters, one per slot. The order matters too: the screen
    // starts on index 2, and the rows' object names carry the index.
    static const QList<StrumPattern> list{
        {"Down on the beat", "The first pattern everyone learns", "D-D-D-D-"},
        {"Straight eighths", "Driving rock rhythm", "DUDUDUDU"},
        {"Old faithful", "D\u2013DU\u2013UDU \u2014 fits half of all songs", "D-DU-UDU"},
        {"Push", "Skips beat 3 for a pushed feel", "D-DU--DU"},
        {"Off-beat skank", "Ska & reggae \u2014 upstrokes only", "-U-U-U-U"},
    };
    return list;
}

QByteArray StrummingScreen::clickBar(int bpm) { return barLoopWav(4, bpm, ClickSound::woodblock, 1); }

// At 80 BPM a bar is 3000 ms and a slot 375 ms, so 4000 ms is 1000 ms into the second bar, or slot
// 2. The clamp keeps a rounded-up quotient at the bar's end from giving slot 8. The tempo must be
// above zero.
int StrummingScreen::slotAt(double elapsedMs, double bpm)
{
    const double bar = 60000.0 / bpm * 4;
    const double position = std::fmod(elapsedMs, bar);
    return std::clamp(int(position / (bar / 8)), 0, 7);
}

StrummingScreen::StrummingScreen(const ToolLookup& tools, std::unique_ptr<MetronomeEngine> loop, QWidget* parent)
    : QWidget(parent)
    , m_loop(std::move(loop))
{
    setObjectName(QStringLiteral("strummingScreen"));
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(20, 20, 20, 32);
    column->setSpacing(16);
    auto* card = new Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(22));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 16, 12, 12);
    auto* strip = new SlotStrip(*this);
    // Kept as a plain QWidget because the strip's class is local to this source file; refresh()
    // casts it back, and the pattern rows likewise.
    m_slots = strip;
    cardLayout->addWidget(strip);
    column->addWidget(card);
    for (int i = 0; i < patterns().size(); ++i) {
        // The index is captured by value, so each row keeps its own.
        auto* row = new PatternRow(patterns()[i], [this, i] { selectPattern(i); });
        row->setObjectName(QStringLiteral("strumming.pattern.%1").arg(i));
        column->addWidget(row);
        m_patternRows << row;
    }
    auto* tempo = new QHBoxLayout;
    tempo->setSpacing(12);
    m_bpmLabel = new TextLabel(QString(), &TypeScale::displaySmall);
    m_bpmLabel->setObjectName(QStringLiteral("strumming.bpm"));
    m_bpmLabel->setWeight(800);
    m_bpmLabel->setMinimumWidth(80);
    tempo->addWidget(m_bpmLabel);
    tempo->addWidget(new TextLabel(QStringLiteral("BPM"), &TypeScale::labelLarge, &ColorScheme::onSurfaceVariant));
    m_tempo = new Slider(40, 200);
    m_tempo->setObjectName(QStringLiteral("strumming.tempo"));
    m_tempo->setValue(m_bpm);
    connect(m_tempo, &Slider::changed, this, [this](double value) {
        // While dragging the number and the playhead follow at once; the click waits for release.
        m_pace = std::round(value);
        m_bpmLabel->setText(QString::number(int(m_pace)));
    });
    // Until here a drag has changed m_pace alone; setBpm() now brings m_bpm and the click to the
    // same tempo.
    connect(m_tempo, &Slider::changeEnded, this, [this](double value) { setBpm(int(std::lround(value))); });
    tempo->addWidget(m_tempo, 1);
    column->addLayout(tempo);
    m_toggle = new Button(QString(), ButtonKind::filled);
    m_toggle->setObjectName(QStringLiteral("strumming.toggle"));
    m_toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { fireAndForget(toggle()); });
    column->addWidget(m_toggle);
    auto* note = new TextLabel(QStringLiteral("Keep the strumming hand moving down-up the whole time — the pattern is "
                                              "just which passes touch the strings."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    column->addStretch(1);

    auto* scaffold = new ToolScaffold(tools, QStringLiteral("strumming"), nullptr, {}, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    scaffold->setScrollingBody(list, 560);
    // Must come last: it writes to the strip, rows, label, slider and button created above, and
    // gives the button its first text.
    refresh();
}

StrummingScreen::~StrummingScreen()
{
    // The pending tick and the running loop are ended while the members they use still exist.
    m_tick.cancel();
    if (m_loop) {
        m_loop->stopLoop();
        m_loop->dispose();
    }
}

// An index out of range is clamped to the nearest pattern. Playback goes on undisturbed, as the
// click bar is the same for each pattern.
void StrummingScreen::selectPattern(int index)
{
    m_pattern = std::clamp(index, 0, int(patterns().size()) - 1);
    refresh();
}

QCoro::Task<> StrummingScreen::toggle()
{
    // Starting waits for the player's init(), and a second tap during that wait is dropped here so
    // that it cannot start playback twice.
    if (m_busy)
        co_return;
    // The page may be destroyed during the wait. This pointer lives in the coroutine's frame and
    // turns null then, so it can be tested without touching the page.
    QPointer<QWidget> self = this;
    if (!m_playing) {
        m_busy = true;
        if (m_loop) {
            try {
                co_await m_loop->init();
                if (!self)
                    co_return;
                m_loop->startLoop(clickBar(m_bpm));
            } catch (const std::exception&) {
                // The playhead runs from the stopwatch whether or not the click sounds.
            }
        }
        // Checked again because an exception from init() jumps over the check inside the try
        // block.
        if (!self)
            co_return;
        m_busy = false;
        m_playing = true;
        // Read once the click has been started, so that the wait for init() is not counted as
        // playing time. The playing flag must already be set, or tick() would return without
        // arming the next one.
        m_startUs = Clock::instance().monotonicMicroseconds();
        // With -1 the first tick finds slot 0 to be a change, so it is animated and announced like
        // the others.
        m_slot = -1;
        tick();
        refresh();
        co_return;
    }
    m_tick.cancel();
    if (m_loop)
        m_loop->stopLoop();
    m_playing = false;
    // No slot has index -1, so the highlight disappears and every arrow returns to normal size.
    m_slot = -1;
    m_previousSlot = -1;
    refresh();
}

void StrummingScreen::setBpm(int bpm)
{
    m_bpm = std::clamp(bpm, 40, 200);
    m_pace = m_bpm;
    // The click bar's length depends on the tempo, so sound and playhead both go back to beat 1.
    // While toggle() is still waiting for init(), playing is false and just the number is stored;
    // the loop then starts with it.
    if (m_playing) {
        restartLoop();
        m_startUs = Clock::instance().monotonicMicroseconds();
        m_slot = -1;
        m_tick.cancel();
        tick();
    }
    refresh();
}

// Reached only while playing, when toggle() has already been through init(), so the loop is
// started directly.
void StrummingScreen::restartLoop()
{
    if (!m_loop)
        return;
    try {
        m_loop->startLoop(clickBar(m_bpm));
    } catch (const std::exception&) {
        // The loop player reports its own failures; the playhead goes on.
    }
}

void StrummingScreen::armTick()
{
    m_tick.start(kTickMs, [this] { tick(); });
}

// The slot comes from elapsed time, not from counting ticks, so a late tick shifts one update
// without adding drift. The timer fires once, which is why each tick arms the next even if the
// slot stayed the same.
void StrummingScreen::tick()
{
    if (!m_playing)
        return;
    const double elapsedMs = (Clock::instance().monotonicMicroseconds() - m_startUs) / 1000.0;
    const int slot = slotAt(elapsedMs, m_pace);
    if (slot != m_slot) {
        // The old slot is saved before being overwritten, and the growth starts again at 0: the
        // slot being left is then still at 1.35 and the new one at 1.0, so the change begins
        // without a jump.
        m_previousSlot = m_slot;
        m_slot = slot;
        m_grow = 0;
        // The arrows grow into and out of the playhead over 90 ms.
        animate(m_slots, 90, QEasingCurve::OutCubic, [this](double t) {
            m_grow = t;
            m_slots->update();
        });
        // Sent after the fields are updated, so a listener that asks currentSlot() gets the new
        // slot.
        emit slotChanged(slot);
    }
    armTick();
}

// The two slots trade size as m_grow goes from 0 to 1: at 0.5 both stand at 1.175, at 1 the new
// one has 1.35 and the old one 1.0.
double StrummingScreen::slotScale(int slot) const
{
    if (slot == m_slot)
        return 1.0 + 0.35 * m_grow;
    if (slot == m_previousSlot)
        return 1.35 - 0.35 * m_grow;
    return 1.0;
}

void StrummingScreen::refresh()
{
    static_cast<SlotStrip*>(m_slots)->setStrokes(patterns()[m_pattern].strokes);
    for (int i = 0; i < m_patternRows.size(); ++i)
        static_cast<PatternRow*>(m_patternRows[i])->setChosen(i == m_pattern);
    m_bpmLabel->setText(QString::number(m_bpm));
    // During a drag the handle belongs to the user; setting m_bpm here would pull it back to the
    // last released tempo.
    if (!m_tempo->isDragging())
        m_tempo->setValue(m_bpm);
    m_toggle->setLabel(m_playing ? QStringLiteral("Stop") : QStringLiteral("Strum along"));
    m_toggle->setIconName(m_playing ? QStringLiteral("stop") : QStringLiteral("play_arrow"));
    m_slots->update();
}
