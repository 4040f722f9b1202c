/*
 * Runs the metronome page: it owns the settings, the engine and the presets, and joins them to the
 * dial, options, preset list and trainers. A user's change is written to the settings first, then
 * shown through rebuild, then passed to the engine where it concerns the sound. In the other
 * direction the engine's snapshots update the running state, beat and live tempo, and rebuild when
 * one of these has visibly changed. Engine and preference calls are coroutines, so code after a
 * wait checks that the page is still shown before touching it.
 */
#include "features/metronome/screens/metronome_screen.h"

#include "core/async.h"
#include "core/audio_session.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "features/metronome/screens/metronome_controls.h"
#include "features/metronome/screens/metronome_dialogs.h"
#include "features/metronome/screens/metronome_options.h"
#include "features/metronome/screens/metronome_preset_list.h"
#include "features/metronome/screens/metronome_trainers.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_header_pill.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Names this page to the audio session; claim and release have to use the same key.
const QString kSession = QStringLiteral("metronome");
constexpr int kMaxWidth = 480;

// For calls started without anyone waiting: the task moves into this coroutine, which keeps it
// until it ends and swallows what it throws.
QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// Takes ownership, so the engine lives in the coroutine until dispose has finished, even when the
// page that started it is already gone.
QCoro::Task<> disposeEngine(std::unique_ptr<MetronomeAudioEngine> engine)
{
    try {
        co_await engine->dispose();
    } catch (...) {
    }
}

qint64 nowMicros() { return Clock::instance().monotonicMicroseconds(); }

} // namespace

MetronomeScreen::MetronomeScreen(PageScope& scope, MetronomeScreenParts parts, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_engine(std::move(parts.engine))
{
    setObjectName(QStringLiteral("metronomeScreen"));
    setFocusPolicy(Qt::StrongFocus);
    // Read before the parts are built, since the output button depends on the capabilities and the
    // dial and options are handed them.
    m_caps = m_engine->capabilities();
    m_snapshotSub = connect(m_engine.get(), &MetronomeAudioEngine::snapshots, this, &MetronomeScreen::onSnapshot);

    Preferences& prefs = scope.preferences();
    m_presets = loadPresets(prefs);
    if (const auto bpm = prefs.getInt(QStringLiteral("metronome.bpm"))) {
        // A stored tempo outside the range is pulled to its edge, so 5 becomes 10. The live tempo
        // follows, to agree with the setting before the first start.
        m_s.bpm = std::clamp(double(*bpm), 10.0, 400.0);
        m_liveBpm = m_s.bpm;
    }
    // A remembered device is taken up only if this engine can choose outputs; otherwise m_outputId
    // stays unset, which stands for the system default.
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

    // Built from the top down: a tree made apart and moved in is styled again, every widget of it.
    m_scaffold = new ToolScaffold(scope.toolLookup(), QStringLiteral("metronome"), nullptr, header, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    auto* scroll = new QScrollArea(m_scaffold);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll->viewport());
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 4, 16, 24);
    auto* columnBox = new QWidget(content);
    columnBox->setMaximumWidth(kMaxWidth);
    outer->addWidget(columnBox);
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_dial = std::make_unique<MetronomeDial>(m_s, m_caps, this,
        MetronomeDial::Actions{
            .setBpm = [this](double bpm) { setBpm(bpm); },
            .tapTempo = [this]() { tapTempo(); },
            .togglePlay = [this]() { togglePlay(); },
            .savePreset = [this]() { fireAndForget(savePreset()); },
            .cycleLevel = [this](int i) { cycleLevel(i); },
        });
    m_dial->build(columnBox, parts.pendulumTicker ? parts.pendulumTicker() : std::make_unique<QtFrameTicker>());
    column->addWidget(m_dial->panel());
    // The options and the preset list refer to members of this page. Those members are declared
    // before the parts in the class, so they are destroyed after them.
    m_options = std::make_unique<MetronomeOptions>(m_s, m_caps,
        MetronomeOptions::Actions{
            .setMeter = [this](int beats, int den) { setMeter(beats, den); },
            .setVisual = [this](Visual visual) { setVisual(visual); },
            .rebuild = [this]() { rebuild(); },
            .applyStructural = [this]() { applyStructural(); },
        });
    column->addWidget(m_options->build(columnBox));
    m_presetList = std::make_unique<MetronomePresetList>(m_s, m_presets, this,
        MetronomePresetList::Actions{
            .apply = [this](const MetronomePreset& preset) { applyPreset(preset); },
            .remove = [this](int index) { removePreset(index); },
        });
    QWidget* presetBox = m_presetList->build(columnBox);
    column->addWidget(new MetronomeSection(QStringLiteral("PRACTICE PRESETS"), presetBox, columnBox));
    m_trainers = std::make_unique<MetronomeTrainers>(m_s, this,
        MetronomeTrainers::Actions{
            .rebuild = [this]() { rebuild(); },
            .applyStructural = [this]() { applyStructural(); },
        });
    // build returns the tempo trainer's widget and sets gap to that of the gap trainer, so it has
    // to run before either section is made.
    QWidget* gap = nullptr;
    QWidget* tempo = m_trainers->build(columnBox, gap);
    column->addWidget(new MetronomeSection(QStringLiteral("TEMPO TRAINER"), tempo, columnBox));
    column->addWidget(new MetronomeSection(QStringLiteral("GAP TRAINER"), gap, columnBox));
    column->addStretch();
    scroll->setWidget(content);
    m_scaffold->setBody(scroll);
    // rebuild uses the header pill and all four parts without null checks, so it cannot run
    // earlier than this.
    rebuild();
    followTheme(this, [this]() { update(); });
}

