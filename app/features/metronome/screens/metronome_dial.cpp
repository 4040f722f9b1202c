/*
 * Builds the metronome's dial once and then keeps it in step with the page. build() creates the
 * widgets and must run before refresh(), which uses them without null checks. The controls change
 * no settings themselves: they work out a request from the settings and pass it to an action, and
 * the outcome appears at the next refresh(). refresh() combines the settings, read through a
 * reference, with the State it is given and pushes the result into the displays, labels and
 * controls. The three beat displays share one stack, and the beat pips are made again only when
 * their number changes.
 */
#include "features/metronome/screens/metronome_dial.h"

#include "features/metronome/screens/beat_displays.h"
#include "features/metronome/screens/metronome_controls.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/motion.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/slider.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using metronome_ui::clearLayout;
using metronome_ui::stepButton;

namespace {

// The dial: a rounded panel whose border and glow take the primary colour while it plays.
class DialPanel final : public QWidget
{
public:
    // Space kept free around the panel for its shadow. It is largest at the bottom because the
    // shadow falls 6 down, and box() takes it off again to find the visible panel.
    static constexpr QMargins kRoom{16, 10, 16, 22};

    explicit DialPanel(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("metronomeScreen.dial"));
        setAttribute(Qt::WA_TranslucentBackground);
        setContentsMargins(kRoom);
    }
    void setRunning(bool running)
    {
        if (running == m_running)
            return;
        m_running = running;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = uiColours();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shadow goes first so that the panel's fill covers the part of it lying under the
        // box.
        paintBoxShadow(p, box(), CornerRadii::all(28), shadow());
        p.setPen(QPen(m_running ? withOpacity(c.primary, 0.7) : withOpacity(c.outlineVariant, 0.6), m_running ? 1.5 : 1.0));
        p.setBrush(c.surfaceContainerLow);
        p.drawRoundedRect(box().adjusted(0.5, 0.5, -0.5, -0.5), 28, 28);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Blurred on a worker while the page gets ready to paint.
        prepareBoxShadow(box().size(), CornerRadii::all(28), shadow(), devicePixelRatioF());
    }

private:
    QRectF box() const { return QRectF(rect()).marginsRemoved(QMarginsF(kRoom)); }
    // paintEvent() and resizeEvent() both take the shadow from here, so what is prepared on a
    // resize has the same parameters as what is painted for that state.
    BoxShadow shadow() const
    {
        const ColorScheme& c = uiColours();
        return BoxShadow{m_running ? withOpacity(c.primary, 0.35) : withOpacity(c.shadow, 0.12), {0, 6},
            m_running ? 18.0 : 10.0, 0};
    }

    bool m_running = false;
};

// The row of beat pips, which paints their glows beneath them.
class PipRow final : public QWidget
{
public:
    explicit PipRow(QWidget* parent) : QWidget(parent) {}
    // The same pointers as MetronomeDial::m_pips, not owned here. rebuildPips() has to replace the
    // list in the same call that discards the old pips, or the next paint would reach deleted
    // ones.
    QList<BeatPip*> pips;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A child widget cannot paint outside its own rectangle, so the parent draws the glows,
        // which then lie under the pips. geometry() is already in the row's coordinates.
        for (BeatPip* pip : pips)
            pip->paintGlow(p, QRectF(pip->geometry()).center());
    }
};

} // namespace

// Settings and capabilities are held by reference and must outlive the dial. The actions are
// called without a test, so each of the five must be set.
MetronomeDial::MetronomeDial(const MetronomeSettings& settings, const MetronomeCapabilities& caps, QObject* owner,
    Actions actions)
    : m_s(settings), m_caps(caps), m_owner(owner), m_actions(std::move(actions))
{
}

