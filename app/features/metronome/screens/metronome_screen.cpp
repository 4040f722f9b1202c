#include "features/metronome/screens/metronome_screen.h"

#include "core/async.h"
#include "core/audio_session.h"
#include "core/clock.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_header_pill.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/furniture/wrap_layout.h"
#include "core/preferences.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/motion.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/route.h"
#include "kit/ui/slider.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "features/metronome/screens/beat_displays.h"
#include "features/metronome/screens/metronome_controls.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kSession = QStringLiteral("metronome");
constexpr int kMaxWidth = 480;

QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QCoro::Task<> disposeEngine(std::unique_ptr<MetronomeAudioEngine> engine)
{
    try {
        co_await engine->dispose();
    } catch (...) {
    }
}

qint64 nowMicros() { return Clock::instance().monotonicMicroseconds(); }

// The dial: a rounded panel whose border and glow take the primary colour while it plays.
class DialPanel final : public QWidget
{
public:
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
        const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(kRoom));
        paintBoxShadow(p, box, CornerRadii::all(28),
            BoxShadow{m_running ? withOpacity(c.primary, 0.35) : withOpacity(c.shadow, 0.12), {0, 6}, m_running ? 18.0 : 10.0, 0});
        p.setPen(QPen(m_running ? withOpacity(c.primary, 0.7) : withOpacity(c.outlineVariant, 0.6), m_running ? 1.5 : 1.0));
        p.setBrush(c.surfaceContainerLow);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 28, 28);
    }

private:
    bool m_running = false;
};

// The row of beat pips, which paints their glows beneath them.
class PipRow final : public QWidget
{
public:
    explicit PipRow(QWidget* parent) : QWidget(parent) {}
    QList<BeatPip*> pips;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (BeatPip* pip : pips)
            pip->paintGlow(p, QRectF(pip->geometry()).center());
    }
};

// Clears a layout, taking its widgets off the tree at once and deleting them afterwards.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