MetronomeScreen::~MetronomeScreen()
{
    // Cut first, so that no snapshot arrives while the page is being taken apart. Moving the
    // engine out leaves m_engine null, which the session's yield callback checks for.
    disconnect(m_snapshotSub);
    if (m_engine)
        fireAndForget(disposeEngine(std::move(m_engine)));
    AudioSession::release(kSession);
    // The preference is an integer: 120.4 is stored as 120 and 120.5 as 121. It is the set tempo
    // that is kept, not the one a trainer has reached.
    const qint64 bpm = std::llround(m_s.bpm);
    fireAndForget(quietly(m_scope.preferences().setInt(QStringLiteral("metronome.bpm"), bpm)));
}

bool MetronomeScreen::eventFilter(QObject* watched, QEvent* event)
{
    // m_dial is null until the constructor has made it, and events may be filtered before that.
    // Returning true ends the handling of the click here.
    if (m_dial && watched == m_dial->tempoLabel() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        fireAndForget(enterBpm());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MetronomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is taken on the first show only, so the keys work at once but a later show does not
    // pull focus from elsewhere.
    if (!m_focusTaken) {
        m_focusTaken = true;
        setFocus(Qt::OtherFocusReason);
    }
}

QWidget* MetronomeScreen::dial() const { return m_dial->panel(); }

PendulumView* MetronomeScreen::pendulum() const { return m_dial->pendulum(); }

// ---- state

QString MetronomeScreen::displayBpm() const
{
    // With a trainer on, the engine's tempo moves away from the set one, so the live value is
    // shown while running; otherwise the set tempo is.
    return metronome_text::bpmText(m_running && m_s.trainerOn ? m_liveBpm : m_s.bpm);
}

double MetronomeScreen::beatClock() const
{
    if (!m_snapshot || !m_running)
        return 0.5;
    const MetronomeSnapshotData& s = *m_snapshot;
    // Counts beats from the start of bar 0 and extends the last snapshot by the time since it
    // came. With 4 beats, bar 2, beat 1, phase 0.25 and 120 BPM, a quarter second later gives 8 +
    // 1 + 0.25 + 0.5 = 9.75. A negative bar gives a negative position.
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
    // While a trainer drives the tempo, the live value is left to the snapshots.
    if (!(m_running && m_s.trainerOn))
        m_liveBpm = v;
    rebuild();
    setEngineTempo();
}

// Sent whether or not the metronome is running, unlike applyStructural.
void MetronomeScreen::setEngineTempo() { fireAndForget(quietly(m_engine->setTempo(m_s.bpm))); }

void MetronomeScreen::applyStructural()
{
    // When stopped there is nothing to send, because start passes the whole configuration.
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
    // The page may have closed during the claim; past this point members are used directly.
    if (!isStillShown(self))
        co_return;
    // Shown as running before the engine has answered, so the button reacts at once; a failed
    // start takes it back below.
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
    // The engine's stop is not awaited; the fields below are reset straight away so the page shows
    // the stop immediately.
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
    // Stored before the early return below, so beatClock has a fresh base from each snapshot even
    // when nothing is rebuilt.
    m_snapshot = s;
    m_snapshotMicros = nowMicros();
    const bool running = s.signal == MetronomeSignal::running || s.signal == MetronomeSignal::countIn;
    const int beat = running ? s.beat : -1;
    // A bar below zero counts as count-in too, even if the signal says running.
    const bool countingIn = running && (s.signal == MetronomeSignal::countIn || s.bar < 0);
    // Tempo changes up to 0.05 are ignored. They are measured from the last accepted value, so a
    // slow drift from 120.00 passes at 120.04 without a rebuild but causes one at 120.06.
    if (beat == m_beatIndex && s.muted == m_muted && running == m_running && countingIn == m_countingIn
        && std::abs(s.bpm - m_liveBpm) <= 0.05)
        return;
    // Has to come before m_beatIndex is overwritten, as it compares the old index with the new
    // one.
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
    // Taps are timed in milliseconds, hence the division; a tap that does not yield a tempo yet
    // changes nothing.
    if (const auto bpm = m_taps.tap(nowMicros() / 1000))
        setBpm(*bpm);
}

void MetronomeScreen::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        // A held key repeats: for Space and T the repeats are swallowed, so holding Space does not
        // flip between play and stop, while the tempo keys keep stepping.
        if (!event->isAutoRepeat())
            togglePlay();
        break;
    case Qt::Key_T:
        if (!event->isAutoRepeat())
            tapTempo();
        break;
    // Steps start from the set tempo, not the live one; setBpm keeps the result in range.
    case Qt::Key_Up: setBpm(m_s.bpm + (shift ? 0.1 : 1.0)); break;
    case Qt::Key_Down: setBpm(m_s.bpm - (shift ? 0.1 : 1.0)); break;
    case Qt::Key_PageUp: setBpm(m_s.bpm + 10); break;
    case Qt::Key_PageDown: setBpm(m_s.bpm - 10); break;
    // Returns without reaching accept, so the base class decides what becomes of other keys.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

QCoro::Task<> MetronomeScreen::enterBpm()
{
    QPointer<QWidget> self(this);
    const QVariant result = co_await showTempoDialog(this, m_s.bpm);
    // Only a double is a tempo: a cancelled dialog gives no value and unreadable input gives a
    // string, and both leave the tempo alone.
    if (!isStillShown(self) || result.typeId() != QMetaType::Double)
        co_return;
    setBpm(result.toDouble());
}

QCoro::Task<> MetronomeScreen::savePreset()
{
    QPointer<QWidget> self(this);
    const QString suggested = suggestedPresetName(m_s.bpm, m_s.beats, m_s.den);
    const QVariant result = co_await showPresetDialog(this, suggested);
    // An invalid result means cancelled, whereas an empty name is a valid answer and falls back to
    // the suggestion. The settings are read after the dialog closes, the suggestion before it
    // opens.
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
    // preset may belong to a chip's tap handler, and rebuild can replace the chips, so it is read
    // before rebuild and not after.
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
    // Rebuilding renumbers the remaining chips to match the shortened list.
    rebuild();
    persistPresets();
}

void MetronomeScreen::setMeter(int beats, int den)
{
    m_s.beats = beats;
    m_s.den = den;
    // Over 8, a beat count divisible by 3 makes the BPM count dotted quarters: 6/8 turns it on,
    // 7/8 off. Over 4 the flag is left as it was.
    if (den == 8)
        m_s.dotted = beats % 3 == 0;
    // The levels need one entry for each beat before the page is rebuilt and the engine configured
    // from them.
    m_s.levels = resizedLevels(m_s.levels, beats);
    rebuild();
    applyStructural();
}

void MetronomeScreen::cycleLevel(int i)
{
    if (i < 0 || i >= m_s.levels.size())
        return;
    const int level = m_s.levels[i];
    // Steps 2 to 1, 1 to 0 and 0 back to 2.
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
        // On failure the list from the last successful query stays.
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
    // This entry gets no value; an empty choice is read below as the system default.
    system.checked = !m_outputId;
    items.append(system);
    for (const AudioOutputDevice& d : m_outputs) {
        PopupMenuItem item;
        item.value = d.id;
        item.label = d.name + (d.isDefault ? QStringLiteral(" (default)") : QString());
        item.checked = m_outputId && *m_outputId == d.id;
        items.append(item);
    }
    // The menu shows the devices found earlier, and this query refreshes them for the next
    // opening. On the first opening m_outputs is still empty, so only the default is listed.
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
    // Reached only when the engine took the device, so a failed selection leaves the stored
    // preference unchanged. No device is stored as an empty string, which the constructor reads as
    // the default.
    co_await m_scope.preferences().setString(QStringLiteral("metronome.output"), id.value_or(QString()));
}

// ---- building

void MetronomeScreen::rebuild()
{
    ++m_rebuilds;
    m_headerPill->setText(displayBpm() + QStringLiteral(" BPM · ") + QString::number(m_s.beats) + QLatin1Char('/')
        + QString::number(m_s.den));
    // The dial may call the beat clock after this method has returned, so the function holds a
    // weak pointer and gives the resting value 0.5 once the page is gone.
    QPointer<MetronomeScreen> self(this);
    m_dial->refresh({
        .running = m_running,
        .countingIn = m_countingIn,
        .muted = m_muted,
        .beatIndex = m_beatIndex,
        .beatCount = m_beatCount,
        .liveBpm = m_liveBpm,
        .visual = m_visual,
        .bpmText = displayBpm(),
        .isPreset = currentIsPreset(),
        .beatClock = [self]() { return self ? self->beatClock() : 0.5; },
    });
    m_options->refresh(m_visual);
    m_presetList->refresh();
    m_trainers->refresh();
}
