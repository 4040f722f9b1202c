/*
 * Plays a singing warm-up on a beat: the chosen exercise and voice range become a list of steps,
 * and each timer beat plays one through the sound engine while the stage follows. Nothing plays
 * until initEngine has set m_ready. start builds the steps, waits for their notes to load, plays
 * the first beat and starts the metronome, which calls onBeat until the list ends or stop is
 * called. Controls change member state and then call refresh, which redraws them from it.
 * m_startToken lets a start that is still loading notice that it was overtaken.
 */
#include "features/voice/screens/voice_warmup_screen.h"

#include "core/async.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/furniture/wrap_layout.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "core/tone/tone_synthesis.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/linear_progress.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/route.h"
#include "kit/ui/slider.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "features/voice/clock_wait.h"
#include "features/voice/screens/custom_range_sheet.h"
#include "features/voice/screens/stage_display.h"
#include "features/voice/warmup_sound.h"
#include "features/voice/warmup_beat_clock.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

const QString kWakeReason = QStringLiteral("warmup");
const QString kCustomLowKey = QStringLiteral("voice.customRange.low");
const QString kCustomHighKey = QStringLiteral("voice.customRange.high");

// Indexed by the exercise id, so the order must follow the Id enum. The names become part of the
// object names, as in "warmup.exercise.siren".
constexpr std::array<const char*, 9> kExerciseNames{
    "arpeggio", "fiveTone", "threeTone", "minorArpeggio", "octave", "siren", "majorScale", "fifths", "descending"};
// Indexed by the preset id in the same way.
constexpr std::array<const char*, 3> kPresetNames{"low", "mid", "high"};

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
void logLine(const QString& text) { qDebug().noquote() << text; }
QString noteName(int midi) { return QString::fromStdString(midiName(midi)); }

// Copies the fixed array into the vector form that playChord is given.
std::vector<int> triadOf(const WarmupExercise& exercise, int root)
{
    const std::array<int, 3> notes = exercise.triad(root);
    return {notes.begin(), notes.end()};
}

// A small tracked caption over its content.
QWidget* section(const QString& caption, QWidget* content)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* label = new TextLabel(caption, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    label->setWeight(700);
    label->setLetterSpacing(1.6);
    column->addWidget(label);
    column->addWidget(content);
    return box;
}

// Takes the engine by value, so the coroutine owns it until dispose has finished, after the page
// is gone.
QCoro::Task<> disposeLater(std::unique_ptr<WarmupSound> engine) { co_await engine->dispose(); }

} // namespace