void MetronomeDial::build(QWidget* parent, std::unique_ptr<FrameTicker> ticker)
{
    auto* dial = new DialPanel(parent);
    m_dial = dial;
    auto* column = new QVBoxLayout(dial);
    column->setContentsMargins(DialPanel::kRoom + QMargins(16, 16, 16, 12));
    column->setSpacing(4);

    auto* displays = new QWidget(dial);
    // With a fixed height, the tempo and the buttons below don't move when another display is
    // chosen.
    displays->setFixedHeight(76);
    // The order of the pages is fixed: pips 0, pendulum 1, flash 2. refresh() turns
    // MetronomeVisual straight into the index, so a change in either order needs the other changed
    // too.
    m_displays = new QStackedLayout(displays);
    m_pipRow = new PipRow(displays);
    auto* pipLayout = new QHBoxLayout(m_pipRow);
    pipLayout->setContentsMargins(0, 0, 0, 0);
    pipLayout->setSpacing(0);
    m_displays->addWidget(m_pipRow);
    auto* pendulumBox = new QWidget(displays);
    auto* pendulumLayout = new QHBoxLayout(pendulumBox);
    pendulumLayout->setContentsMargins(0, 0, 0, 0);
    // Takes over the ticker, so the unique_ptr is empty from here on and build() cannot reuse it.
    m_pendulum = new PendulumView(std::move(ticker), pendulumBox);
    pendulumLayout->addWidget(m_pendulum, 0, Qt::AlignCenter);
    m_displays->addWidget(pendulumBox);
    auto* flashBox = new QWidget(displays);
    auto* flashLayout = new QVBoxLayout(flashBox);
    flashLayout->setContentsMargins(0, 6, 0, 6);
    m_flash = new FlashPanel(flashBox);
    flashLayout->addWidget(m_flash);
    m_displays->addWidget(flashBox);
    column->addWidget(displays);

    m_status = new TextLabel(QString(), &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant, dial);
    m_status->setObjectName(QStringLiteral("metronomeScreen.status"));
    m_status->setAlignment(Qt::AlignCenter);
    column->addWidget(m_status);

    m_tempo = new TextLabel(QString(), &TypeScale::displayLarge, &ColorScheme::onSurface, dial);
    m_tempo->setObjectName(QStringLiteral("metronomeScreen.tempo"));
    m_tempo->setWeight(800);
    m_tempo->setAlignment(Qt::AlignCenter);
    m_tempo->setCursor(Qt::PointingHandCursor);
    // Taps on the tempo reach the page as events through its eventFilter(), not through a
    // connection as with the buttons.
    m_tempo->installEventFilter(m_owner);
    column->addWidget(m_tempo);
    m_tempoName = new TextLabel(QString(), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, dial);
    m_tempoName->setObjectName(QStringLiteral("metronomeScreen.tempoName"));
    m_tempoName->setWeight(700);
    m_tempoName->setLetterSpacing(1.0);
    m_tempoName->setAlignment(Qt::AlignCenter);
    column->addWidget(m_tempoName);

    auto* tempoRow = new QHBoxLayout;
    tempoRow->setSpacing(8);
    m_minus = stepButton(QStringLiteral("remove"), QStringLiteral("metronomeScreen.minus"), QStringLiteral("Decrease BPM"), dial);
    m_plus = stepButton(QStringLiteral("add"), QStringLiteral("metronomeScreen.plus"), QStringLiteral("Increase BPM"), dial);
    m_slider = new Slider(10, 400, dial);
    m_slider->setObjectName(QStringLiteral("metronomeScreen.slider"));
    m_slider->setFocusPolicy(Qt::NoFocus);
    // The page is the context object, so the connection ends with it. Qt does not watch the
    // captured this, as MetronomeDial is no QObject, so the dial must stay alive as long as its
    // controls can be clicked. The tempo is read at the click: 120 asks for 119. Keeping the range
    // is left to setBpm, since 10 would ask for 9 here.
    QObject::connect(m_minus, &QAbstractButton::clicked, m_owner, [this]() { m_actions.setBpm(m_s.bpm - 1); });
    QObject::connect(m_plus, &QAbstractButton::clicked, m_owner, [this]() { m_actions.setBpm(m_s.bpm + 1); });
    // Holding changes the tempo by a tenth, for example from 120 to 119.9. Without the capability
    // no hold action is set, and the tooltips below leave out the hint as well.
    if (m_caps.supportsFineTempo) {
        m_minus->setLongPress([this]() { m_actions.setBpm(m_s.bpm - 0.1); });
        m_plus->setLongPress([this]() { m_actions.setBpm(m_s.bpm + 0.1); });
    }
    m_minus->setToolTip(plainToolTip(m_caps.supportsFineTempo ? QStringLiteral("-1 · hold for -0.1") : QStringLiteral("-1")));
    m_plus->setToolTip(plainToolTip(m_caps.supportsFineTempo ? QStringLiteral("+1 · hold for +0.1") : QStringLiteral("+1")));
    // The slider works in whole beats, so a drag to 120.4 asks for 120; tenths come from holding
    // the step buttons or from typing.
    QObject::connect(m_slider, &Slider::changed, m_owner, [this](double v) { m_actions.setBpm(std::round(v)); });
    tempoRow->addWidget(m_minus);
    tempoRow->addWidget(m_slider, 1);
    tempoRow->addWidget(m_plus);
    column->addLayout(tempoRow);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(20);
    auto* tap = new SideButton(QStringLiteral("touch_app"), QStringLiteral("tap"), dial);
    tap->setObjectName(QStringLiteral("metronomeScreen.tap"));
    tap->setFocusPolicy(Qt::NoFocus);
    QObject::connect(tap, &QAbstractButton::clicked, m_owner, [this]() { m_actions.tapTempo(); });
    m_play = new PlayButton(dial);
    m_play->setFocusPolicy(Qt::NoFocus);
    QObject::connect(m_play, &QAbstractButton::clicked, m_owner, [this]() { m_actions.togglePlay(); });
    m_save = new SideButton(QStringLiteral("bookmark_add"), QStringLiteral("save"), dial);
    m_save->setObjectName(QStringLiteral("metronomeScreen.save"));
    m_save->setFocusPolicy(Qt::NoFocus);
    QObject::connect(m_save, &QAbstractButton::clicked, m_owner, [this]() { m_actions.savePreset(); });
    transport->addStretch();
    transport->addWidget(tap, 0, Qt::AlignVCenter);
    transport->addWidget(m_play, 0, Qt::AlignVCenter);
    transport->addWidget(m_save, 0, Qt::AlignVCenter);
    transport->addStretch();
    column->addLayout(transport);
}

