/*
 * Runs the tuner page: it restores the stored choices, asks for microphone access, starts the
 * audio engine and turns its readings into what the view shows. m_stage decides which widget fills
 * the main area; rebuildMain() swaps it and refreshView() feeds the tuner view while the stage is
 * active. User choices update the members first, then the widgets, then the engine configuration
 * and, for lasting ones, the preferences. The engine work is done in coroutines, which must check
 * that the page is still shown after a wait before they touch its members.
 */
#include "features/tuner/screens/tuner_screen.h"

#include "core/app_info.h"
#include "core/async.h"
#include "core/audio_session.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "features/setlist/stage/frame_ticker.h"
#include "features/tuner/screens/message_view.h"
#include "features/tuner/screens/tuner_pills.h"
#include "features/tuner/screens/tuner_texts.h"
#include "features/tuner/screens/tuner_view.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/button.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/route.h"
#include "kit/ui/slider.h"
#include "kit/ui/text_label.h"
#include "platform/haptics.h"
#include "platform/url_launcher.h"
#include "services/tone/tone_player.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Names this page both to the audio session and to the screen wake lock, so claim and release must
// use the same key.
const QString kSession = QStringLiteral("tuner");
// How long the last note stays on display after the signal drops, in microseconds: 2.5 seconds.
constexpr qint64 kHoldUs = 2'500'000;
constexpr double kSliderMin = 415.0;
constexpr double kSliderMax = 466.0;

// Awaits a task and drops its exception, for work started with fireAndForget() whose failure the
// page does not report, such as preference writes and tones.
QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// Owns the engine until its asynchronous dispose has finished, which may be after the page itself
// is gone.
QCoro::Task<> disposeEngine(std::unique_ptr<TunerAudioEngine> engine)
{
    try {
        co_await engine->dispose();
    } catch (...) {
    }
}

QCoro::Task<> disposeTones(std::unique_ptr<TonePlayer> tones) { co_await tones->dispose(); }

QString a4Text(double a4) { return QString::number(std::lround(a4)); }

} // namespace