RoundIcon* stepButton(const QString& glyph, const QString& name, const QString& accessible, QWidget* parent)
{
    auto* b = new RoundIcon(glyph, accessible, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

TextLabel* rowLabel(const QString& text, QWidget* parent)
{
    return new TextLabel(text, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, parent);
}

} // namespace

MetronomeScreen::MetronomeScreen(PageScope& scope, MetronomeScreenParts parts, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_engine(std::move(parts.engine))
{
    setObjectName(QStringLiteral("metronomeScreen"));
    setFocusPolicy(Qt::StrongFocus);
    m_caps = m_engine->capabilities();
    m_snapshotSub = connect(m_engine.get(), &MetronomeAudioEngine::snapshots, this, &MetronomeScreen::onSnapshot);

    Preferences& prefs = scope.preferences();
    m_presets = loadPresets(prefs);
    if (const auto bpm = prefs.getInt(QStringLiteral("metronome.bpm"))) {
        m_s.bpm = std::clamp(double(*bpm), 10.0, 400.0);
        m_liveBpm = m_s.bpm;
    }
    if (m_caps.supportsOutputDevice) {
        const QString output = prefs.getString(QStringLiteral("metronome.output")).value_or(QString());
        if (!output.isEmpty())
            m_outputId = output;
    }

    ToolHeaderParts header;
    m_headerPill = new ToolHeaderPill(QString());
    m_headerPill->setObjectName(QStringLiteral("metronomeScreen.headerPill"));
    header.pill = m_headerPill;
    if (m_caps.supportsOutputDevice) {
        m_outputButton = new IconButton(QStringLiteral("volume_up"), QStringLiteral("Output device"));
        m_outputButton->setObjectName(QStringLiteral("metronomeScreen.outputButton"));
        connect(m_outputButton, &QAbstractButton::clicked, this, [this]() { fireAndForget(openOutputMenu()); });
        header.actions = {m_outputButton};
    }

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 4, 16, 24);
    auto* columnBox = new QWidget(content);
    columnBox->setMaximumWidth(kMaxWidth);
    outer->addWidget(columnBox);
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    buildDial(columnBox, parts.pendulumTicker ? parts.pendulumTicker() : std::make_unique<QtFrameTicker>());
    column->addWidget(m_dial);
    m_options = new QWidget(columnBox);
    new WrapLayout(8, m_options);
    column->addWidget(m_options);
    m_presetBox = new QWidget(columnBox);
    new QVBoxLayout(m_presetBox);
    m_presetBox->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new MetronomeSection(QStringLiteral("PRACTICE PRESETS"), m_presetBox, columnBox));
    QWidget* gap = nullptr;
    QWidget* tempo = buildTrainers(columnBox, gap);
    column->addWidget(new MetronomeSection(QStringLiteral("TEMPO TRAINER"), tempo, columnBox));
    column->addWidget(new MetronomeSection(QStringLiteral("GAP TRAINER"), gap, columnBox));
    column->addStretch();
    scroll->setWidget(content);

    m_scaffold = new ToolScaffold(scope.toolLookup(), QStringLiteral("metronome"), scroll, header, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    rebuild();
    followTheme(this, [this]() { update(); });
}

MetronomeScreen::~MetronomeScreen()
{
    disconnect(m_snapshotSub);
    if (m_engine)
        fireAndForget(disposeEngine(std::move(m_engine)));
    AudioSession::release(kSession);
    const qint64 bpm = std::llround(m_s.bpm);
    fireAndForget(quietly(m_scope.preferences().setInt(QStringLiteral("metronome.bpm"), bpm)));
}

bool MetronomeScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tempo && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        fireAndForget(enterBpm());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MetronomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focusTaken) {
        m_focusTaken = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void MetronomeScreen::buildDial(QWidget* parent, std::unique_ptr<FrameTicker> ticker)
{
    auto* dial = new DialPanel(parent);
    m_dial = dial;
    auto* column = new QVBoxLayout(dial);
    column->setContentsMargins(DialPanel::kRoom + QMargins(16, 16, 16, 12));
    column->setSpacing(4);

    auto* displays = new QWidget(dial);
    displays->setFixedHeight(76);
    m_displays = new QStackedLayout(displays);
    m_pipRow = new PipRow(displays);
    auto* pipLayout = new QHBoxLayout(m_pipRow);
    pipLayout->setContentsMargins(0, 0, 0, 0);
    pipLayout->setSpacing(0);
    m_displays->addWidget(m_pipRow);
    auto* pendulumBox = new QWidget(displays);
    auto* pendulumLayout = new QHBoxLayout(pendulumBox);
    pendulumLayout->setContentsMargins(0, 0, 0, 0);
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
    m_tempo->installEventFilter(this);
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
    connect(m_minus, &QAbstractButton::clicked, this, [this]() { setBpm(m_s.bpm - 1); });
    connect(m_plus, &QAbstractButton::clicked, this, [this]() { setBpm(m_s.bpm + 1); });
    if (m_caps.supportsFineTempo) {
        m_minus->setLongPress([this]() { setBpm(m_s.bpm - 0.1); });
        m_plus->setLongPress([this]() { setBpm(m_s.bpm + 0.1); });
    }
    m_minus->setToolTip(plainToolTip(m_caps.supportsFineTempo ? QStringLiteral("-1 · hold for -0.1") : QStringLiteral("-1")));
    m_plus->setToolTip(plainToolTip(m_caps.supportsFineTempo ? QStringLiteral("+1 · hold for +0.1") : QStringLiteral("+1")));
    connect(m_slider, &Slider::changed, this, [this](double v) { setBpm(std::round(v)); });
    tempoRow->addWidget(m_minus);
    tempoRow->addWidget(m_slider, 1);
    tempoRow->addWidget(m_plus);
    column->addLayout(tempoRow);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(20);
    auto* tap = new SideButton(QStringLiteral("touch_app"), QStringLiteral("tap"), dial);
    tap->setObjectName(QStringLiteral("metronomeScreen.tap"));
    tap->setFocusPolicy(Qt::NoFocus);
    connect(tap, &QAbstractButton::clicked, this, [this]() { tapTempo(); });
    m_play = new PlayButton(dial);
    m_play->setFocusPolicy(Qt::NoFocus);
    connect(m_play, &QAbstractButton::clicked, this, [this]() { togglePlay(); });
    m_save = new SideButton(QStringLiteral("bookmark_add"), QStringLiteral("save"), dial);
    m_save->setObjectName(QStringLiteral("metronomeScreen.save"));
    m_save->setFocusPolicy(Qt::NoFocus);
    connect(m_save, &QAbstractButton::clicked, this, [this]() { fireAndForget(savePreset()); });
    transport->addStretch();
    transport->addWidget(tap, 0, Qt::AlignVCenter);
    transport->addWidget(m_play, 0, Qt::AlignVCenter);
    transport->addWidget(m_save, 0, Qt::AlignVCenter);
    transport->addStretch();
    column->addLayout(transport);
}

QWidget* MetronomeScreen::buildTrainers(QWidget* parent, QWidget*& gap)
{
    // Tempo trainer.
    auto* tempo = new QWidget(parent);
    auto* column = new QVBoxLayout(tempo);
    column->setContentsMargins(0, 0, 0, 0);
    m_tempoTrainer = new SwitchRow(QStringLiteral("Speed up while I practise"), QStringLiteral("-"), tempo);
    m_tempoTrainer->setObjectName(QStringLiteral("tempoTrainer"));
    connect(m_tempoTrainer, &SwitchRow::toggled, this, [this](bool on) {
        m_s.trainerOn = on;
        rebuild();
        applyStructural();
    });
    column->addWidget(m_tempoTrainer);
    m_tempoTrainerBody = new QWidget(tempo);
    auto* body = new QVBoxLayout(m_tempoTrainerBody);
    body->setContentsMargins(0, 0, 0, 0);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(rowLabel(QStringLiteral("Target"), m_tempoTrainerBody));
    m_target = new Slider(10, 400, m_tempoTrainerBody);
    m_target->setObjectName(QStringLiteral("tempoTrainer.target"));
    m_target->setFocusPolicy(Qt::NoFocus);
    m_target->setValueLabel([](double v) { return QString::number(std::lround(v)); });
    connect(m_target, &Slider::changed, this, [this](double v) {
        m_s.trainerTarget = int(std::lround(v));
        rebuild();
    });
    connect(m_target, &Slider::changeEnded, this, [this](double) { applyStructural(); });
    targetRow->addWidget(m_target, 1);
    m_targetValue = new TextLabel(QString(), &TypeScale::titleSmall, &ColorScheme::onSurface, m_tempoTrainerBody);
    m_targetValue->setFixedWidth(36);
    m_targetValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    targetRow->addWidget(m_targetValue);
    body->addLayout(targetRow);

    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(6);
    const auto stepper = [this](int MetronomeSettings::*field, int delta) {
        return [this, field, delta]() {
            m_s.*field += delta;
            rebuild();
            applyStructural();
        };
    };
    m_stepMinus = stepButton(QStringLiteral("remove"), QStringLiteral("tempoTrainer.stepMinus"), QStringLiteral("Smaller step"), m_tempoTrainerBody);
    m_stepPlus = stepButton(QStringLiteral("add"), QStringLiteral("tempoTrainer.stepPlus"), QStringLiteral("Larger step"), m_tempoTrainerBody);
    m_everyMinus = stepButton(QStringLiteral("remove"), QStringLiteral("tempoTrainer.everyMinus"), QStringLiteral("Fewer bars"), m_tempoTrainerBody);
    m_everyPlus = stepButton(QStringLiteral("add"), QStringLiteral("tempoTrainer.everyPlus"), QStringLiteral("More bars"), m_tempoTrainerBody);
    connect(m_stepMinus, &QAbstractButton::clicked, this, stepper(&MetronomeSettings::trainerStep, -1));
    connect(m_stepPlus, &QAbstractButton::clicked, this, stepper(&MetronomeSettings::trainerStep, +1));
    connect(m_everyMinus, &QAbstractButton::clicked, this, stepper(&MetronomeSettings::trainerBars, -1));
    connect(m_everyPlus, &QAbstractButton::clicked, this, stepper(&MetronomeSettings::trainerBars, +1));
    m_stepValue = new TextLabel(QString(), &TypeScale::titleSmall, &ColorScheme::onSurface, m_tempoTrainerBody);
    m_everyValue = new TextLabel(QString(), &TypeScale::titleSmall, &ColorScheme::onSurface, m_tempoTrainerBody);
    stepRow->addWidget(rowLabel(QStringLiteral("Step"), m_tempoTrainerBody));
    stepRow->addWidget(m_stepMinus);
    stepRow->addWidget(m_stepValue);
    stepRow->addWidget(m_stepPlus);
    stepRow->addStretch();
    stepRow->addWidget(rowLabel(QStringLiteral("Every"), m_tempoTrainerBody));
    stepRow->addWidget(m_everyMinus);
    stepRow->addWidget(m_everyValue);
    stepRow->addWidget(m_everyPlus);
    body->addLayout(stepRow);
    column->addWidget(m_tempoTrainerBody);

    // Gap trainer.
    gap = new QWidget(parent);
    auto* gapColumn = new QVBoxLayout(gap);
    gapColumn->setContentsMargins(0, 0, 0, 0);
    m_gapTrainer = new SwitchRow(QStringLiteral("Drop the click out"), QStringLiteral("-"), gap);
    m_gapTrainer->setObjectName(QStringLiteral("gapTrainer"));
    connect(m_gapTrainer, &SwitchRow::toggled, this, [this](bool on) {
        m_s.gapOn = on;
        rebuild();
        applyStructural();
    });
    gapColumn->addWidget(m_gapTrainer);
    m_gapTrainerBody = new QWidget(gap);
    auto* gapRow = new QHBoxLayout(m_gapTrainerBody);
    gapRow->setContentsMargins(0, 0, 0, 0);
    gapRow->setSpacing(6);
    m_playMinus = stepButton(QStringLiteral("remove"), QStringLiteral("gapTrainer.playMinus"), QStringLiteral("Fewer bars"), m_gapTrainerBody);
    m_playPlus = stepButton(QStringLiteral("add"), QStringLiteral("gapTrainer.playPlus"), QStringLiteral("More bars"), m_gapTrainerBody);
    m_muteMinus = stepButton(QStringLiteral("remove"), QStringLiteral("gapTrainer.muteMinus"), QStringLiteral("Fewer silent bars"), m_gapTrainerBody);
    m_mutePlus = stepButton(QStringLiteral("add"), QStringLiteral("gapTrainer.mutePlus"), QStringLiteral("More silent bars"), m_gapTrainerBody);
    connect(m_playMinus, &QAbstractButton::clicked, this, stepper(&MetronomeSettings::gapPlay, -1));
    connect(m_playPlus, &QAbstractButton::clicked, this, stepper(&MetronomeSettings::gapPlay, +1));
    connect(m_muteMinus, &QAbstractButton::clicked, this, stepper(&MetronomeSettings::gapMute, -1));
    connect(m_mutePlus, &QAbstractButton::clicked, this, stepper(&MetronomeSettings::gapMute, +1));
    m_playValue = new TextLabel(QString(), &TypeScale::titleSmall, &ColorScheme::onSurface, m_gapTrainerBody);
    m_muteValue = new TextLabel(QString(), &TypeScale::titleSmall, &ColorScheme::onSurface, m_gapTrainerBody);
    gapRow->addWidget(rowLabel(QStringLiteral("Play"), m_gapTrainerBody));
    gapRow->addWidget(m_playMinus);
    gapRow->addWidget(m_playValue);
    gapRow->addWidget(m_playPlus);
    gapRow->addStretch();
    gapRow->addWidget(rowLabel(QStringLiteral("Mute"), m_gapTrainerBody));
    gapRow->addWidget(m_muteMinus);
    gapRow->addWidget(m_muteValue);
    gapRow->addWidget(m_mutePlus);
    gapColumn->addWidget(m_gapTrainerBody);
    return tempo;
}

// ---- state

QString MetronomeScreen::displayBpm() const
{
    return metronome_text::bpmText(m_running && m_s.trainerOn ? m_liveBpm : m_s.bpm);
}

double MetronomeScreen::beatClock() const
{
    if (!m_snapshot || !m_running)
        return 0.5;
    const MetronomeSnapshotData& s = *m_snapshot;
    return s.bar * m_s.beats + s.beat + s.phase + double(nowMicros() - m_snapshotMicros) / 1e6 * s.bpm / 60.0;
}

bool MetronomeScreen::currentIsPreset() const
{
    const MetronomePreset current = m_s.toPreset(QString());
    return std::any_of(m_presets.begin(), m_presets.end(), [&](const MetronomePreset& p) { return p.matches(current); });
}

void MetronomeScreen::setBpm(double bpm)
{
    const double v = metronome_text::steppedBpm(bpm);
    m_s.bpm = v;
    if (!(m_running && m_s.trainerOn))
        m_liveBpm = v;
    rebuild();
    setEngineTempo();
}

void MetronomeScreen::setEngineTempo() { fireAndForget(quietly(m_engine->setTempo(m_s.bpm))); }

void MetronomeScreen::applyStructural()
{
    if (m_running)
        fireAndForget(quietly(m_engine->updateConfig(m_s.engineConfig())));
}

void MetronomeScreen::togglePlay()
{
    if (m_running)
        stop();
    else
        fireAndForget(start());
}

QCoro::Task<> MetronomeScreen::start()
{
    QPointer<QWidget> self(this);
    QPointer<MetronomeScreen> screen(this);
    // Built in its own statement: GCC 12 corrupts a capturing lambda made inside co_await.
    AudioSession::YieldCallback onYield = [screen]() -> QCoro::Task<> {
        if (!screen || !screen->m_engine)
            return completedTask();
        return quietly(screen->m_engine->stop());
    };
    co_await AudioSession::claim(kSession, std::move(onYield));
    if (!isStillShown(self))
        co_return;
    m_running = true;
    m_beatIndex = -1;
    m_liveBpm = m_s.bpm;
    rebuild();
    try {
        co_await m_engine->start(m_s.engineConfig(), m_outputId);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[metronome] start failed: ") + describeException(std::current_exception());
        if (isStillShown(self)) {
            m_running = false;
            rebuild();
        }
    }
}

void MetronomeScreen::stop()
{
    fireAndForget(quietly(m_engine->stop()));
    AudioSession::release(kSession);
    m_running = false;
    m_countingIn = false;
    m_beatIndex = -1;
    rebuild();
}

void MetronomeScreen::onSnapshot(const MetronomeSnapshotData& s)
{
    if (!isStillShown(QPointer<QWidget>(this)))
        return;
    m_snapshot = s;
    m_snapshotMicros = nowMicros();
    const bool running = s.signal == MetronomeSignal::running || s.signal == MetronomeSignal::countIn;
    const int beat = running ? s.beat : -1;
    const bool countingIn = running && (s.signal == MetronomeSignal::countIn || s.bar < 0);
    if (beat == m_beatIndex && s.muted == m_muted && running == m_running && countingIn == m_countingIn
        && std::abs(s.bpm - m_liveBpm) <= 0.05)
        return;
    if (beat != m_beatIndex && running)
        ++m_beatCount;
    m_beatIndex = beat;
    m_muted = s.muted;
    m_running = running;
    m_countingIn = countingIn;
    m_liveBpm = s.bpm;
    rebuild();
}

void MetronomeScreen::setVisual(Visual visual)
{
    m_visual = visual;
    rebuild();
}

void MetronomeScreen::tapTempo()
{
    if (const auto bpm = m_taps.tap(nowMicros() / 1000))
        setBpm(*bpm);
}

void MetronomeScreen::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            togglePlay();
        break;
    case Qt::Key_T:
        if (!event->isAutoRepeat())
            tapTempo();
        break;
    case Qt::Key_Up: setBpm(m_s.bpm + (shift ? 0.1 : 1.0)); break;
    case Qt::Key_Down: setBpm(m_s.bpm - (shift ? 0.1 : 1.0)); break;
    case Qt::Key_PageUp: setBpm(m_s.bpm + 10); break;
    case Qt::Key_PageDown: setBpm(m_s.bpm - 10); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

QCoro::Task<> MetronomeScreen::enterBpm()
{
    QPointer<QWidget> self(this);
    auto* dialog = new AlertDialog(QStringLiteral("tempoDialog"));
    dialog->setTitle(QStringLiteral("Set tempo"));
    auto* field = new TextField(QStringLiteral("tempoDialog"));
    field->setLabel(QStringLiteral("BPM (10–400)"));
    field->setHint(QStringLiteral("e.g. 128 or 89.5"));
    field->setText(metronome_text::bpmText(m_s.bpm));
    field->edit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\d.,]*")), field->edit()));
    field->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QPointer<TextField> shownField(field);
    const auto parsed = [shownField]() -> QVariant {
        if (!shownField)
            return {};
        const auto v = metronome_text::parseTypedBpm(shownField->text());
        return v ? QVariant(*v) : QVariant(QStringLiteral("unreadable"));
    };
    dialog->setContent(field);
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("tempoDialog.cancel"));
    dialog->addAction(QStringLiteral("Set"), ButtonKind::filled, parsed, QStringLiteral("tempoDialog.set"));
    connect(field->edit(), &QLineEdit::returnPressed, dialog, [dialog, parsed]() { closeRouteOf(dialog, parsed()); });
    field->edit()->setFocus();
    const QVariant result = co_await showDialog(this, dialog, true, QStringLiteral("tempoDialog"));
    if (!isStillShown(self) || result.typeId() != QMetaType::Double)
        co_return;
    setBpm(result.toDouble());
}

