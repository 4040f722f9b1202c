/*
 * Measures the lowest and highest note a singer can hold and stores them for the warm-ups. The
 * pitch source delivers frames at its own pace; the newest is kept in m_latestFrame, and a
 * repeating timer hands it to the tracker, which decides the phase and the locked notes. refresh
 * then picks the view for that phase and fills it from the tracker. Saving ends the capture, so
 * measuring again has to start it anew. The coroutines can outlive the page and check a QPointer
 * after a wait before touching members.
 */
#include "features/voice/screens/vocal_range_screen.h"

#include "core/async.h"
#include "core/screen_wake.h"
#include "core/tone/tone_synthesis.h"
#include "features/voice/my_range.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/linear_progress.h"
#include "kit/ui/text_label.h"
#include "services/audio_recorder_service.h"

#include <QDebug>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Hold and release must pass the same reason, so both take it from here.
const QString kWakeReason = QStringLiteral("range");
const QString kHint = QStringLiteral("Hold the note steady to lock it in");

QString noteName(int midi) { return QString::fromStdString(midiName(midi)); }

// The tuner is disposed after the page is gone, so the coroutine owns it until then.
QCoro::Task<> disposeLater(std::unique_ptr<PitchSource> source)
{
    co_await source->dispose();
}

TextLabel* centredText(const QString& text, TextRole role, ColourRole colour = &ColorScheme::onSurface)
{
    auto* label = new TextLabel(text, role, colour);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// Adds only the stretch above the content; the caller adds the closing one after its last widget,
// and the two together centre the content vertically.
QVBoxLayout* centredColumn(QWidget* view)
{
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addStretch(1);
    return column;
}

} // namespace

VocalRangeScreen::VocalRangeScreen(
    const ToolLookup& tools, Preferences& preferences, const PitchSourceFactory& sources, QWidget* parent)
    : QWidget(parent)
    , m_tools(tools)
    , m_preferences(preferences)
    , m_source(sources())
{
    setObjectName(QStringLiteral("vocalRangeScreen"));
    m_views = new QStackedWidget;

    m_denied = new QWidget;
    auto* denied = centredColumn(m_denied);
    denied->addWidget(new IconLabel(QStringLiteral("mic_off"), 72, &ColorScheme::onSurfaceVariant), 0, Qt::AlignHCenter);
    auto* deniedText = centredText(
        QStringLiteral("Microphone access is needed to hear your voice."), &TypeScale::bodyLarge);
    deniedText->setObjectName(QStringLiteral("vocalRange.denied"));
    denied->addWidget(deniedText);
    denied->addStretch(1);

    m_intro = new QWidget;
    auto* intro = centredColumn(m_intro);
    intro->addWidget(new IconLabel(QStringLiteral("record_voice_over"), 72, &ColorScheme::primary), 0, Qt::AlignHCenter);
    auto* introTitle = centredText(QStringLiteral("Find your vocal range"), &TypeScale::headlineSmall);
    introTitle->setWeight(800);
    intro->addWidget(introTitle);
    intro->addWidget(centredText(QStringLiteral("Sing your LOWEST comfortable note and hold it steady, then your "
                                                "highest. No pushing — comfortable means you could sing a whole "
                                                "song there."),
        &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant));
    auto* start = new Button(QStringLiteral("Start — lowest note first"));
    start->setObjectName(QStringLiteral("vocalRange.start"));
    start->setIconName(QStringLiteral("mic"));
    // Only restarts the tracker: the microphone is opened by begin when the page is built, not by
    // this button.
    connect(start, &QAbstractButton::clicked, this, [this] {
        m_tracker.restart();
        refresh();
    });
    intro->addWidget(start, 0, Qt::AlignHCenter);
    intro->addStretch(1);

    m_listeningView = new QWidget;
    auto* listening = centredColumn(m_listeningView);
    m_title = centredText(QString(), &TypeScale::headlineSmall);
    m_title->setObjectName(QStringLiteral("vocalRange.title"));
    m_title->setWeight(800);
    listening->addWidget(m_title);
    m_lowestLocked = centredText(QString(), &TypeScale::titleMedium, &ColorScheme::onSurfaceVariant);
    m_lowestLocked->setObjectName(QStringLiteral("vocalRange.lowestLocked"));
    listening->addWidget(m_lowestLocked);
    m_live = centredText(QString(), &TypeScale::displayLarge);
    m_live->setObjectName(QStringLiteral("vocalRange.live"));
    m_live->setWeight(800);
    listening->addWidget(m_live);
    m_progress = new LinearProgress;
    m_progress->setObjectName(QStringLiteral("vocalRange.progress"));
    listening->addWidget(m_progress);
    m_hint = centredText(kHint, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    m_hint->setObjectName(QStringLiteral("vocalRange.hint"));
    listening->addWidget(m_hint);
    listening->addStretch(1);

    m_result = new QWidget;
    auto* result = centredColumn(m_result);
    m_range = centredText(QString(), &TypeScale::displayMedium, &ColorScheme::primary);
    m_range->setObjectName(QStringLiteral("vocalRange.range"));
    m_range->setWeight(800);
    result->addWidget(m_range);
    m_summary = centredText(QString(), &TypeScale::titleMedium, &ColorScheme::onSurfaceVariant);
    m_summary->setObjectName(QStringLiteral("vocalRange.summary"));
    result->addWidget(m_summary);
    m_save = new Button(QString());
    m_save->setObjectName(QStringLiteral("vocalRange.save"));
    m_save->setIconName(QStringLiteral("record_voice_over"));
    // The same button serves before and after saving; refresh changes just its label.
    connect(m_save, &QAbstractButton::clicked, this, [this] { fireAndForget(useForWarmups()); });
    result->addWidget(m_save, 0, Qt::AlignHCenter);
    auto* again = new Button(QStringLiteral("Measure again"), ButtonKind::text);
    again->setObjectName(QStringLiteral("vocalRange.again"));
    again->setIconName(QStringLiteral("refresh"));
    connect(again, &QAbstractButton::clicked, this, [this] { restart(); });
    result->addWidget(again, 0, Qt::AlignHCenter);
    result->addStretch(1);

    for (QWidget* view : {m_denied, m_intro, m_listeningView, m_result})
        m_views->addWidget(view);
    auto* body = new PageBody(m_views, 440);
    body->setContentsMargins(20, 20, 20, 20);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ToolScaffold(tools, QStringLiteral("vocalRange"), body, {}, nullptr, this));

    if (m_source) {
        // Keeps only the newest frame. If four arrive between two polls, the tracker sees the
        // fourth.
        connect(m_source.get(), &PitchSource::frames, this, [this](const TunerFrame& frame) { m_latestFrame = frame; });
        connect(m_source.get(), &PitchSource::framesError, this, &VocalRangeScreen::onFramesError);
    }
    // Fills the labels that were built empty before begin runs, since a coroutine started here
    // executes at once up to its first wait.
    refresh();
    fireAndForget(begin());
}

