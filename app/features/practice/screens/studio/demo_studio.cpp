/*
 * Shows one demo as a column that is torn down and rebuilt from DemoStudioState whenever that
 * state, the performances or the theme change. User gestures go from the widgets to helper objects
 * constructed over the same state, and changes come back through scheduleRebuild, which merges
 * bursts into one rebuild. Only the timeline survives a rebuild; the other sections are replaced.
 * After each rebuild, afterFrame checks for layers without audio and publishes the recording
 * status to the transport. Mixer changes skip this path and refresh just the header and the speed
 * chip. The coroutines check that the studio still exists after each suspension before touching
 * it.
 */
#include "features/practice/screens/studio/demo_studio.h"

#include "core/async.h"
#include "kit/furniture/icon_button.h"
#include "core/preferences.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/chip.h"
#include "kit/ui/focus_handover.h"
#include "kit/ui/slider.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/armed_bar.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/engine/take_aligner.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/practice/screens/studio/studio_header.h"
#include "features/practice/screens/studio/studio_sync.h"
#include "features/practice/screens/studio/sync_calibration.h"
#include "features/practice/screens/studio/studio_transport.h"
#include "features/practice/screens/studio/track_timeline.h"
#include "services/audio_recorder_service.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Sorts a width into three bands, where a width equal to a limit belongs to the wider band.
// rebuild stores the band it built for, and resizeEvent compares against it.
int widthClassOf(int width)
{
    return width < DemoStudio::kCompactWidth ? 0 : width < DemoStudio::kWideEnhanceWidth ? 1 : 2;
}

QColor bannerColour()
{
    return uiTheme().brightness == Brightness::dark ? QColor(0xFF, 0xD5, 0x4F) : QColor(0xB2, 0x6A, 0x00);
}

} // namespace