QCoro::Task<> MetronomeScreen::savePreset()
{
    QPointer<QWidget> self(this);
    const QString suggested = suggestedPresetName(m_s.bpm, m_s.beats, m_s.den);
    auto* dialog = new AlertDialog(QStringLiteral("presetDialog"));
    dialog->setTitle(QStringLiteral("Save practice preset"));
    auto* field = new TextField(QStringLiteral("presetDialog"));
    field->setLabel(QStringLiteral("Name"));
    field->setHint(QStringLiteral("e.g. Guitar fast practice"));
    field->setNote(QStringLiteral("Saves tempo, time, accents, sound & trainers.\nEmpty = \"") + suggested + QStringLiteral("\"."));
    field->edit()->setInputMethodHints(Qt::ImhNone);
    QPointer<TextField> shownField(field);
    const auto typed = [shownField]() -> QVariant { return shownField ? QVariant(shownField->text()) : QVariant(); };
    dialog->setContent(field);
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("presetDialog.cancel"));
    dialog->addAction(QStringLiteral("Save"), ButtonKind::filled, typed, QStringLiteral("presetDialog.save"));
    connect(field->edit(), &QLineEdit::returnPressed, dialog, [dialog, typed]() { closeRouteOf(dialog, typed()); });
    field->edit()->setFocus();
    const QVariant result = co_await showDialog(this, dialog, true, QStringLiteral("presetDialog"));
    if (!isStillShown(self) || !result.isValid())
        co_return;
    QString name = result.toString().trimmed();
    if (name.isEmpty())
        name = suggested;
    ::savePreset(m_presets, m_s.toPreset(name));
    rebuild();
    persistPresets();
}