// Cancels the poll first, as its callback uses this page. The source is disconnected before it is
// handed over because it lives on until dispose has finished, and a late frame must not reach a
// page that is being destroyed.
VocalRangeScreen::~VocalRangeScreen()
{
    m_poll.cancel();
    if (m_holdsWake)
        ScreenWake::release(kWakeReason);
    if (m_source) {
        m_source->disconnect(this);
        fireAndForget(disposeLater(std::move(m_source)));
    }
}

// Asks for permission, then goes on to listen. A refusal becomes the tracker's denied phase, so
// refresh shows that view like any other. Without a source nothing is asked and the page stays as
// it was drawn.
QCoro::Task<> VocalRangeScreen::begin()
{
    if (!m_source)
        co_return;
    QPointer<VocalRangeScreen> self = this;
    const bool granted = co_await m_source->hasPermission();
    if (!self)
        co_return;
    if (!granted) {
        m_tracker.setPhase(VocalRangeTracker::Phase::denied);
        refresh();
        co_return;
    }
    co_await listen();
}

QCoro::Task<> VocalRangeScreen::listen()
{
    if (m_listening || !m_source)
        co_return;
    // Set before the wait, so a second call returns at once instead of starting the source twice.
    // stopListening can clear it while the source is still starting; the check after the wait then
    // ends here, before the screen is held awake or the timer runs.
    m_listening = true;
    QPointer<VocalRangeScreen> self = this;
    co_await m_source->start();
    if (!self || !m_listening)
        co_return;
    ScreenWake::hold(kWakeReason);
    m_holdsWake = true;
    // Drops what arrived while the source was starting, so the first poll reads only a frame that
    // comes after this point.
    m_latestFrame.reset();
    m_poll.start(kPollMs, [this] { poll(); });
}

void VocalRangeScreen::onFramesError(const QString& error)
{
    // Only a microphone that cannot open matters; other stream errors change nothing.
    if (error != QLatin1String(TunerService::kNoAudio) || m_noAudio)
        return;
    // Makes a repeated error return early: the message is logged once, and refresh swaps the usual
    // hint for the recorder's failure text.
    m_noAudio = true;
    qDebug().noquote() << QStringLiteral("[voice] no audio from the microphone");
    refresh();
}