VoiceWarmupScreen::VoiceWarmupScreen(
    const ToolLookup& tools, Preferences& preferences, std::unique_ptr<WarmupSound> engine, QWidget* parent)
    : QWidget(parent), m_tools(tools), m_preferences(preferences), m_engine(std::move(engine))
{
    setObjectName(QStringLiteral("voiceWarmupScreen"));

    m_guide = new IconButton(QStringLiteral("music_note"), QString());
    m_guide->setObjectName(QStringLiteral("warmup.guide"));
    // Only flips the flag. onBeat reads it, so during a routine the change is heard from the next
    // beat; the click button works the same way.
    connect(m_guide, &QAbstractButton::clicked, this, [this] {
        m_guideOn = !m_guideOn;
        refresh();
    });
    m_click = new IconButton(QStringLiteral("timer"), QString());
    m_click->setObjectName(QStringLiteral("warmup.click"));
    connect(m_click, &QAbstractButton::clicked, this, [this] {
        m_clickOn = !m_clickOn;
        refresh();
    });

    // The views, the scroll area and the page body are made where they stand: moved in, each would
    // be styled again.
    ToolHeaderParts parts;
    parts.actions = {m_guide, m_click};
    auto* scaffold = new ToolScaffold(tools, QStringLiteral("warmup"), nullptr, parts, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    m_views = new QStackedWidget(scaffold);
    auto* loading = new QWidget(m_views);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new CircularProgress;
    spinner->setObjectName(QStringLiteral("warmup.loading"));
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    // Must be the first view added: refresh selects index 0 while loading and index 1, the scroll
    // area, once the engine is ready.
    m_views->addWidget(loading);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(10);

    m_stage = new StageDisplay;
    column->addWidget(m_stage);
    m_progress = new LinearProgress;
    m_progress->setObjectName(QStringLiteral("warmup.progress"));
    column->addWidget(m_progress);

    m_bpmText = new TextLabel({}, &TypeScale::displaySmall, &ColorScheme::onSurface);
    m_bpmText->setObjectName(QStringLiteral("warmup.bpm"));
    m_bpmText->setWeight(800);
    auto* bpmCaption = new TextLabel(QStringLiteral("BPM"), &TypeScale::labelLarge, &ColorScheme::onSurfaceVariant);
    bpmCaption->setLetterSpacing(1.2);
    auto* tempo = new QHBoxLayout;
    tempo->setSpacing(8);
    tempo->addStretch(1);
    tempo->addWidget(m_bpmText, 0, Qt::AlignBaseline);
    tempo->addWidget(bpmCaption, 0, Qt::AlignBaseline);
    tempo->addStretch(1);
    column->addLayout(tempo);
    auto* tempoRow = new QHBoxLayout;
    auto* minus = new IconButton(QStringLiteral("remove"), QString());
    minus->setObjectName(QStringLiteral("warmup.bpm.minus"));
    connect(minus, &QAbstractButton::clicked, this, [this] { setBpm(m_bpm - 1); });
    m_slider = new Slider(kMinBpm, kMaxBpm);
    m_slider->setObjectName(QStringLiteral("warmup.bpm.slider"));
    // One division per BPM, so the stops of the slider fall on whole tempos.
    m_slider->setDivisions(kMaxBpm - kMinBpm);
    connect(m_slider, &Slider::changed, this, [this](double v) { setBpm(int(std::lround(v))); });
    auto* plus = new IconButton(QStringLiteral("add"), QString());
    plus->setObjectName(QStringLiteral("warmup.bpm.plus"));
    connect(plus, &QAbstractButton::clicked, this, [this] { setBpm(m_bpm + 1); });
    tempoRow->addWidget(minus);
    tempoRow->addWidget(m_slider, 1);
    tempoRow->addWidget(plus);
    column->addLayout(tempoRow);

    m_start = new Button(QString());
    m_start->setObjectName(QStringLiteral("warmup.start"));
    m_start->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_start, &QAbstractButton::clicked, this, [this] { togglePlay(); });
    column->addWidget(m_start);
    m_preview = new Button(QString(), ButtonKind::text);
    m_preview->setObjectName(QStringLiteral("warmup.preview"));
    connect(m_preview, &QAbstractButton::clicked, this, [this] { fireAndForget(previewPhrase()); });
    column->addWidget(m_preview, 0, Qt::AlignHCenter);

    auto* exercises = new QWidget;
    auto* exerciseFlow = new WrapLayout(8, exercises);
    for (const WarmupExercise& exercise : WarmupExercise::all()) {
        auto* chip = new Chip(fromUtf8(exercise.label));
        chip->setObjectName(QStringLiteral("warmup.exercise.") + QLatin1String(kExerciseNames[exercise.id]));
        // Copied so that the click handler holds a plain id rather than a reference to the loop
        // variable.
        const WarmupExercise::Id id = exercise.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { changeRoutine([this, id] { m_exercise = id; }); });
        exerciseFlow->addWidget(chip);
        m_exerciseChips[exercise.id] = chip;
    }
    column->addWidget(section(QStringLiteral("EXERCISE"), exercises));

    auto* ranges = new QWidget;
    auto* rangeFlow = new WrapLayout(8, ranges);
    m_myRangeChip = new Chip(QString());
    m_myRangeChip->setObjectName(QStringLiteral("warmup.range.my"));
    connect(m_myRangeChip, &QAbstractButton::clicked, this, [this] {
        // At most one of m_useMyRange and m_useCustom may be set. The range choices therefore
        // write both flags, and a preset is chosen by clearing the two.
        changeRoutine([this] {
            m_useMyRange = true;
            m_useCustom = false;
        });
    });
    rangeFlow->addWidget(m_myRangeChip);
    for (const VoiceRange& preset : VoiceRange::all()) {
        auto* chip = new Chip(fromUtf8(preset.label) + QStringLiteral(" · ") + fromUtf8(preset.voices));
        chip->setObjectName(QStringLiteral("warmup.range.") + QLatin1String(kPresetNames[preset.id]));
        const VoiceRange::Id id = preset.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] {
            changeRoutine([this, id] {
                m_useMyRange = false;
                m_useCustom = false;
                m_preset = id;
            });
        });
        rangeFlow->addWidget(chip);
        m_presetChips[preset.id] = chip;
    }
    m_customChip = new Chip(QString());
    m_customChip->setObjectName(QStringLiteral("warmup.range.custom"));
    connect(m_customChip, &QAbstractButton::clicked, this, [this] { fireAndForget(pickCustomRange()); });
    rangeFlow->addWidget(m_customChip);
    column->addWidget(section(QStringLiteral("VOICE RANGE"), ranges));
    column->addStretch(1);

    auto* scroll = new QScrollArea(m_views);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The scroll area shows its widget at once, polishing and laying out all of it even while the
    // page waits to show: it takes the body empty.
    auto* body = new PageBody(nullptr, 680, scroll->viewport());
    scroll->setWidget(body);
    body->setChild(content);
    m_views->addWidget(scroll);
    scaffold->setBody(m_views);

    m_myRange = myRangeFrom(m_preferences);
    // A measured range, where there is one, is the choice the page opens with.
    m_useMyRange = m_myRange.has_value();
    // Both values are needed, and the lower must be strictly below the upper; otherwise the pair
    // is ignored and the chip offers an empty custom choice. The bounds are tested before the
    // values are cast to int.
    const auto low = m_preferences.getInt(kCustomLowKey);
    const auto high = m_preferences.getInt(kCustomHighKey);
    // A hand-edited pair far outside the keyboard would build a routine of as many roots.
    if (low && high && *low < *high && *low >= 0 && *high <= 127)
        m_customRange = RootSpan{int(*low), int(*high)};

    refresh();
    fireAndForget(initEngine());
}