void MetronomeScreen::persistPresets() { ::persistPresets(m_scope.preferences(), m_presets); }

void MetronomeScreen::applyPreset(const MetronomePreset& preset)
{
    m_s.apply(preset);
    rebuild();
    applyStructural();
    setEngineTempo();
}

void MetronomeScreen::removePreset(int index)
{
    if (index < 0 || index >= m_presets.size())
        return;
    m_presets.removeAt(index);
    rebuild();
    persistPresets();
}

void MetronomeScreen::setMeter(int beats, int den)
{
    m_s.beats = beats;
    m_s.den = den;
    if (den == 8)
        m_s.dotted = beats % 3 == 0;
    m_s.levels = resizedLevels(m_s.levels, beats);
    rebuild();
    applyStructural();
}

void MetronomeScreen::cycleLevel(int i)
{
    if (i < 0 || i >= m_s.levels.size())
        return;
    const int level = m_s.levels[i];
    m_s.levels[i] = level == 2 ? 1 : level == 1 ? 0 : 2;
    rebuild();
    applyStructural();
}

QCoro::Task<> MetronomeScreen::listOutputs()
{
    QPointer<QWidget> self(this);
    QList<AudioOutputDevice> outputs;
    try {
        outputs = co_await m_engine->listOutputDevices();
    } catch (...) {
        co_return;
    }
    if (!isStillShown(self))
        co_return;
    m_outputs = outputs;
    rebuild();
}