// The state is created before the helpers, since each is constructed from *m_state. The signals
// are connected before the first rebuild, which shows the defaults, and initState then loads the
// route and preferences and asks for another rebuild.
DemoStudio::DemoStudio(PracticeScope& scope, ProjectPtr project, StudioTransport& transport, StudioPlatform platform,
    QWidget* parent)
    : QWidget(parent)
    , m_state(new DemoStudioState(scope, std::move(project), transport, std::move(platform), this))
    , m_playback(*m_state)
    , m_layerList(*m_state)
    , m_adjustments(*m_state)
    , m_operations(*m_state)
    , m_arming(*m_state)
    , m_pass(*m_state)
    , m_export(*m_state)
    , m_effects(*m_state)
    , m_generators(*m_state)
{
    setObjectName(QStringLiteral("studio-") + m_state->project()->id);
    m_state->setView(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    // Stops the layout from forcing its own minimum size on the studio, which together with the
    // zero width in minimumSizeHint lets the studio become narrower than its contents ask for.
    m_column->setSizeConstraint(QLayout::SetNoConstraint);
    // Any kind other than "drums" adds a bass line, so a new kind of generated layer needs its own
    // branch here.
    m_arming.addGenerated = [this](QString kind) -> QCoro::Task<> {
        return kind == QLatin1String("drums") ? m_generators.addDrumLoop() : m_generators.addBassLine();
    };
    m_layerOperations.menu = [this](TrackPtr track, const QString& value) { layerMenu(std::move(track), value); };
    m_layerOperations.toggleEnhance = [this](TrackPtr track) { fireAndForget(m_effects.toggleEnhance(std::move(track))); };
    m_layerOperations.openEffects = [this](TrackPtr track) { fireAndForget(m_effects.openEffects(std::move(track))); };
    m_layerOperations.volume = [this](TrackPtr track, double v, bool final) {
        fireAndForget(m_adjustments.volumeChanged(std::move(track), v, final));
    };
    m_layerOperations.pan = [this](TrackPtr track, double v, bool final) {
        fireAndForget(m_adjustments.panChanged(std::move(track), v, final));
    };
    // The armed bar's Record button emits this signal on the state, and the recording pass starts
    // from here, so the bar needs no knowledge of m_pass.
    connect(m_state, &DemoStudioState::recordRequested, this, [this] { fireAndForget(m_pass.startRecording()); });
    connect(m_state, &DemoStudioState::stopRequested, this, [this] { fireAndForget(m_pass.stopRecording()); });
    connect(m_state, &DemoStudioState::changed, this, &DemoStudio::scheduleRebuild);
    connect(&scope.performances(), &PerformanceController::changed, this, &DemoStudio::scheduleRebuild);
    // Cards carry colours of the look they were built in.
    connect(&UiTheme::instance(), &UiTheme::changed, this, &DemoStudio::scheduleRebuild);
    // The mixer may be null. Its changes refresh two small parts in place, which avoids replacing
    // every card each time playback reports something.
    if (m_state->m_mixer)
        connect(m_state->m_mixer, &DemoMixer::changed, this, [this] {
            if (m_header)
                m_header->refreshTransport();
            refreshSpeedChip();
        });
    rebuild();
    fireAndForget(initState());
}

// The body runs before the members are destroyed, so the state is disposed while the helpers built
// on it still exist.
DemoStudio::~DemoStudio()
{
    m_state->dispose();
}

void DemoStudio::setProject(ProjectPtr project)
{
    m_state->setProject(std::move(project));
}

// Returns false while a take is recording or saving. In the recording case it also asks for the
// stop, but it does not wait for the save, so the caller has to ask again later. Once saving has
// begun, no second stop is requested.
bool DemoStudio::allowLeave()
{
    if (!m_state->m_recording && !m_state->m_saving)
        return true;
    if (m_state->m_recording && !m_state->m_saving) {
        m_state->showMessage(QStringLiteral("Finishing your take — it’s being saved."));
        m_state->requestStop();
    }
    return false;
}

QCoro::Task<> DemoStudio::initState()
{
    // The studio can be destroyed while the coroutine waits for the route. The guard is tested
    // first after the wait, because s refers to an object reached through this studio and must not
    // be used if the studio is gone.
    QPointer<DemoStudio> self(this);
    DemoStudioState& s = *m_state;
    if (s.platform().loadNativeEngine)
        s.m_nativeEngine = s.platform().loadNativeEngine();
    QCoro::Task<QString> asking = s.platform().currentRoute();
    const QString route = co_await std::move(asking);
    if (!self || !s.stillShown())
        co_return;
    const Preferences& prefs = s.scope().preferences();
    s.m_route = route;
    StudioSync(s).loadSyncPrefs(prefs);
    s.m_cleanBleed = prefs.getBool(QStringLiteral("demo.cleanBleed")).value_or(false);
    // A missing preference gives 0.7, and a stored value outside the range is pulled in: 1.4
    // becomes 1.0.
    s.m_clickVolume = std::clamp(prefs.getDouble(QStringLiteral("demo.clickVolume")).value_or(0.7), 0.0, 1.0);
    s.rebuild();
}

QSize DemoStudio::minimumSizeHint() const
{
    // Width zero lets a parent shrink the studio freely, and rebuild then picks a narrower
    // arrangement instead of the cards holding the window open.
    return {0, QWidget::minimumSizeHint().height()};
}

// Must run only while a layer is armed, since it dereferences m_armedName; rebuild tests armed()
// first. The bar gets a copy of the present values, so later changes reach it through a rebuild.
QWidget* DemoStudio::buildArmedBar()
{
    DemoStudioState& s = *m_state;
    ArmedBar::Inputs in;
    in.name = *s.m_armedName;
    in.reRecord = s.m_armedTarget != nullptr;
    in.hasBacking = m_arming.hasBacking();
    in.preparing = s.m_preparing;
    in.punchInMs = s.m_punchInMs;
    in.lengthMs = s.demoLength();
    in.previewing = s.m_previewing;
    in.countIn = s.m_countIn;
    in.clickTrack = s.m_clickTrack;
    in.bpm = s.tempo();
    in.clickVolume = s.m_clickVolume;
    // Without the aligner the optional stays empty, which makes the bar omit the bleed box
    // altogether.
    if (TakeAligner::isAvailable())
        in.cleanBleed = s.m_cleanBleed;
    ArmedBar::Actions actions;
    actions.onRecord = [this] { emit m_state->recordRequested(); };
    // While preparing, these callbacks stay empty, which the bar tolerates because it tests each
    // one before calling it.
    if (!s.m_preparing) {
        actions.onCancel = [this] { m_arming.cancelArm(); };
        actions.onPunchIn = [this](qint64 ms) { m_arming.setPunchIn(ms); };
        actions.onTogglePreview = [this] { fireAndForget(m_arming.togglePunchPreview()); };
        actions.onCountIn = [this](bool on) { m_arming.setCountIn(on); };
        actions.onClickTrack = [this](bool on) { m_arming.setClickTrack(on); };
        actions.onClickVolume = [this](double v) { m_arming.setClickVolume(v); };
        actions.onCleanBleed = [this](bool on) { m_arming.setCleanBleed(on); };
    }
    return new ArmedBar(in, std::move(actions), this);
}

// Maps a menu entry's value string to its operation. The strings must match those the layer menu
// sends, and an unknown one is silently ignored. Only one branch runs, so the track is moved at
// most once.
void DemoStudio::layerMenu(TrackPtr track, const QString& value)
{
    if (value == QLatin1String("timing"))
        fireAndForget(m_adjustments.adjustTiming(std::move(track)));
    else if (value == QLatin1String("pan"))
        fireAndForget(m_adjustments.panTrack(std::move(track)));
    else if (value == QLatin1String("trimfade"))
        fireAndForget(m_adjustments.trimFade(std::move(track)));
    else if (value == QLatin1String("enhance"))
        fireAndForget(m_effects.toggleEnhance(std::move(track)));
    else if (value == QLatin1String("effects"))
        fireAndForget(m_effects.openEffects(std::move(track)));
    else if (value == QLatin1String("editloop"))
        fireAndForget(m_generators.editLoopInLab(std::move(track)));
    else if (value == QLatin1String("attach"))
        fireAndForget(m_operations.attachAudioToTrack(std::move(track)));
    else if (value == QLatin1String("share"))
        fireAndForget(m_operations.shareTrackAudio(std::move(track)));
    else if (value == QLatin1String("rename"))
        fireAndForget(m_operations.rename(std::move(track)));
    else if (value == QLatin1String("delete"))
        fireAndForget(m_operations.deleteLayer(std::move(track)));
    else if (value == QLatin1String("takes"))
        fireAndForget(m_operations.showTakes(std::move(track)));
    else if (value == QLatin1String("duplicate"))
        fireAndForget(m_operations.duplicateLayer(std::move(track)));
    else if (value == QLatin1String("rerecord"))
        fireAndForget(m_operations.confirmReRecord(std::move(track)));
}

void DemoStudio::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizing within a band is left to the layouts; only crossing a limit changes what gets built
    // and needs new widgets.
    if (widthClassOf(event->size().width()) != m_widthClass)
        scheduleRebuild();
}