void VocalRangeScreen::poll()
{
    // The timer fires once per start, so each poll books the next one, 40 ms on. Booking it before
    // the work means that a cancel made further down would still take effect.
    m_poll.start(kPollMs, [this] { poll(); });
    std::optional<VocalRangeTracker::Reading> reading;
    if (m_latestFrame)
        reading = VocalRangeTracker::Reading{m_latestFrame->pitch.frequency, m_latestFrame->pitch.clarity,
            m_latestFrame->peak};
    // A frame counts for one poll only. If none arrives before the next, the tracker gets an empty
    // reading instead of the same pitch again, which would otherwise look like a note held steady.
    m_latestFrame.reset();
    if (m_tracker.apply(reading))
        refresh();
}

// Stops polling and lets the screen sleep, but leaves the source alone; useForWarmups tears that
// down itself. m_holdsWake pairs each release with one hold, so a repeated call releases nothing
// more.
void VocalRangeScreen::stopListening()
{
    m_poll.cancel();
    m_listening = false;
    m_latestFrame.reset();
    if (m_holdsWake) {
        ScreenWake::release(kWakeReason);
        m_holdsWake = false;
    }
}

// Needs both notes and no save in progress, so a double click saves once. The range is stored
// first, then polling stops and the capture is torn down, and only then does the warm-up tool
// open; that order lets go of the microphone before the next page starts.
QCoro::Task<> VocalRangeScreen::useForWarmups()
{
    const auto low = m_tracker.lowest();
    const auto high = m_tracker.highest();
    if (m_saving || !low || !high)
        co_return;
    m_saving = true;
    QPointer<VocalRangeScreen> self = this;
    co_await saveMyRange(m_preferences, *low, *high);
    if (!self)
        co_return;
    // Cleared once the write is done, so the button works again when the user comes back to this
    // page; a later press stores the range again and opens the tool.
    m_saving = false;
    m_saved = true;
    refresh();
    stopListening();
    if (m_source)
        co_await m_source->teardown();
    if (!self)
        co_return;
    // If the lookup has no such tool, the page simply stays on its result, with the range saved.
    const QString warmup = QStringLiteral("warmup");
    if (!m_tools.toolById(warmup))
        co_return;
    co_await m_tools.openTool(this, warmup);
}

// Goes back to measuring and forgets the saved state, so the button offers to save again. If the
// result was never saved, the capture is still running and is left as it is.
void VocalRangeScreen::restart()
{
    m_tracker.restart();
    m_saved = false;
    // The save tore the capture down; measuring needs it again.
    if (!m_listening)
        fireAndForget(listen());
    refresh();
}

// Sets the view and its texts from the tracker and the page's flags alone, so it can be called
// after any change. Low and high share one view and differ in title and in the line that shows the
// locked lowest note.
void VocalRangeScreen::refresh()
{
    using Phase = VocalRangeTracker::Phase;
    const Phase phase = m_tracker.phase();
    switch (phase) {
    case Phase::denied:
        m_views->setCurrentWidget(m_denied);
        break;
    case Phase::intro:
        m_views->setCurrentWidget(m_intro);
        break;
    case Phase::low:
    case Phase::high: {
        m_views->setCurrentWidget(m_listeningView);
        m_title->setText(phase == Phase::low ? QStringLiteral("Sing your LOWEST note…")
                                             : QStringLiteral("Now your HIGHEST note…"));
        const auto lowest = m_tracker.lowest();
        m_lowestLocked->setVisible(phase == Phase::high && lowest);
        m_lowestLocked->setText(lowest ? QStringLiteral("Lowest locked: ") + noteName(*lowest) : QString());
        const auto live = m_tracker.liveNote();
        m_live->setText(live ? noteName(*live) : QStringLiteral("—"));
        m_live->setColourRole(live ? &ColorScheme::primary : &ColorScheme::onSurfaceVariant);
        // The cast keeps the division from truncating: with half of kLockPolls steady polls
        // counted, the bar stands at 0.5 rather than 0.
        m_progress->setValue(double(m_tracker.stableCount()) / VocalRangeTracker::kLockPolls);
        m_hint->setText(m_noAudio ? AudioRecorderService::openFailureMessage() : kHint);
        break;
    }
    case Phase::done: {
        m_views->setCurrentWidget(m_result);
        const int low = m_tracker.lowest().value_or(0);
        const int high = m_tracker.highest().value_or(0);
        // Counted in semitones, twelve to the octave. From 48 to 67 the span is 19, shown as 19 /
        // 12.0 = 1.6 octaves after rounding to one decimal.
        const int span = high - low;
        m_range->setText(noteName(low) + QStringLiteral(" – ") + noteName(high));
        m_summary->setText(QStringLiteral("≈ ") + voiceType(low, high) + QStringLiteral(" · ")
            + QString::number(span) + QStringLiteral(" semitones (") + QString::number(span / 12.0, 'f', 1)
            + QStringLiteral(" octaves)"));
        m_save->setLabel(m_saved ? QStringLiteral("Warm up with it") : QStringLiteral("Save it and warm up"));
        break;
    }
    }
}