QCoro::Task<> MetronomeScreen::openOutputMenu()
{
    QPointer<QWidget> self(this);
    QList<PopupMenuItem> items;
    PopupMenuItem system;
    system.label = QStringLiteral("System default");
    system.checked = !m_outputId;
    items.append(system);
    for (const AudioOutputDevice& d : m_outputs) {
        PopupMenuItem item;
        item.value = d.id;
        item.label = d.name + (d.isDefault ? QStringLiteral(" (default)") : QString());
        item.checked = m_outputId && *m_outputId == d.id;
        items.append(item);
    }
    fireAndForget(listOutputs());
    const std::optional<QString> chosen = co_await showPopupMenu(m_outputButton, items);
    if (!chosen || !isStillShown(self))
        co_return;
    std::optional<QString> id;
    if (!chosen->isEmpty())
        id = *chosen;
    m_outputId = id;
    rebuild();
    try {
        co_await m_engine->selectOutputDevice(id);
    } catch (...) {
        co_return;
    }
    if (!isStillShown(self))
        co_return;
    co_await m_scope.preferences().setString(QStringLiteral("metronome.output"), id.value_or(QString()));
}

// ---- building

void MetronomeScreen::rebuild()
{
    ++m_rebuilds;
    m_headerPill->setText(displayBpm() + QStringLiteral(" BPM · ") + QString::number(m_s.beats) + QLatin1Char('/')
        + QString::number(m_s.den));
    refreshDial();
    rebuildOptions();
    rebuildPresets();
    refreshTrainers();
}