// Builds the widgets and then lets begin() fill in the state. m_instrument and m_tuning point into
// the instruments() list and are valid from here on, which needs at least one instrument and at
// least one tuning in it.
TunerScreen::TunerScreen(PageScope& scope, TunerScreenParts parts, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_engine(std::move(parts.engine)), m_tones(std::move(parts.tones)),
      m_urls(std::move(parts.urls)), m_soundSettings(std::move(parts.soundSettings)),
      m_instrument(&instruments().front()), m_tuning(&m_instrument->tunings.front())
{
    setObjectName(QStringLiteral("tunerScreen"));
    setFocusPolicy(Qt::StrongFocus);

    m_deviceButton = new IconButton(QStringLiteral("mic"), QString());
    m_deviceButton->setObjectName(QStringLiteral("tunerScreen.deviceMenu"));
    connect(m_deviceButton, &QAbstractButton::clicked, this, [this]() { fireAndForget(openDeviceMenu()); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    m_pillRow = new QWidget(body);
    m_pillRow->setMaximumWidth(480);
    new WrapLayout(8, m_pillRow);
    column->addWidget(m_pillRow, 0, Qt::AlignHCenter);
    auto* main = new QWidget(body);
    m_mainLayout = new QVBoxLayout(main);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(main, 1);

    auto ticker = parts.strobeTicker ? parts.strobeTicker() : std::make_unique<QtFrameTicker>();
    TunerView::Callbacks callbacks;
    // String frequencies are given for A4 = 440, so the tone is scaled to the chosen reference:
    // 110 Hz at A4 = 442 plays as 110.5 Hz.
    callbacks.onPlay = [this](const tuner::GuitarString& s) {
        if (m_tones)
            fireAndForget(quietly(m_tones->playFreq(s.hz * m_a4 / 440.0)));
    };
    callbacks.onToggleLock = [this](const tuner::GuitarString& s) { toggleLock(s); };
    callbacks.onRelease = [this]() { releaseLock(); };
    m_view = new TunerView(std::move(ticker), std::move(callbacks), main);
    // Created once and kept for the life of the page; rebuildMain() puts it into the layout when
    // the stage becomes active.
    m_view->hide();

    ToolHeaderParts header;
    header.actions = {m_deviceButton};
    m_scaffold = new ToolScaffold(scope.toolLookup(), QStringLiteral("tuner"), body, header, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    rebuildPills();
    rebuildMain();
    // Last, because a coroutine runs at once up to its first suspension, and this one works on the
    // members and widgets set up above.
    fireAndForget(begin());
}

TunerScreen::~TunerScreen()
{
    // The hold is taken in begin() after the engine start, so a page closed before that has none
    // to give back.
    if (m_wakeHeld)
        ScreenWake::release(kSession);
    AudioSession::release(kSession);
    // Cut before the engine is handed over: it lives on in disposeEngine() and could otherwise
    // still deliver events to a page being destroyed.
    for (const auto& c : m_subscriptions)
        disconnect(c);
    if (m_engine)
        fireAndForget(disposeEngine(std::move(m_engine)));
    if (m_tones)
        fireAndForget(disposeTones(std::move(m_tones)));
}

void TunerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Takes the focus on the first showing so the keyboard shortcuts work without a click. Later
    // showings leave the focus where it is.
    if (!m_focusTaken) {
        m_focusTaken = true;
        setFocus(Qt::OtherFocusReason);
    }
}

// Restores the choices, gets permission, then starts the engine. The choices come first because
// config() and the device id are read when the engine starts.
QCoro::Task<> TunerScreen::begin()
{
    QPointer<QWidget> self(this);
    Preferences& prefs = m_scope.preferences();
    if (const auto a4 = prefs.getDouble(QStringLiteral("tuner.a4")))
        m_a4 = *a4;
    const QString stored = prefs.getString(QStringLiteral("tuner.device.stableId")).value_or(QString());
    // An empty string is how selectDevice() stores the system default, so it is read back as no
    // id.
    m_deviceId = stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
    const QString instrument = prefs.getString(QStringLiteral("tuner.instrument")).value_or(QString());
    // A name that matches nothing leaves the first instrument in place.
    for (const tuner::Instrument& i : instruments())
        if (QString::fromStdString(i.name) == instrument)
            m_instrument = &i;
    // The tuning must belong to the chosen instrument, so it is reset before the stored name is
    // looked up among that instrument's own tunings.
    m_tuning = &m_instrument->tunings.front();
    const QString tuning = prefs.getString(QStringLiteral("tuner.tuning")).value_or(QString());
    for (const tuner::Tuning& t : m_instrument->tunings)
        if (QString::fromStdString(t.name) == tuning)
            m_tuning = &t;

    bool granted = false;
    try {
        granted = co_await m_engine->ensurePermission();
    } catch (...) {
        // A permission request that fails counts as a refusal.
        granted = false;
    }
    if (!isStillShown(self))
        co_return;
    if (!granted) {
        m_stage = Stage::denied;
        rebuildPills();
        rebuildMain();
        co_return;
    }
    // Connected before the start, so status events sent while the engine starts reach onStatus()
    // and can decide the outcome.
    m_subscriptions.append(connect(m_engine.get(), &TunerAudioEngine::readings, this, &TunerScreen::onReading));
    m_subscriptions.append(connect(m_engine.get(), &TunerAudioEngine::statusEvents, this, &TunerScreen::onStatus));
    co_await startEngine();
    if (!isStillShown(self))
        co_return;
    ScreenWake::hold(kSession);
    m_wakeHeld = true;
    // The pills are hidden while the stage is checking, so they are built now that the start has
    // settled it.
    rebuildPills();
    rebuildMain();
    fireAndForget(loadDevices());
}

// Claims the audio session, starts the engine and sets the stage from the result. Used for the
// first start and for resuming; the exceptions of the engine start are turned into a stage here,
// so callers look at m_stage instead.
QCoro::Task<> TunerScreen::startEngine()
{
    QPointer<QWidget> self(this);
    QPointer<TunerScreen> screen(this);
    // Built in its own statement: GCC 12 corrupts a capturing lambda made inside co_await.
    AudioSession::YieldCallback onYield = [screen]() -> QCoro::Task<> {
        // The session may ask for the audio back after the page is gone; there is nothing left to
        // stop then.
        if (!screen)
            return completedTask();
        return screen->yieldSession();
    };
    co_await AudioSession::claim(kSession, std::move(onYield));
    if (!isStillShown(self))
        co_return;
    // Clears what an earlier attempt left behind, so that only errors reported during this start
    // count.
    m_startError.reset();
    try {
        co_await m_engine->start(config(), m_deviceId);
        if (!isStillShown(self))
            co_return;
        // A start can return normally and still have failed. onStatus() keeps an error that
        // arrives during the checking stage in m_startError, and it is judged here. An access
        // denial reported during the wait has already set privacyBlocked, which a normal return
        // must not overwrite with active.
        if (m_startError)
            m_stage = m_startError->error == TunerEngineError::accessDenied ? Stage::privacyBlocked : Stage::noAudio;
        else if (m_stage != Stage::privacyBlocked)
            m_stage = Stage::active;
    } catch (const TunerEngineException& e) {
        // The page can also have gone while the start was failing, so the catch branches check
        // before they write a member.
        if (!isStillShown(self))
            co_return;
        m_stage = e.error() == TunerEngineError::accessDenied ? Stage::privacyBlocked : Stage::noAudio;
    } catch (...) {
        if (!isStillShown(self))
            co_return;
        m_stage = Stage::noAudio;
    }
    m_startError.reset();
    rebuildMain();
}

// Runs when the audio session is to be given up. A failed stop is ignored and the page still
// counts as not listening; the stage stays as it is, so from the active stage toggleListening()
// can claim the session again.
QCoro::Task<> TunerScreen::yieldSession()
{
    QPointer<QWidget> self(this);
    try {
        co_await m_engine->stop();
    } catch (...) {
    }
    if (!isStillShown(self))
        co_return;
    m_listening = false;
    refreshView();
}

// Turns an engine reading into the one shown: smooths the cents, bridges short dropouts with the
// last note, and marks a string as tuned when the pitch first comes in tune.
void TunerScreen::onReading(const TunerReadingData& incoming)
{
    if (!isStillShown(QPointer<QWidget>(this)))
        return;
    TunerReadingData reading = incoming;
    // A negative MIDI note means the reading holds no note.
    const bool hasNote = reading.midiNote >= 0;
    // The smoother is also told of readings without a note. When it returns no value, the reading
    // keeps its own cents.
    if (const auto smoothed = m_smoother.add(hasNote, reading.midiNote, reading.cents))
        reading.cents = *smoothed;

    const qint64 now = Clock::instance().now().microsecondsSinceEpoch();
    TunerReadingData shown = reading;
    // Keeps the last note through a short dropout, but takes time, sequence and levels from the
    // live reading so the level display keeps moving. The hold is measured from the last real note
    // and is not renewed here: a note at 10.0 s is still shown at 12.4 s, and no longer at 12.5 s.
    if (!hasNote && m_lastGood && now - m_lastGoodAtUs < kHoldUs) {
        shown = *m_lastGood;
        shown.timestampUs = reading.timestampUs;
        shown.sequence = reading.sequence;
        shown.level = reading.level;
        shown.levelDb = reading.levelDb;
        shown.clipped = reading.clipped;
    } else if (hasNote) {
        // Stored after smoothing, so a held note shows the same cents as before the dropout.
        m_lastGood = reading;
        m_lastGoodAtUs = now;
    }

    const bool inTune = shown.signalState == TunerSignalState::inTune;
    // Acts on the change into tune, not on each reading that is in tune. A held reading keeps its
    // state, so a short dropout does not cause a second buzz.
    if (inTune && !m_wasInTune) {
        Haptics::current().medium();
        if (const auto string = nearest(shown))
            m_tuned.insert(QString::fromStdString(string->name));
    }
    m_wasInTune = inTune;
    m_reading = shown;
    refreshView();
}

void TunerScreen::onStatus(const TunerEngineStatus& status)
{
    if (!isStillShown(QPointer<QWidget>(this)))
        return;
    // Kept because deviceLabel() and refreshView() read it later for the default-device and
    // lost-input cases.
    m_status = status;
    if (status.error == TunerEngineError::accessDenied) {
        m_stage = Stage::privacyBlocked;
    } else if (status.lifecycle == TunerEngineLifecycle::error) {
        // The same error means different things by stage. A running tuner loses its audio at once,
        // while during the checking stage it is set aside for startEngine() to judge. In the
        // message stages it changes nothing.
        if (m_stage == Stage::active)
            m_stage = Stage::noAudio;
        else if (m_stage == Stage::checking)
            m_startError = status; // the start decides when it returns
    }
    if (status.error == TunerEngineError::accessDenied && m_stage == Stage::checking)
        m_startError = status;
    // Cheap when the stage is unchanged: it then only refreshes the view and the tooltip.
    rebuildMain();
}

// Gives no string when there is no note, no usable frequency or an empty tuning, so
// nearestStringIn() is called with a positive frequency and at least one string.
std::optional<tuner::GuitarString> TunerScreen::nearest(const std::optional<TunerReadingData>& reading) const
{
    if (!reading || reading->midiNote < 0 || reading->frequencyHz <= 0 || m_tuning->strings.empty())
        return std::nullopt;
    return nearestStringIn(m_tuning->strings, reading->frequencyHz);
}

// Collects the engine settings from the members. Callers must change those first, since
// pushConfiguration() sends whatever this returns at that moment.
TunerEngineConfig TunerScreen::config() const
{
    TunerEngineConfig c;
    c.a4Hz = m_a4;
    c.minHz = m_instrument->minHz;
    c.maxHz = m_instrument->maxHz;
    // The same limit at which accentFor() turns green; the two must stay equal, or colour and
    // in-tune state disagree.
    c.inTuneCents = 5;
    // -1 stands for no lock.
    c.lockedMidi = m_lockedMidi;
    return c;
}

void TunerScreen::pushConfiguration() { fireAndForget(quietly(m_engine->updateConfiguration(config()))); }

void TunerScreen::writeLater(const QString& key, const QString& value)
{
    fireAndForget(quietly(m_scope.preferences().setString(key, value)));
}

void TunerScreen::keyPressEvent(QKeyEvent* event)
{
    // A held key would otherwise switch listening on and off over and over. Ignoring the event
    // passes it to the parent widget.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space: fireAndForget(toggleListening()); break;
    case Qt::Key_L: releaseLock(); break;
    case Qt::Key_Up: shiftLock(+1); break;
    case Qt::Key_Down: shiftLock(-1); break;
    // Returns before accept(), so the base class decides whether an unknown key travels on to the
    // parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

// Pauses or resumes. Resuming goes through startEngine(), since pausing by yieldSession() may have
// given the audio session to someone else.
QCoro::Task<> TunerScreen::toggleListening()
{
    // In the other stages there is no tuner on display to pause or resume.
    if (m_stage != Stage::active)
        co_return;
    QPointer<QWidget> self(this);
    if (m_listening) {
        try {
            co_await m_engine->stop();
        } catch (...) {
        }
    } else {
        co_await startEngine();
    }
    if (!isStillShown(self))
        co_return;
    m_listening = !m_listening;
    // Dropped on pause, so that resuming does not show the old note until a new reading comes.
    if (!m_listening)
        m_reading.reset();
    refreshView();
}

// Locks the engine to the string's note; the same string a second time releases it, and another
// string moves the lock.
void TunerScreen::toggleLock(const tuner::GuitarString& string)
{
    const int m = midiOfFrequency(string.hz);
    m_lockedMidi = m_lockedMidi == m ? -1 : m;
    refreshView();
    pushConfiguration();
    Haptics::current().selection();
}

// Moves an existing lock by semitones, and so may leave the notes of the tuning. Without a lock it
// does nothing.
void TunerScreen::shiftLock(int delta)
{
    if (m_lockedMidi < 0)
        return;
    // The lower limit also keeps the value clear of the negative range that means no lock. At 108
    // a further step up gives 109 and is held at 108.
    m_lockedMidi = std::clamp(m_lockedMidi + delta, 12, 108);
    refreshView();
    pushConfiguration();
}

void TunerScreen::releaseLock()
{
    // Without a lock there is nothing to change, so the engine is not sent a needless
    // configuration.
    if (m_lockedMidi < 0)
        return;
    m_lockedMidi = -1;
    refreshView();
    pushConfiguration();
}

// Called for each change of the calibration slider as well as for the reset, and each call also
// stores the value.
void TunerScreen::setA4(double hz)
{
    m_a4 = hz;
    rebuildPills();
    refreshView();
    pushConfiguration();
    fireAndForget(quietly(m_scope.preferences().setDouble(QStringLiteral("tuner.a4"), hz)));
}

// Keeps the address of its argument, which must therefore be an element of instruments() and not a
// copy.
void TunerScreen::setInstrument(const tuner::Instrument& instrument)
{
    m_instrument = &instrument;
    m_tuning = &instrument.tunings.front();
    // The tuned marks, the reading and the lock belong to the old strings and would be wrong for
    // the new ones.
    m_tuned.clear();
    m_reading.reset();
    m_lockedMidi = -1;
    rebuildPills();
    refreshView();
    pushConfiguration();
    // Both names are stored together, because begin() looks the tuning up within the stored
    // instrument.
    writeLater(QStringLiteral("tuner.instrument"), QString::fromStdString(instrument.name));
    writeLater(QStringLiteral("tuner.tuning"), QString::fromStdString(m_tuning->name));
}

// Its argument must be one of the current instrument's own tunings, as its address is kept. What
// was tied to the old strings is cleared, as in setInstrument().
void TunerScreen::setTuning(const tuner::Tuning& tuning)
{
    m_tuning = &tuning;
    m_tuned.clear();
    m_reading.reset();
    m_lockedMidi = -1;
    rebuildPills();
    refreshView();
    pushConfiguration();
    writeLater(QStringLiteral("tuner.tuning"), QString::fromStdString(tuning.name));
}

QCoro::Task<> TunerScreen::loadDevices()
{
    QPointer<QWidget> self(this);
    QList<AudioInputDevice> devices;
    try {
        devices = co_await m_engine->listInputDevices();
    } catch (...) {
        // A failed query keeps the list that was there before.
        co_return;
    }
    if (!isStillShown(self))
        co_return;
    m_devices = devices;
    refreshView();
}

QString TunerScreen::deviceLabel() const
{
    // Checked first: the engine fell back to the default although an input is saved, and naming
    // the saved one would mislead.
    if (m_deviceId && m_status && m_status->usingDefaultDevice)
        return QStringLiteral("Default (saved input not found)");
    if (m_deviceId)
        for (const AudioInputDevice& d : m_devices)
            if (d.stableId == *m_deviceId)
                return d.name;
    // Also reached for a saved id that m_devices does not contain, as before the list has loaded.
    return QStringLiteral("System default");
}

QCoro::Task<> TunerScreen::openDeviceMenu()
{
    QPointer<QWidget> self(this);
    QList<PopupMenuItem> items;
    PopupMenuItem system;
    // The default carries an empty value, because no value at all already means that the menu was
    // dismissed.
    system.value = QString();
    system.label = QStringLiteral("System default");
    system.checked = !m_deviceId;
    items.append(system);
    for (const AudioInputDevice& d : m_devices) {
        PopupMenuItem item;
        item.value = d.stableId;
        item.label = d.name + (d.isDefault ? QStringLiteral(" (default)") : QString());
        item.checked = m_deviceId && *m_deviceId == d.stableId;
        items.append(item);
    }
    // The menu opens at once with the devices already known; this query refreshes the list for the
    // next opening.
    fireAndForget(loadDevices());
    const std::optional<QString> chosen = co_await showPopupMenu(m_deviceButton, items);
    if (!chosen || !isStillShown(self))
        co_return;
    std::optional<QString> id;
    if (!chosen->isEmpty())
        id = *chosen;
    co_await selectDevice(std::move(id));
}

// Switches the engine to the input and then stores the choice; no id means the system default.
QCoro::Task<> TunerScreen::selectDevice(std::optional<QString> id)
{
    QPointer<QWidget> self(this);
    m_deviceId = id;
    m_reading.reset();
    // Leaves the error message at once, so the tuner shows while the engine switches. A refusal by
    // the engine brings the message back below, now with the new input's name.
    if (m_stage == Stage::noAudio)
        m_stage = Stage::active;
    rebuildMain();
    try {
        co_await m_engine->selectInputDevice(id);
    } catch (const TunerEngineException&) {
        if (isStillShown(self)) {
            m_stage = Stage::noAudio;
            rebuildMain();
        }
    } catch (...) {
        // Any other failure ends here, before the choice is stored. An engine refusal goes on, so
        // that choice is stored.
        co_return;
    }
    if (!isStillShown(self))
        co_return;
    QString name;
    if (id)
        for (const AudioInputDevice& d : m_devices)
            if (d.stableId == *id)
                name = d.name;
    // From here on only this reference and the coroutine's own variables are used, so the second
    // write does not depend on the page after the first wait.
    Preferences& prefs = m_scope.preferences();
    co_await prefs.setString(QStringLiteral("tuner.device.stableId"), id.value_or(QString()));
    co_await prefs.setString(QStringLiteral("audio.inputDeviceName"), name);
}

// Must use the same conditions as openMicSettings(), because rebuildMain() offers the settings
// button on the strength of this answer.
bool TunerScreen::hasMicSettings() const
{
    return appinfo::kHostPlatform == appinfo::Platform::windows ? m_urls != nullptr : m_soundSettings.has_value();
}

void TunerScreen::openMicSettings()
{
    if (appinfo::kHostPlatform == appinfo::Platform::windows) {
        if (m_urls)
            fireAndForget(quietly(m_urls->openUrl(QUrl(QString::fromLatin1(tunertexts::kWindowsMicrophoneSettings)))));
        return;
    }
    if (m_soundSettings)
        openSoundSettings(*m_soundSettings);
}

// Lets the user set the reference pitch. Changes apply while the slider moves, so Done only closes
// the dialog and there is nothing to undo.
QCoro::Task<> TunerScreen::calibrate()
{
    auto* dialog = new AlertDialog(QStringLiteral("calibrateDialog"));
    dialog->setTitle(QStringLiteral("Calibrate reference"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new TextLabel(QString(), &TypeScale::titleMedium, &ColorScheme::onSurface, content);
    line->setObjectName(QStringLiteral("calibrateDialog.value"));
    column->addWidget(line);
    auto* slider = new Slider(kSliderMin, kSliderMax, content);
    slider->setObjectName(QStringLiteral("calibrateDialog.slider"));
    // 466 - 415 = 51 divisions, so each step is 1 Hz.
    slider->setDivisions(51);
    slider->setValueLabel([](double v) { return a4Text(v) + QStringLiteral(" Hz"); });
    column->addWidget(slider);
    column->addWidget(new TextLabel(QStringLiteral("Standard is 440 Hz."), &TypeScale::bodyMedium,
        &ColorScheme::onSurfaceVariant, content));
    auto* reset = new Button(QStringLiteral("Reset to 440"), ButtonKind::text, content);
    reset->setObjectName(QStringLiteral("calibrateDialog.reset"));
    column->addWidget(reset, 0, Qt::AlignLeft);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Done"), ButtonKind::filled, QVariant(true), QStringLiteral("calibrateDialog.done"));

    // The dialog shows the page's value; a stored one outside the slider's range only moves the
    // thumb to the nearest end.
    QPointer<TextLabel> shownLine(line);
    QPointer<Slider> shownSlider(slider);
    // Shows m_a4 in both the line and the slider. The pointers are guarded because the widgets
    // belong to the dialog and can go before the page does.
    const auto refresh = [this, shownLine, shownSlider]() {
        if (shownLine)
            shownLine->setText(QStringLiteral("A4 = ") + a4Text(m_a4) + QStringLiteral(" Hz"));
        if (shownSlider)
            shownSlider->setValue(std::clamp(m_a4, kSliderMin, kSliderMax));
    };
    refresh();
    connect(slider, &Slider::changed, this, [this, refresh](double v) {
        setA4(v);
        refresh();
    });
    connect(reset, &QAbstractButton::clicked, this, [this, refresh]() {
        setA4(440.0);
        refresh();
    });
    m_calibrateContent = dialog;
    // Opened over the page, not over the pill that was clicked, because each setA4() replaces that
    // pill.
    co_await showDialog(this, dialog, true, QStringLiteral("calibrateDialog"));
}

void TunerScreen::rebuildPills()
{
    QLayout* row = m_pillRow->layout();
    // Off the widget tree at once, deleted once the event that may have started this is done.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setParent(nullptr);
            w->deleteLater();
        }
        // Deletes the layout item only; the widget is not owned by it and goes through
        // deleteLater() above.
        delete item;
    }
    m_pillRow->setVisible(m_stage != Stage::checking);
    if (m_stage == Stage::checking)
        return;

    PillMenu::Entries instrumentsList;
    for (const tuner::Instrument& i : instruments())
        instrumentsList.append({QString::fromStdString(i.name), QString::fromStdString(i.name)});
    const QString current = QString::fromStdString(m_instrument->name);
    // The current name is captured by value. A choice leads to setInstrument(), which rebuilds the
    // row with new pills, so this pill never has to show another instrument.
    auto* instrumentPill = new PillMenu(QStringLiteral("INSTRUMENT"), current, instrumentsList,
        [current](const QString& v) { return v == current; },
        [this](const QString& v) {
            // Looks the name up again to pass on the list's own element, whose address
            // setInstrument() keeps.
            for (const tuner::Instrument& i : instruments())
                if (QString::fromStdString(i.name) == v) {
                    setInstrument(i);
                    return;
                }
        },
        m_pillRow);
    instrumentPill->setObjectName(QStringLiteral("tunerScreen.instrumentPill"));
    row->addWidget(instrumentPill);

    // With a single tuning there is nothing to choose, so the pill is left out.
    if (m_instrument->tunings.size() >= 2) {
        PillMenu::Entries tunings;
        for (const tuner::Tuning& t : m_instrument->tunings)
            tunings.append({QString::fromStdString(t.name), QString::fromStdString(t.name)});
        const QString tuning = QString::fromStdString(m_tuning->name);
        auto* tuningPill = new PillMenu(QStringLiteral("TUNING"), tuning, tunings,
            [tuning](const QString& v) { return v == tuning; },
            [this](const QString& v) {
                for (const tuner::Tuning& t : m_instrument->tunings)
                    if (QString::fromStdString(t.name) == v) {
                        setTuning(t);
                        return;
                    }
            },
            m_pillRow);
        tuningPill->setObjectName(QStringLiteral("tunerScreen.tuningPill"));
        row->addWidget(tuningPill);
    }

    auto* reference = new PillButton(QStringLiteral("REFERENCE"), QStringLiteral("A4 · ") + a4Text(m_a4) + QStringLiteral(" Hz"),
        [this]() { fireAndForget(calibrate()); }, m_pillRow);
    reference->setObjectName(QStringLiteral("tunerScreen.referencePill"));
    row->addWidget(reference);
    m_pillRow->updateGeometry();
}

// Brings the main area in line with m_stage. It can be called after any change, as it replaces the
// widget only when the stage or the text of the message differs.
void TunerScreen::rebuildMain()
{
    const QString label = deviceLabel();
    m_deviceButton->setToolTip(plainToolTip(QStringLiteral("Input device — ") + label));
    // The no-audio message names the device, so a new label needs a new message; the other stages
    // do not show it in theirs.
    const bool sameMessage = m_stage != Stage::noAudio || label == m_mainLabel;
    if (m_mainShows == m_stage && sameMessage) {
        refreshView();
        return;
    }
    m_mainShows = m_stage;
    m_mainLabel = label;
    if (m_mainWidget) {
        m_mainLayout->removeWidget(m_mainWidget);
        // The tuner view is reused and only hidden. A message is deleted later rather than at
        // once, since a click on its own button may still be running.
        if (m_mainWidget == m_view)
            m_view->hide();
        else
            m_mainWidget->deleteLater();
        m_mainWidget = nullptr;
    }
    switch (m_stage) {
    case Stage::checking: {
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        auto* spinner = new CircularProgress(box);
        spinner->setObjectName(QStringLiteral("tunerScreen.progress"));
        l->addWidget(spinner, 0, Qt::AlignCenter);
        m_mainWidget = box;
        break;
    }
    case Stage::denied:
        m_mainWidget = new MessageView(QStringLiteral("mic_off"),
            QStringLiteral("The tuner needs microphone access to hear your instrument. Enable it in your system "
                           "settings, then reopen the tuner."));
        break;
    case Stage::privacyBlocked:
        // A button only where there is somewhere to go.
        m_mainWidget = new MessageView(QStringLiteral("privacy_tip"), tunertexts::accessBlocked(),
            hasMicSettings() ? tunertexts::openSettingsLabel() : QString(), [this]() { openMicSettings(); });
        break;
    case Stage::noAudio:
        m_mainWidget = new MessageView(QStringLiteral("headset_off"),
            QStringLiteral("No audio from \"") + label
                + QStringLiteral("\". Pick a different input from the microphone button, top right."));
        break;
    case Stage::active:
        m_mainWidget = m_view;
        m_view->show();
        break;
    }
    m_mainLayout->addWidget(m_mainWidget);
    if (m_stage != Stage::active)
        m_mainWidget->show();
    refreshView();
}

// Hands the view a complete set of inputs built from the members. Outside the active stage it does
// nothing; rebuildMain() calls it on entering that stage, so changes made meanwhile are caught up.
void TunerScreen::refreshView()
{
    if (m_stage != Stage::active)
        return;
    TunerViewInputs in;
    // While paused, neither a note nor a nearest string is passed on, even if a reading is still
    // stored, as after yieldSession().
    in.reading = m_listening ? m_reading : std::nullopt;
    in.paused = !m_listening;
    in.inputLost = m_status && m_status->lifecycle == TunerEngineLifecycle::deviceLost;
    in.deviceLabel = deviceLabel();
    in.tuning = *m_tuning;
    in.tunedStrings = m_tuned;
    in.lockedMidi = m_lockedMidi;
    in.nearest = m_listening ? nearest(m_reading) : std::nullopt;
    in.a4 = m_a4;
    m_view->setInputs(in);
}