// Cancels the timer because its callback uses this page, and lets the screen sleep if a routine
// was running. The engine moves into a coroutine of its own, since dispose has to be waited for
// and a destructor cannot wait.
VoiceWarmupScreen::~VoiceWarmupScreen()
{
    ++m_startToken;
    m_beatTimer.cancel();
    holdWake(false);
    if (m_engine)
        fireAndForget(disposeLater(std::move(m_engine)));
}

// Loads the engine and then switches from the spinner to the controls. On failure m_ready stays
// false, so the loading view remains and start and previewPhrase return at once.
QCoro::Task<> VoiceWarmupScreen::initEngine()
{
    QPointer<VoiceWarmupScreen> self = this;
    try {
        co_await m_engine->init();
    } catch (const std::exception& e) {
        if (self)
            logLine(QStringLiteral("[voice] init failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;
    m_ready = true;
    refresh();
}

// Gives the lowest and highest root to play from. A measured or custom range holds sung notes, so
// rootsForSungRange turns it into roots for the exercise; a preset already holds roots and is
// returned unchanged. A flag whose range is absent falls through to the next choice.
RootSpan VoiceWarmupScreen::resolvedRange() const
{
    const WarmupExercise& ex = exercise();
    if (m_useMyRange && m_myRange)
        return rootsForSungRange(ex, m_myRange->low, m_myRange->high);
    if (m_useCustom && m_customRange)
        return rootsForSungRange(ex, m_customRange->low, m_customRange->high);
    const VoiceRange& preset = VoiceRange::of(m_preset);
    return {preset.lowRoot, preset.highRoot};
}

std::optional<WarmupStep> VoiceWarmupScreen::currentStep() const
{
    // m_stepIndex counts the beats already played, so the step now sounding is one before it. At 0
    // no beat has been played and there is no current step.
    if (m_playing && m_stepIndex > 0 && m_stepIndex <= int(m_routine.size()))
        return m_routine[std::size_t(m_stepIndex - 1)];
    return std::nullopt;
}

void VoiceWarmupScreen::togglePlay()
{
    if (m_playing)
        stop();
    else
        fireAndForget(start());
}

// Works from a routine built before the wait and stores it in m_routine only once its notes are
// loaded and the token still matches. A failed preload is logged and the routine starts all the
// same.
QCoro::Task<> VoiceWarmupScreen::start()
{
    if (!m_ready || m_preparing)
        co_return;
    const WarmupExercise& ex = exercise();
    const RootSpan roots = resolvedRange();
    std::vector<WarmupStep> routine = buildRoutine(ex, roots.low, roots.high);
    // Gathers the sung notes and the chord notes in a set, so a pitch is requested once however
    // often it recurs: a sung 60 over the triad 60, 64, 67 gives three notes, not four.
    std::set<int> notes;
    for (const WarmupStep& step : routine) {
        if (step.kind() == StepKind::sing && step.note())
            notes.insert(*step.note());
        if (step.chordRoot())
            for (const int n : ex.triad(*step.chordRoot()))
                notes.insert(n);
    }
    // Taken before the wait. stop raises the counter, so a change made during loading leaves this
    // copy behind and the check below gives up.
    const int token = ++m_startToken;
    m_preparing = true;
    refresh();
    QPointer<VoiceWarmupScreen> self = this;
    try {
        QCoro::Task<> loading = m_engine->preloadNotes(std::move(notes));
        co_await std::move(loading);
    } catch (const std::exception& e) {
        if (self)
            logLine(QStringLiteral("[voice] preload failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Cleared before the token check, so the button leaves its "Preparing…" state whether or not
    // the routine goes on to play.
    m_preparing = false;
    // What the routine is made of changed while its notes loaded: that change wins.
    if (token != m_startToken) {
        refresh();
        co_return;
    }
    m_routine = std::move(routine);
    m_stepIndex = 0;
    // Must be set before onBeat and startMetronome, as both paths return early when nothing is
    // playing.
    m_playing = true;
    holdWake(true);
    refresh();
    // The first beat sounds at once, without waiting for the timer. An empty routine ends right
    // here, and the metronome then schedules nothing.
    onBeat();
    startMetronome();
}

// Milliseconds since the metronome last started, with fractions kept: 1,500,250 microseconds give
// 1500.25. The monotonic clock is unaffected by changes to the system time.
double VoiceWarmupScreen::stopwatchMs() const
{
    return double(Clock::instance().monotonicMicroseconds() - m_stopwatchStartUs) / 1000.0;
}

// Starts a new beat grid with its zero at this moment. Used at the start of a routine and again on
// a tempo change, since the old grid positions were spaced for the old tempo.
void VoiceWarmupScreen::startMetronome()
{
    m_beatTimer.cancel();
    m_stopwatchStartUs = Clock::instance().monotonicMicroseconds();
    m_nextBeatAt = 0;
    scheduleNextBeat();
}

void VoiceWarmupScreen::scheduleNextBeat()
{
    if (!m_playing)
        return;
    // Works from the previous grid position and the elapsed time, not from when the timer happened
    // to fire. The interval stays fractional: at 90 BPM it is 666.67 ms.
    const NextBeat next = nextBeat(m_nextBeatAt, 60000.0 / m_bpm, stopwatchMs());
    m_nextBeatAt = next.at;
    // The clock's timers count whole milliseconds; the grid keeps the rounding from adding up.
    const qint64 ms = std::max<qint64>(1, (next.delayUs + 500) / 1000);
    m_beatTimer.start(ms, [this] {
        // Books the next beat before playing this one, so the time spent in onBeat does not enter
        // the calculation. If onBeat ends the routine, stop cancels the timer just booked.
        scheduleNextBeat();
        onBeat();
    });
}

// Plays one step and moves on. The end is noticed on the beat after the last step, so that step
// keeps its full length: with 20 steps, the twenty-first call stops the routine and reports it
// complete.
void VoiceWarmupScreen::onBeat()
{
    if (!m_playing)
        return;
    if (m_stepIndex >= int(m_routine.size())) {
        stop(true);
        return;
    }
    if (m_clickOn)
        m_engine->click();
    const WarmupStep& step = m_routine[std::size_t(m_stepIndex)];
    // Advanced before refreshStage, because currentStep looks one behind the index.
    ++m_stepIndex;
    const bool sing = step.kind() == StepKind::sing;
    // Steps without a chord root start no chord here. One played under a sung note gets 0.5, one
    // on a rest 0.4.
    if (step.chordRoot())
        m_engine->playChord(triadOf(exercise(), *step.chordRoot()), sing ? 0.5 : 0.4);
    // The other branch also silences the previous guide note, so it does not ring on into a rest
    // or after the guide is switched off.
    if (sing && step.note() && m_guideOn)
        m_engine->playNote(*step.note());
    else
        m_engine->stopNote();
    refreshStage();
}

// Ends a running routine and also a start that is still loading, through the raised token.
// m_preparing is left for start to clear when its wait ends. The message appears only when the
// routine ran to its end and the page is still shown.
void VoiceWarmupScreen::stop(bool completed)
{
    ++m_startToken;
    holdWake(false);
    m_beatTimer.cancel();
    m_engine->stopAll();
    m_playing = false;
    m_stepIndex = 0;
    refresh();
    if (completed && isStillShown(QPointer<QWidget>(this)))
        if (SnackBarHost* bars = SnackBarHost::of(this)) {
            bars->hideCurrent();
            bars->show(QStringLiteral("Warm-up complete — nice work! 🎉"));
        }
}

// Stops before the change is applied, because onBeat takes its chords from the current exercise
// while m_routine was built from the earlier one; changing it in mid-routine would mix the two. A
// start that is still loading is abandoned as well.
void VoiceWarmupScreen::changeRoutine(const std::function<void()>& change)
{
    if (m_playing || m_preparing)
        stop();
    change();
    refresh();
}

// Clamps first, so stepping past either limit leaves the tempo at that limit. During a routine the
// metronome restarts, and the step now sounding is followed by the next at the new tempo.
void VoiceWarmupScreen::setBpm(int bpm)
{
    m_bpm = std::clamp(bpm, kMinBpm, kMaxBpm);
    refresh();
    if (m_playing)
        startMetronome();
}

// Plays the phrase once, from a root in the middle of the range, with one chord under its first
// note. It keeps out of the way of a routine: it does not begin while one is playing or loading,
// and the loop breaks off if one starts.
QCoro::Task<> VoiceWarmupScreen::previewPhrase()
{
    if (!m_ready || m_playing || m_preparing || m_previewing)
        co_return;
    const WarmupExercise& ex = exercise();
    const RootSpan roots = resolvedRange();
    // Whole-number division rounds down: roots 48 and 67 give 57, and offsets 0, 4 and 7 would
    // then be played as 57, 61 and 64.
    const int root = (roots.low + roots.high) / 2;
    std::vector<int> phrase;
    for (const int offset : ex.intervals)
        phrase.push_back(root + offset);
    const std::vector<int> triad = triadOf(ex, root);
    std::set<int> notes(phrase.begin(), phrase.end());
    notes.insert(triad.begin(), triad.end());
    // Set before the first wait, so a second click returns early and refresh disables the button.
    m_previewing = true;
    refresh();
    QPointer<VoiceWarmupScreen> self = this;
    try {
        QCoro::Task<> loading = m_engine->preloadNotes(std::move(notes));
        co_await std::move(loading);
        // Whole milliseconds, 666 at 90 BPM. The waits simply follow one another without the beat
        // grid, which is enough for a short phrase.
        const qint64 beat = 60000 / m_bpm;
        bool first = true;
        for (const int note : phrase) {
            // Checked before each note, as the page may have closed or a routine begun during the
            // last wait.
            if (!self || m_playing)
                break;
            if (first)
                m_engine->playChord(triad, 0.5);
            first = false;
            m_engine->playNote(note);
            QCoro::Task<> wait = waitOnClock(beat);
            co_await std::move(wait);
        }
        if (self)
            m_engine->stopAll();
    } catch (const std::exception& e) {
        if (self)
            logLine(QStringLiteral("[voice] preview failed: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a failure too, so the preview button always comes back while the page exists.
    if (!self)
        co_return;
    m_previewing = false;
    refresh();
}

// Offers the last custom range, or 48 to 67 if there is none. Closing the sheet without a choice
// changes nothing. The choice takes effect only after both values are written.
QCoro::Task<> VoiceWarmupScreen::pickCustomRange()
{
    const RootSpan start = m_customRange.value_or(RootSpan{48, 67});
    QPointer<VoiceWarmupScreen> self = this;
    QCoro::Task<std::optional<RootSpan>> sheet = pickCustomRangeSheet(this, start);
    const std::optional<RootSpan> picked = co_await std::move(sheet);
    if (!picked || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    QCoro::Task<> writeLow = m_preferences.setInt(kCustomLowKey, picked->low);
    co_await std::move(writeLow);
    // Asks only whether the page exists, not whether it is shown, so a page that is merely covered
    // still writes the upper value and the stored pair stays matched.
    if (!self)
        co_return;
    QCoro::Task<> writeHigh = m_preferences.setInt(kCustomHighKey, picked->high);
    co_await std::move(writeHigh);
    if (!isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    changeRoutine([this, range = *picked] {
        m_customRange = range;
        m_useCustom = true;
        m_useMyRange = false;
    });
}

// Returns early when nothing changes, so each hold is matched by one release although stop calls
// this even when no routine was running.
void VoiceWarmupScreen::holdWake(bool hold)
{
    if (hold == m_holdsWake)
        return;
    m_holdsWake = hold;
    if (hold)
        ScreenWake::hold(kWakeReason);
    else
        ScreenWake::release(kWakeReason);
}

// Kept apart from refresh so that a beat updates only the stage and the bar. After 5 of 20 steps
// the bar stands at 0.25; the check for an empty routine also avoids dividing by zero.
void VoiceWarmupScreen::refreshStage()
{
    m_stage->show(m_playing, currentStep(), exercise());
    const bool showProgress = m_playing && !m_routine.empty();
    m_progress->setVisible(showProgress);
    if (showProgress)
        m_progress->setValue(double(m_stepIndex) / double(m_routine.size()));
}

// Redraws the controls from the members and changes none of the page's state, so it can follow any
// change. It relies on the chips and buttons built in the constructor.
void VoiceWarmupScreen::refresh()
{
    m_views->setCurrentIndex(m_ready ? 1 : 0);
    m_guide->setVisible(m_ready);
    m_click->setVisible(m_ready);
    const QColor white(Qt::white);
    m_guide->setColour(m_guideOn ? white : withOpacity(white, 0.45));
    m_guide->setToolTip(plainToolTip(m_guideOn ? QStringLiteral("Guide melody is ON — each note is played for you")
                                               : QStringLiteral("Guide melody — turn on to hear each note played")));
    m_click->setColour(m_clickOn ? white : withOpacity(white, 0.45));
    m_click->setToolTip(plainToolTip(m_clickOn ? QStringLiteral("Metronome is ON — click on every beat")
                                               : QStringLiteral("Metronome — turn on for a click on every beat")));

    refreshStage();
    m_bpmText->setText(QString::number(m_bpm));
    // While the user drags, the slider keeps its own position; setting it here would pull the
    // handle to the rounded tempo.
    if (!m_slider->isDragging())
        m_slider->setValue(m_bpm);

    if (m_preparing) {
        m_start->setLabel(QStringLiteral("Preparing…"));
        m_start->setIconName({});
    } else if (m_playing) {
        m_start->setLabel(QStringLiteral("Stop"));
        m_start->setIconName(QStringLiteral("stop"));
    } else {
        m_start->setLabel(QStringLiteral("Start warm-up"));
        m_start->setIconName(QStringLiteral("play_arrow"));
    }
    m_start->setEnabled(!m_preparing);
    m_preview->setVisible(!m_playing);
    m_preview->setLabel(m_previewing ? QStringLiteral("Playing…") : QStringLiteral("Hear the phrase first"));
    m_preview->setIconName(m_previewing ? QStringLiteral("equalizer") : QStringLiteral("hearing"));
    m_preview->setEnabled(!m_previewing && !m_preparing);

    for (const WarmupExercise& ex : WarmupExercise::all())
        m_exerciseChips[ex.id]->setSelected(ex.id == m_exercise);
    // The chip is hidden until a range has been measured, and its label needs both ends of that
    // range.
    m_myRangeChip->setVisible(m_myRange.has_value());
    if (m_myRange)
        m_myRangeChip->setLabel(
            QStringLiteral("My range · ") + noteName(m_myRange->low) + QStringLiteral("–") + noteName(m_myRange->high));
    m_myRangeChip->setSelected(m_useMyRange);
    m_myRangeChip->setIconName(m_useMyRange ? QString() : QStringLiteral("person"));
    // A preset is marked only when neither other source is in use, which matches the order in
    // resolvedRange.
    for (const VoiceRange& preset : VoiceRange::all())
        m_presetChips[preset.id]->setSelected(!m_useMyRange && !m_useCustom && preset.id == m_preset);
    m_customChip->setLabel(m_customRange ? QStringLiteral("Custom · ") + noteName(m_customRange->low)
                                               + QStringLiteral("–") + noteName(m_customRange->high)
                                         : QStringLiteral("Custom…"));
    m_customChip->setSelected(m_useCustom);
    // The selected chip drops its own icon, as the measured range's chip does above.
    m_customChip->setIconName(m_useCustom ? QString() : QStringLiteral("tune"));
}