void MetronomeScreen::rebuildPips()
{
    QLayout* row = m_pipRow->layout();
    clearLayout(row);
    m_pips.clear();
    static_cast<QHBoxLayout*>(row)->addStretch();
    for (int i = 0; i < m_s.levels.size(); ++i) {
        auto* pip = new BeatPip(m_pipRow);
        pip->setObjectName(QStringLiteral("beatPip.%1").arg(i));
        connect(pip, &QAbstractButton::clicked, this, [this, i]() { cycleLevel(i); });
        row->addWidget(pip);
        m_pips.append(pip);
    }
    static_cast<QHBoxLayout*>(row)->addStretch();
    static_cast<PipRow*>(m_pipRow)->pips = m_pips;
}

void MetronomeScreen::refreshDial()
{
    static_cast<DialPanel*>(m_dial)->setRunning(m_running);
    if (m_pips.size() != m_s.levels.size())
        rebuildPips();
    const bool compact = m_s.beats > 8;
    for (int i = 0; i < m_pips.size(); ++i)
        m_pips[i]->setInputs(i == m_beatIndex, m_s.levels[i], compact);
    m_pipRow->update();
    // A silent bar dims the dots.
    auto* dim = static_cast<QGraphicsOpacityEffect*>(m_pipRow->graphicsEffect());
    if (!dim) {
        dim = new QGraphicsOpacityEffect(m_pipRow);
        m_pipRow->setGraphicsEffect(dim);
    }
    const double dimTo = m_muted ? 0.3 : 1.0;
    if (dim->opacity() != dimTo) {
        const double dimFrom = dim->opacity();
        QPointer<QGraphicsOpacityEffect> fading(dim);
        animate(m_pipRow, 200, QEasingCurve::OutCubic, [fading, dimFrom, dimTo](double t) {
            if (fading)
                fading->setOpacity(dimFrom + (dimTo - dimFrom) * t);
        });
    }
    m_displays->setCurrentIndex(int(m_visual));
    QPointer<MetronomeScreen> self(this);
    m_pendulum->setInputs(m_running && m_visual == Visual::pendulum, m_muted, [self]() { return self ? self->beatClock() : 0.5; });
    const bool accented = m_countingIn
        || (m_beatIndex >= 0 && m_beatIndex < m_s.levels.size() && m_s.levels[m_beatIndex] == 2);
    m_flash->setInputs(m_beatCount, m_running, accented, m_muted, int(std::clamp(std::round(m_liveBpm), 10.0, 400.0)));

    QString status;
    if (m_countingIn)
        status = QStringLiteral("COUNT-IN…");
    else if (m_muted)
        status = QStringLiteral("silent bars — keep the time");
    else if (m_visual == Visual::dots)
        status = QStringLiteral("tap a dot · accent → click → silent");
    m_status->setText(status);
    if (m_countingIn) {
        m_status->setColourRole(&ColorScheme::tertiary);
        m_status->setWeight(800);
        m_status->setLetterSpacing(1.2);
    } else {
        m_status->setColourRole(&ColorScheme::onSurfaceVariant);
        m_status->setWeight(400);
        m_status->setLetterSpacing(0);
    }
    m_tempo->setText(displayBpm());
    m_tempoName->setText(metronome_text::tempoName(m_s.bpm).toUpper() + QStringLiteral(" · BPM · TAP TO TYPE"));
    m_slider->setValue(m_s.bpm);
    m_play->setRunning(m_running);
    m_save->setGlyph(currentIsPreset() ? QStringLiteral("bookmark") : QStringLiteral("bookmark_add"));
}