// Any number of calls before the timer fires lead to one rebuild. Deferring it also means a widget
// whose signal caused the change is not replaced while that signal is still being delivered.
void DemoStudio::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the drag test, so a rebuild skipped because of a drag does not block the
        // next request.
        m_rebuildQueued = false;
        // A card slider being dragged shows its own value; its release stores and brings a rebuild.
        const QList<Slider*> sliders = findChildren<Slider*>();
        if (std::any_of(sliders.begin(), sliders.end(), [](const Slider* s) { return s->isDragging(); }))
            return;
        rebuild();
    });
}

// Replaces the sections in order: header, speed slot, timeline, banner and layer rows or the
// intro, armed bar or add row, export button. m_body lists the replaceable widgets, and the
// timeline stays out of it.
void DemoStudio::rebuild()
{
    DemoStudioState& s = *m_state;
    const int w = width() > 0 ? width() : 1280;
    m_widthClass = widthClassOf(w);
    // A rebuild after a dialog closes must not scroll the studio under the pointer.
    FocusHandover handover(this, m_body);
    // The old widgets are hidden at once because deleteLater keeps them alive as children until
    // the event loop runs, and they would otherwise still show beneath the new ones.
    for (QWidget* old : std::as_const(m_body)) {
        m_column->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_body.clear();
    // Taken out of the column but not deleted, so that it can go back below the new header and
    // speed slot; otherwise it would stay above them.
    if (m_timeline)
        m_column->removeWidget(m_timeline);
    // Both pointed at widgets now waiting for deletion. Clearing them keeps the mixer's signal
    // from using the old header and makes refreshSpeedChip create a chip in the new slot.
    m_header = nullptr;
    m_speed = nullptr;
    auto add = [this](QWidget* widget) {
        m_column->addWidget(widget);
        m_body << widget;
    };

    StudioHeader::Actions actions{
        .editBpm = [this] { fireAndForget(m_playback.editBpm()); },
        .exportDemo = [this] { fireAndForget(m_export.exportDemo()); },
        .rewind = [this] { m_playback.rewindToStart(); },
        .togglePlay = [this] { fireAndForget(m_playback.togglePlayAll()); },
        .enhanceAll = [this] { fireAndForget(m_playback.enhanceAll()); },
        .calibrateSync = [this] { fireAndForget(SyncCalibration::calibrateSync(*m_state)); },
    };
    m_header = new StudioHeader(s, std::move(actions), w, this);
    add(m_header);

    m_speedSlot = new QWidget(this);
    m_speedSlot->setObjectName(QStringLiteral("studio.speedSlot"));
    auto* speedRow = new QHBoxLayout(m_speedSlot);
    speedRow->setContentsMargins(0, 0, 0, 0);
    speedRow->addStretch(1);
    // Filled before it joins the column, which would otherwise lay it out once at no height.
    refreshSpeedChip();
    add(m_speedSlot);

    const bool hasLayers = s.hasLayers();
    // The timeline is created when there are first layers to show. When the last layer goes it is
    // hidden, not deleted, and the same object returns with the next layer.
    if (hasLayers) {
        if (!m_timeline)
            m_timeline = new TrackTimeline(s, [this](qint64 ms) { m_playback.onTimelineSeek(ms); }, this);
        m_column->addWidget(m_timeline);
        m_timeline->show();
        m_timeline->setInputs();
    } else if (m_timeline) {
        m_timeline->hide();
    }
    // Recording the very first layer means there are no stored layers yet, so the recording flag
    // is tested too; otherwise the intro would remain during that take.
    if (hasLayers || s.m_recording) {
        if (!s.m_missingAudio.isEmpty())
            add(buildMissingBanner(int(s.m_missingAudio.size())));
        const int windowWidth = window() ? window()->width() : w;
        for (QWidget* row : m_layerList.build(windowWidth, w, m_layerOperations, this))
            add(row);
    } else {
        add(buildIntro());
    }
    add(s.armed() ? buildArmedBar() : buildAddLayerRow());
    if (hasLayers) {
        auto* exportDemo = new Button(QStringLiteral("Export / share this demo"), ButtonKind::tonal, this);
        exportDemo->setObjectName(QStringLiteral("studio.exportDemo"));
        exportDemo->setIconName(QStringLiteral("ios_share"));
        exportDemo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(exportDemo, &Button::clicked, this, [this] { fireAndForget(m_export.exportDemo()); });
        add(exportDemo);
    }
    // Must come after the last add, so that the handover can choose among the complete set of new
    // widgets.
    handover.land(m_body);
    // Runs on a later pass of the event loop, so the transport's listeners and the audio check do
    // not act in the middle of a rebuild.
    QTimer::singleShot(0, this, &DemoStudio::afterFrame);
}

void DemoStudio::afterFrame()
{
    fireAndForget(refreshMissingAudio());
    publishTransport();
}

// Called both by rebuild, when the slot is still empty, and by the mixer, when a chip may already
// exist. It therefore creates the chip only if needed and then updates it in place.
void DemoStudio::refreshSpeedChip()
{
    if (!m_speedSlot)
        return;
    DemoMixer* mixer = m_state->m_mixer;
    const bool playing = mixer && mixer->playing();
    // A demo that can play keeps the chip's row while nothing plays, so Play does not push the
    // timeline down under the pointer.
    const bool kept = playing || m_state->hasLayers();
    m_speedSlot->setVisible(kept);
    if (!kept)
        return;
    const double rate = playing ? mixer->rate() : 1.0;
    // Exact comparison works because 1.0 and 0.75 have exact binary forms. Every other rate reads
    // as half speed, so a new rate needs its own label here.
    const QString label = rate == 1.0 ? QStringLiteral("Speed")
        : rate == 0.75               ? QStringLiteral("¾ speed")
                                     : QStringLiteral("½ speed");
    if (!m_speed) {
        m_speed = new Chip(label, m_speedSlot);
        m_speed->setObjectName(QStringLiteral("studio.speed"));
        m_speed->setIconName(QStringLiteral("slow_motion_video"));
        QSizePolicy policy = m_speed->sizePolicy();
        // The chip keeps its space while hidden; without this the slot would stay visible but lose
        // the chip's height.
        policy.setRetainSizeWhenHidden(true);
        m_speed->setSizePolicy(policy);
        connect(m_speed, &Chip::clicked, this, [this] {
            if (m_state->m_mixer)
                fireAndForget(m_state->m_mixer->cycleRate());
        });
        // Index 0 puts the chip before the stretch that rebuild added, so it sits at the left.
        static_cast<QHBoxLayout*>(m_speedSlot->layout())->insertWidget(0, m_speed);
    }
    m_speed->setLabel(label);
    m_speed->setSelected(rate != 1.0);
    m_speed->setVisible(playing);
}

// Looks up which layers lack audio, but only when the layer signature differs from the last one
// checked. As each rebuild leads back here through afterFrame, that test is what ends the cycle of
// check and rebuild.
QCoro::Task<> DemoStudio::refreshMissingAudio()
{
    QPointer<DemoStudio> self(this);
    DemoStudioState& s = *m_state;
    if (!s.stillShown())
        co_return;
    const QString signature = layerSignature(s.layers());
    if (signature == s.m_missingAudioKey)
        co_return;
    // Stored before the wait, so a second call for the same layers returns at once instead of
    // starting another lookup.
    s.m_missingAudioKey = signature;
    QCoro::Task<QSet<QString>> checking = s.missingIds();
    QSet<QString> missing = co_await std::move(checking);
    // If the layers changed during the lookup, a newer call has replaced the key, and this
    // outdated result is dropped so it cannot overwrite the newer one.
    if (!self || !s.stillShown() || s.m_missingAudioKey != signature)
        co_return;
    s.m_missingAudio = std::move(missing);
    s.rebuild();
}

// Sets the shared transport to what is rolling now, or to nothing when no recording runs, so that
// a finished take does not linger there.
void DemoStudio::publishTransport()
{
    DemoStudioState& s = *m_state;
    if (!s.stillShown())
        return;
    if (!s.m_recording) {
        s.transport().setValue(std::nullopt);
        return;
    }
    StudioRolling rolling;
    rolling.name = s.m_rollingName;
    rolling.elapsed = s.m_elapsed;
    // A borrowed pointer: m_recorder keeps ownership, so the receiver must not delete it or hold
    // it beyond the recorder's life.
    rolling.levels = s.m_recorder.get();
    rolling.reRecording = s.m_rollingTarget != nullptr;
    rolling.saving = s.m_saving;
    // Left empty while saving, so nothing can ask for a second stop; whoever shows the transport
    // must test it before calling. It holds a QPointer because the transport belongs to the caller
    // and may outlast the state.
    if (!s.m_saving)
        rolling.onStop = [state = QPointer<DemoStudioState>(&s)] {
            if (state)
                state->requestStop();
        };
    s.transport().setValue(std::move(rolling));
}

// Expects n of at least 1, which rebuild ensures by testing for an empty set. The wording follows
// the count: 1 gives "1 layer was" and "hear it", 3 gives "3 layers were" and "hear them".
QWidget* DemoStudio::buildMissingBanner(int n)
{
    auto* banner = new Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(16), this);
    banner->setObjectName(QStringLiteral("studio.missingBanner"));
    QColor tint = bannerColour();
    // Only the background is made translucent; the icon below calls bannerColour again and gets
    // the full-strength colour.
    tint.setAlphaF(0.14);
    banner->setColour(tint);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto* icon = new IconLabel(QStringLiteral("cloud_off"), 22, bannerColour(), banner);
    row->addWidget(icon, 0, Qt::AlignTop);
    const QString text = QString::number(n) + QStringLiteral(" layer")
        + (n == 1 ? QStringLiteral(" was") : QStringLiteral("s were"))
        + QStringLiteral(" recorded on your other device — sync carries your writing, not audio. To hear ")
        + (n == 1 ? QStringLiteral("it") : QStringLiteral("them"))
        + QStringLiteral(" here: on the other device open this demo and use the layer’s ⋮ → Share audio, move the "
                         "file over, then here ⋮ → Attach audio file.");
    auto* label = new TextLabel(text, &TypeScale::bodySmall, &ColorScheme::onSurface, banner);
    label->setObjectName(QStringLiteral("studio.missingBanner.text"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return banner;
}

QWidget* DemoStudio::buildIntro()
{
    auto* card = new Card(this);
    card->setObjectName(QStringLiteral("studio.intro"));
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(18, 16, 18, 16);
    auto* label = new TextLabel(QStringLiteral("Lay down the first layer — guitar, a voice, anything. Then record the next "
                                               "layer on top while this one plays, and build your demo layer by layer."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, card);
    label->setObjectName(QStringLiteral("studio.intro.text"));
    label->setWordWrap(true);
    box->addWidget(label);
    return card;
}

// Takes the place of the armed bar while nothing is armed. Both ways of adding a layer start
// coroutines, so the click handlers return without waiting for the recording setup or the import
// to finish.
QWidget* DemoStudio::buildAddLayerRow()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("studio.addRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* add = new Button(m_state->hasLayers() ? QStringLiteral("Add next layer") : QStringLiteral("Add the first layer"),
        ButtonKind::filled, row);
    add->setObjectName(QStringLiteral("studio.addLayer"));
    add->setIconName(QStringLiteral("add"));
    add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(add, &Button::clicked, this, [this] { fireAndForget(m_arming.armNewTrack()); });
    line->addWidget(add, 1);
    auto* import = new IconButton(QStringLiteral("upload_file"), QStringLiteral("Import a WAV file as a layer (backing track…)"), row);
    import->setObjectName(QStringLiteral("studio.import"));
    connect(import, &IconButton::clicked, this, [this] { fireAndForget(m_operations.importTrack()); });
    line->addWidget(import);
    return row;
}