void MetronomeDial::rebuildPips()
{
    QLayout* row = m_pipRow->layout();
    // This takes away the stretches too, which is why both are added again. One on each side keeps
    // the pips centred.
    clearLayout(row);
    m_pips.clear();
    static_cast<QHBoxLayout*>(row)->addStretch();
    for (int i = 0; i < m_s.levels.size(); ++i) {
        auto* pip = new BeatPip(m_pipRow);
        pip->setObjectName(QStringLiteral("beatPip.%1").arg(i));
        // The captured i is the beat's position in m_s.levels. It stays right because refresh()
        // makes all the pips anew whenever the number of levels changes.
        QObject::connect(pip, &QAbstractButton::clicked, m_owner, [this, i]() { m_actions.cycleLevel(i); });
        row->addWidget(pip);
        m_pips.append(pip);
    }
    static_cast<QHBoxLayout*>(row)->addStretch();
    static_cast<PipRow*>(m_pipRow)->pips = m_pips;
}

void MetronomeDial::refresh(const State& state)
{
    static_cast<DialPanel*>(m_dial)->setRunning(state.running);
    // Matching the counts first is what makes m_s.levels[i] valid in the loop below. If only a
    // level changed, the existing pips are kept and just get new inputs.
    if (m_pips.size() != m_s.levels.size())
        rebuildPips();
    const bool compact = m_s.beats > 8;
    // A beatIndex of -1 matches no pip, so none is shown as the current beat.
    for (int i = 0; i < m_pips.size(); ++i)
        m_pips[i]->setInputs(i == state.beatIndex, m_s.levels[i], compact);
    // The glows belong to the row and not to the pips, so the row needs a repaint of its own.
    m_pipRow->update();
    // A silent bar dims the dots.
    auto* dim = static_cast<QGraphicsOpacityEffect*>(m_pipRow->graphicsEffect());
    if (!dim) {
        // A new QGraphicsOpacityEffect starts at an opacity of 0.7, so the first refresh fades
        // from there. The row takes ownership of the effect, and later refreshes find it again
        // through graphicsEffect().
        dim = new QGraphicsOpacityEffect(m_pipRow);
        m_pipRow->setGraphicsEffect(dim);
    }
    const double dimTo = state.muted ? 0.3 : 1.0;
    if (dim->opacity() != dimTo) {
        // The fade starts at the opacity reached so far, so a change in mid-fade doesn't jump.
        // From 1.0 to 0.3, a t of 0.5 gives 0.65.
        const double dimFrom = dim->opacity();
        // The steps run after refresh() has returned, when the effect may already be gone; the
        // QPointer is then null and the step does nothing.
        QPointer<QGraphicsOpacityEffect> fading(dim);
        animate(m_pipRow, 200, QEasingCurve::OutCubic, [fading, dimFrom, dimTo](double t) {
            if (fading)
                fading->setOpacity(dimFrom + (dimTo - dimFrom) * t);
        });
    }
    m_displays->setCurrentIndex(int(state.visual));
    // The pendulum counts as running only while it is the chosen display, even if the metronome
    // itself goes on.
    m_pendulum->setInputs(state.running && state.visual == MetronomeVisual::pendulum, state.muted, state.beatClock);
    // Count-in beats are all accented, whatever their level. Otherwise the current beat's level
    // must be 2, and the range tests come first because beatIndex can be -1.
    const bool accented = state.countingIn
        || (state.beatIndex >= 0 && state.beatIndex < m_s.levels.size() && m_s.levels[state.beatIndex] == 2);
    // Rounded before it is clamped to the slider's range: 89.5 becomes 90 and 404.2 becomes 400.
    m_flash->setInputs(state.beatCount, state.running, accented, state.muted,
        int(std::clamp(std::round(state.liveBpm), 10.0, 400.0)));

    QString status;
    // The order sets the priority: a count-in hides the note on silent bars, which hides the hint.
    // With the pendulum or flash display and neither state, the line is empty.
    if (state.countingIn)
        status = QStringLiteral("COUNT-IN…");
    else if (state.muted)
        status = QStringLiteral("silent bars — keep the time");
    else if (state.visual == MetronomeVisual::dots)
        status = QStringLiteral("tap a dot · accent → click → silent");
    m_status->setText(status);
    // Both branches set the same three properties, since the label is reused; one left out would
    // carry the count-in look into the normal text.
    if (state.countingIn) {
        m_status->setColourRole(&ColorScheme::tertiary);
        m_status->setWeight(800);
        m_status->setLetterSpacing(1.2);
    } else {
        m_status->setColourRole(&ColorScheme::onSurfaceVariant);
        m_status->setWeight(400);
        m_status->setLetterSpacing(0);
    }
    // The number comes ready-made from the state, while the tempo's name and the slider follow
    // m_s.bpm.
    m_tempo->setText(state.bpmText);
    m_tempoName->setText(metronome_text::tempoName(m_s.bpm).toUpper() + QStringLiteral(" · BPM · TAP TO TYPE"));
    m_slider->setValue(m_s.bpm);
    m_play->setRunning(state.running);
    m_save->setGlyph(state.isPreset ? QStringLiteral("bookmark") : QStringLiteral("bookmark_add"));
}