void MetronomeScreen::rebuildOptions()
{
    using namespace metronome_text;
    const QString key = QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8/%9/%10/%11")
                            .arg(m_s.beats)
                            .arg(m_s.den)
                            .arg(m_s.dotted)
                            .arg(m_s.sub)
                            .arg(soundIndex(m_s.sound))
                            .arg(int(m_visual))
                            .arg(m_s.swing)
                            .arg(m_s.countIn)
                            .arg(m_s.poly)
                            .arg(m_s.randomMute)
                            .arg(m_optionsKey.isEmpty() ? 0 : 1);
    if (key == m_optionsKey)
        return;
    m_optionsKey = key;
    QLayout* row = m_options->layout();
    clearLayout(row);
    const auto add = [&](const QString& caption, const QString& text, const QVariant& value, DropPill::Options options,
                         std::function<void(const QVariant&)> onSelected) {
        row->addWidget(new DropPill(caption, text, value, std::move(options), std::move(onSelected), m_options));
    };

    DropPill::Options meters;
    for (int b = 1; b <= 12; ++b)
        meters.append({QVariant(QStringLiteral("%1/4").arg(b)), QStringLiteral("%1/4").arg(b)});
    for (int b : {3, 5, 6, 7, 9, 12})
        meters.append({QVariant(QStringLiteral("%1/8").arg(b)), QStringLiteral("%1/8").arg(b)});
    const QString meter = QStringLiteral("%1/%2").arg(m_s.beats).arg(m_s.den);
    add(QStringLiteral("TIME"), meter, meter, meters, [this](const QVariant& v) {
        const QStringList parts = v.toString().split(QLatin1Char('/'));
        setMeter(parts[0].toInt(), parts[1].toInt());
    });
    if (m_s.den == 8 && m_caps.supportsCompoundMeters)
        add(QStringLiteral("BPM COUNTS"), m_s.dotted ? QStringLiteral("♩.") : QStringLiteral("♪"), m_s.dotted,
            {{true, QStringLiteral("♩.  dotted quarter")}, {false, QStringLiteral("♪  eighth note")}},
            [this](const QVariant& v) {
                m_s.dotted = v.toBool();
                rebuild();
                applyStructural();
            });
    add(QStringLiteral("SUBDIVISION"), subdivisionValue(m_s.sub), m_s.sub,
        {{1, QStringLiteral("♩  quarter")}, {2, QStringLiteral("♫  eighth")}, {3, QStringLiteral("♩₃  triplet")},
            {4, QStringLiteral("♬♬  sixteenth")}},
        [this](const QVariant& v) {
            m_s.sub = v.toInt();
            rebuild();
            applyStructural();
        });
    DropPill::Options sounds;
    for (int i = 0; i < 6; ++i)
        sounds.append({i, clickSoundLabel(clickSoundAt(i))});
    add(QStringLiteral("SOUND"), clickSoundLabel(m_s.sound), soundIndex(m_s.sound), sounds, [this](const QVariant& v) {
        m_s.sound = clickSoundAt(v.toInt());
        rebuild();
        applyStructural();
    });
    const QString visuals[] = {QStringLiteral("Dots"), QStringLiteral("Pendulum"), QStringLiteral("Flash")};
    add(QStringLiteral("VISUAL"), visuals[int(m_visual)], int(m_visual),
        {{0, visuals[0]}, {1, visuals[1]}, {2, visuals[2]}}, [this](const QVariant& v) { setVisual(Visual(v.toInt())); });
    if (m_caps.supportsSwing && m_s.sub % 2 == 0)
        add(QStringLiteral("SWING"), swingValue(m_s.swing), m_s.swing,
            {{0.5, QStringLiteral("Off — straight")}, {0.57, QStringLiteral("Light (57%)")}, {0.66, QStringLiteral("Classic (66%)")}},
            [this](const QVariant& v) {
                m_s.swing = v.toDouble();
                rebuild();
                applyStructural();
            });
    if (m_caps.supportsCountIn)
        add(QStringLiteral("COUNT-IN"), countInValue(m_s.countIn), m_s.countIn,
            {{0, QStringLiteral("Off")}, {1, QStringLiteral("1 bar")}, {2, QStringLiteral("2 bars")}}, [this](const QVariant& v) {
                m_s.countIn = v.toInt();
                rebuild();
            });
    if (m_caps.supportsPoly) {
        DropPill::Options polys{{0, QStringLiteral("Off")}};
        for (int n : {2, 3, 5, 7})
            polys.append({n, QStringLiteral("%1 over the bar").arg(n)});
        add(QStringLiteral("POLY"), polyValue(m_s.poly, m_s.beats), m_s.poly, polys, [this](const QVariant& v) {
            m_s.poly = v.toInt();
            rebuild();
            applyStructural();
        });
    }
    if (m_caps.supportsRandomMute)
        add(QStringLiteral("RANDOM MUTE"), randomMuteValue(m_s.randomMute), m_s.randomMute,
            {{0.0, QStringLiteral("Off")}, {0.1, QStringLiteral("10% of beats")}, {0.25, QStringLiteral("25% of beats")},
                {0.5, QStringLiteral("50% of beats")}},
            [this](const QVariant& v) {
                m_s.randomMute = v.toDouble();
                rebuild();
                applyStructural();
            });
}

void MetronomeScreen::rebuildPresets()
{
    const MetronomePreset current = m_s.toPreset(QString());
    QString key;
    for (const MetronomePreset& p : m_presets)
        key += p.name + (p.matches(current) ? QStringLiteral("*|") : QStringLiteral("|"));
    if (key == m_presetsKey && !m_presetsKey.isNull())
        return;
    m_presetsKey = key.isNull() ? QStringLiteral("") : key;
    QLayout* column = m_presetBox->layout();
    clearLayout(column);
    if (m_presets.isEmpty()) {
        auto* hint = new TextLabel(QStringLiteral("Set everything up for an exercise, then save it with the bookmark on the "
                                                  "dial — e.g. \"Guitar fast practice\"."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, m_presetBox);
        hint->setObjectName(QStringLiteral("metronomeScreen.presetsHint"));
        hint->setWordWrap(true);
        column->addWidget(hint);
        return;
    }
    auto* chips = new QWidget(m_presetBox);
    auto* wrap = new WrapLayout(8, chips);
    for (int i = 0; i < m_presets.size(); ++i) {
        const MetronomePreset preset = m_presets[i];
        auto* chip = new OptionPill(preset.name, preset.matches(current), chips);
        chip->setObjectName(QStringLiteral("presetChip.%1").arg(i));
        chip->setFocusPolicy(Qt::NoFocus);
        connect(chip, &QAbstractButton::clicked, this, [this, preset]() { applyPreset(preset); });
        connect(chip, &OptionPill::longPressed, this, [this, i]() { removePreset(i); });
        wrap->addWidget(chip);
    }
    column->addWidget(chips);
    auto* caption = new TextLabel(QStringLiteral("Tap to load everything · hold to remove · saving the same name updates it."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, m_presetBox);
    caption->setWordWrap(true);
    column->addWidget(caption);
}

void MetronomeScreen::refreshTrainers()
{
    using namespace metronome_text;
    const auto name = [](SwitchRow* row, const QString& part) {
        for (TextLabel* l : row->findChildren<TextLabel*>())
            if (l->text() == row->subtitle())
                l->setObjectName(row->objectName() + QLatin1Char('.') + part);
    };
    m_tempoTrainer->setChecked(m_s.trainerOn);
    m_tempoTrainer->setSubtitle(tempoTrainerSubtitle(m_s.trainerStep, m_s.trainerBars, m_s.trainerTarget));
    name(m_tempoTrainer, QStringLiteral("subtitle"));
    m_tempoTrainerBody->setVisible(m_s.trainerOn);
    if (!m_target->isDragging())
        m_target->setValue(std::clamp(double(m_s.trainerTarget), 10.0, 400.0));
    m_targetValue->setText(QString::number(m_s.trainerTarget));
    m_stepValue->setText(QStringLiteral("+") + QString::number(m_s.trainerStep));
    m_everyValue->setText(bars(m_s.trainerBars));
    m_stepMinus->setEnabled(m_s.trainerStep > 1);
    m_stepPlus->setEnabled(m_s.trainerStep < 20);
    m_everyMinus->setEnabled(m_s.trainerBars > 1);
    m_everyPlus->setEnabled(m_s.trainerBars < 16);

    m_gapTrainer->setChecked(m_s.gapOn);
    m_gapTrainer->setSubtitle(gapTrainerSubtitle(m_s.gapPlay, m_s.gapMute));
    name(m_gapTrainer, QStringLiteral("subtitle"));
    m_gapTrainerBody->setVisible(m_s.gapOn);
    m_playValue->setText(bars(m_s.gapPlay));
    m_muteValue->setText(bars(m_s.gapMute));
    m_playMinus->setEnabled(m_s.gapPlay > 1);
    m_playPlus->setEnabled(m_s.gapPlay < 16);
    m_muteMinus->setEnabled(m_s.gapMute > 1);
    m_mutePlus->setEnabled(m_s.gapMute < 8);
}
