/*
 * Runs the screen that hears a hummed tune, lists its notes and passes them on as playback, text,
 * a song or loop chords. begin asks for permission, starts the pitch source and then the poll;
 * incoming frames are only stored, and poll gives the newest one to the tracker. The tracker holds
 * the key, the melody and the listening state, so handlers change it and then call refresh, which
 * updates the view from it. Playback runs as a coroutine that a changed token ends. Work that
 * waits checks that the screen still exists before using it again.
 */
#include "features/voice/screens/hum_capture_screen.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/tone/tone_synthesis.h"
#include "features/voice/clock_wait.h"
#include "features/voice/screens/hum_key_sheet.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/undo_snack_bar.h"
#include "models/note.h"
#include "platform/sharing.h"
#include "services/audio_recorder_service.h"
#include "services/tone/tone_player.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kListeningHint = QStringLiteral("Hum or sing your melody — one clear note at a time works best.");
const QString kIdleHint = QStringLiteral("Capture the tune in your head before it escapes: tap the mic and hum it.");

QString noteName(int midi) { return QString::fromStdString(midiName(midi)); }

// The coroutine takes the source by value, so its frame owns the object and keeps it alive until
// dispose has finished, even when the screen is already gone.
QCoro::Task<> disposeLater(std::unique_ptr<PitchSource> source) { co_await source->dispose(); }

TextLabel* centredText(const QString& text, TextRole role, ColourRole colour = &ColorScheme::onSurface)
{
    auto* label = new TextLabel(text, role, colour);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

HumCaptureScreen::HumCaptureScreen(const ToolLookup& tools, const AppRoutes& routes, std::shared_ptr<Sharing> sharing,
    const PitchSourceFactory& sources, std::unique_ptr<TonePlayer> tones, QWidget* parent)
    : QWidget(parent), m_routes(routes), m_sharing(std::move(sharing)), m_source(sources()), m_tones(std::move(tones))
{
    setObjectName(QStringLiteral("humCaptureScreen"));
    // Page order matters: the denied page is added first and becomes index 0, the main page index
    // 1, and refresh selects them by number.
    m_views = new QStackedWidget;

    auto* denied = new QWidget;
    auto* deniedColumn = new QVBoxLayout(denied);
    deniedColumn->addStretch(1);
    deniedColumn->addWidget(new IconLabel(QStringLiteral("mic_off"), 72, &ColorScheme::onSurfaceVariant), 0, Qt::AlignHCenter);
    auto* deniedText = centredText(QStringLiteral("Microphone access is needed to hear your melody."), &TypeScale::bodyLarge);
    deniedText->setObjectName(QStringLiteral("hum.denied"));
    deniedColumn->addWidget(deniedText);
    deniedColumn->addStretch(1);
    m_views->addWidget(denied);

    auto* main = new QWidget;
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    m_hint = centredText(kIdleHint, &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant);
    m_hint->setObjectName(QStringLiteral("hum.hint"));
    column->addWidget(m_hint);

    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(4);
    keyRow->addStretch(1);
    m_key = new Chip(QString());
    m_key->setObjectName(QStringLiteral("hum.key"));
    m_key->setIconName(QStringLiteral("music_note"));
    connect(m_key, &QAbstractButton::clicked, this, [this] { fireAndForget(pickKey()); });
    keyRow->addWidget(m_key);
    m_hearKey = new IconButton(QStringLiteral("volume_up"), QStringLiteral("Hear the key"));
    m_hearKey->setObjectName(QStringLiteral("hum.hearKey"));
    m_hearKey->setColourRole(&ColorScheme::primary);
    connect(m_hearKey, &QAbstractButton::clicked, this, [this] { fireAndForget(playKey()); });
    keyRow->addWidget(m_hearKey);
    keyRow->addStretch(1);
    column->addLayout(keyRow);

    m_live = centredText(QStringLiteral("—"), &TypeScale::displayLarge, &ColorScheme::primary);
    m_live->setObjectName(QStringLiteral("hum.live"));
    m_live->setWeight(800);
    column->addWidget(m_live);

    m_toggle = new Button(QString());
    m_toggle->setObjectName(QStringLiteral("hum.toggle"));
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { toggleListening(); });
    column->addWidget(m_toggle, 0, Qt::AlignHCenter);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* notesBox = new QWidget;
    auto* notesColumn = new QVBoxLayout(notesBox);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    m_empty = centredText(QStringLiteral("Your notes will appear here."), &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    m_empty->setObjectName(QStringLiteral("hum.empty"));
    notesColumn->addWidget(m_empty);
    m_noteArea = new QWidget;
    m_noteFlow = new WrapLayout(8, m_noteArea);
    notesColumn->addWidget(m_noteArea);
    notesColumn->addStretch(1);
    scroll->setWidget(notesBox);
    column->addWidget(scroll, 1);

    m_actions = new QWidget;
    auto* actionsColumn = new QVBoxLayout(m_actions);
    actionsColumn->setContentsMargins(0, 0, 0, 0);
    actionsColumn->setSpacing(8);
    auto* holdHint = centredText(QStringLiteral("Hold a note to remove it."), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    holdHint->setObjectName(QStringLiteral("hum.holdHint"));
    actionsColumn->addWidget(holdHint);
    auto* buttons = new QWidget;
    auto* buttonFlow = new WrapLayout(8, buttons);
    m_play = new Button(QString(), ButtonKind::tonal);
    m_play->setObjectName(QStringLiteral("hum.play"));
    m_play->setIconName(QStringLiteral("play_arrow"));
    connect(m_play, &QAbstractButton::clicked, this, [this] { fireAndForget(playBack()); });
    buttonFlow->addWidget(m_play);
    const std::vector<std::tuple<const char*, const char*, std::function<void()>>> actions{
        {"hum.song", "Start a song", [this] { startSong(); }},
        {"hum.loopLab", "To Loop Lab", [this] { sendToLoopLab(); }},
        {"hum.copy", "Copy", [this] { fireAndForget(copy()); }},
        {"hum.clear", "Clear", [this] { clear(); }},
    };
    for (const auto& [name, label, run] : actions) {
        auto* button = new Button(QString::fromUtf8(label), ButtonKind::outlined);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QAbstractButton::clicked, this, run);
        buttonFlow->addWidget(button);
    }
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(buttons);
    centred->addStretch(1);
    actionsColumn->addLayout(centred);
    column->addWidget(m_actions);
    m_views->addWidget(main);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new ToolScaffold(tools, QStringLiteral("humCapture"), new PageBody(m_views, 460), {}, nullptr, this));

    if (m_source) {
        connect(m_source.get(), &PitchSource::frames, this, [this](const TunerFrame& frame) { m_latestFrame = frame; });
        connect(m_source.get(), &PitchSource::framesError, this, &HumCaptureScreen::onFramesError);
    }
    // These two calls come last because refresh touches the widgets made above, and begin, a QCoro
    // task that runs at once until its first suspension, may call refresh itself.
    refresh();
    fireAndForget(begin());
}

HumCaptureScreen::~HumCaptureScreen()
{
    ++m_playToken;
    m_poll.cancel();
    if (m_source) {
        // Disconnecting first keeps signals sent during disposal away from a screen that is being
        // destroyed; ownership then moves to disposeLater.
        m_source->disconnect(this);
        fireAndForget(disposeLater(std::move(m_source)));
    }
    if (m_tones)
        releaseTonePlayer(std::move(m_tones));
}

QCoro::Task<> HumCaptureScreen::begin()
{
    if (!m_source)
        co_return;
    QPointer<HumCaptureScreen> self = this;
    const bool granted = co_await m_source->hasPermission();
    // The screen can be deleted during the wait, so self is tested before a member is read. The
    // same test follows start().
    if (!self)
        co_return;
    if (!granted) {
        m_micDenied = true;
        refresh();
        co_return;
    }
    co_await m_source->start();
    if (!self)
        co_return;
    m_poll.start(kPollMs, [this] { poll(); });
}

void HumCaptureScreen::onFramesError(const QString& error)
{
    // Only a microphone that cannot open matters; other stream errors change nothing.
    if (error != QLatin1String(TunerService::kNoAudio) || m_noAudio)
        return;
    // Set once, this flag turns later reports of the same error into no-ops and makes refresh show
    // the failure message instead of either hint.
    m_noAudio = true;
    qDebug().noquote() << QStringLiteral("[voice] no audio from the microphone");
    refresh();
}

void HumCaptureScreen::poll()
{
    // poll arms its own next run; polling goes on while the tracker is not listening, and apply
    // then ignores the reading.
    m_poll.start(kPollMs, [this] { poll(); });
    std::optional<HumTracker::Reading> reading;
    if (m_latestFrame)
        reading = HumTracker::Reading{m_latestFrame->pitch.frequency, m_latestFrame->pitch.clarity, m_latestFrame->peak};
    // Clearing the frame keeps it from being counted twice. If nothing new arrives by the next
    // poll, apply gets an empty reading and adds neither a tick nor silence.
    m_latestFrame.reset();
    if (m_tracker.apply(reading))
        refresh();
}

void HumCaptureScreen::toggleListening()
{
    // Playback ends before listening starts, so its remaining notes are not played into the open
    // microphone.
    if (!m_tracker.isListening())
        endPlayback();
    m_tracker.setListening(!m_tracker.isListening());
    refresh();
}

// Cancels without waiting: a running playBack holds the old token, sees the mismatch after its
// current await and returns. The tone already handed to the player is not stopped here, and
// callers must call refresh themselves to update the play button.
void HumCaptureScreen::endPlayback()
{
    ++m_playToken;
    m_playing = false;
}

QCoro::Task<> HumCaptureScreen::playBack()
{
    if (m_tracker.notes().empty() || m_playing || !m_tones)
        co_return;
    // Each run takes its own number: if this one holds 4 and endPlayback raises the count to 5, it
    // stops at its next check.
    const int token = ++m_playToken;
    m_playing = true;
    refresh();
    QPointer<HumCaptureScreen> self = this;
    // A copy, because the tracker's list can grow or shrink while this coroutine is suspended,
    // which would invalidate a loop over the original.
    const std::vector<HumNote> notes = m_tracker.notes();
    for (const HumNote& note : notes) {
        if (!self || m_playToken != token)
            co_return;
        QCoro::Task<> tone = m_tones->playFreq(HumTracker::toFreq(note.midi));
        co_await std::move(tone);
        if (!self || m_playToken != token)
            co_return;
        // The pause follows the hummed length within limits: with a 40 ms poll, 5 ticks make 200
        // and are raised to 220, 10 ticks wait 400, and 30 ticks make 1200 and are cut to 800.
        QCoro::Task<> wait = waitOnClock(std::clamp<qint64>(qint64(note.ticks) * kPollMs, 220, 800));
        co_await std::move(wait);
    }
    if (!self || m_playToken != token)
        co_return;
    // Only the run that still owns the token gets here, so an old one cannot clear the flag of a
    // newer playback.
    m_playing = false;
    refresh();
}

QCoro::Task<> HumCaptureScreen::playKey()
{
    const std::optional<int> key = m_tracker.keyRoot();
    if (!key || !m_tones)
        co_return;
    // Keeps the root between 55 and 66 for keys 0 to 11: key 5 stays at 65, while key 7 would give
    // 67 and drops an octave to 55, so G major sounds 55, 59 and 62.
    int root = *key + 60;
    if (root > 66)
        root = *key + 48;
    const std::vector<double> chord{HumTracker::toFreq(root),
        HumTracker::toFreq(root + (m_tracker.isMinor() ? 3 : 4)), HumTracker::toFreq(root + 7)};
    QCoro::Task<> playing = m_tones->playChord(chord);
    co_await std::move(playing);
}

QCoro::Task<> HumCaptureScreen::pickKey()
{
    auto* sheet = new HumKeySheet(m_tracker.keyRoot(), m_tracker.isMinor());
    QPointer<HumCaptureScreen> self = this;
    // Picks take effect while the sheet is open, and its result is not used. A negative pitch
    // class means no key. The new key steers later snapping only; notes already in the melody keep
    // their pitch.
    connect(sheet, &HumKeySheet::keyPicked, this, [this, sheet](int pc) {
        m_tracker.setKey(pc < 0 ? std::nullopt : std::optional<int>(pc));
        sheet->show(m_tracker.keyRoot(), m_tracker.isMinor());
        refresh();
    });
    connect(sheet, &HumKeySheet::minorPicked, this, [this, sheet](bool minor) {
        m_tracker.setMinor(minor);
        sheet->show(m_tracker.keyRoot(), m_tracker.isMinor());
        refresh();
    });
    connect(sheet, &HumKeySheet::hearRequested, this, [this] { fireAndForget(playKey()); });
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.name = QStringLiteral("humKeySheet");
    QCoro::Task<QVariant> shown = showBottomSheet(this, sheet, options);
    co_await std::move(shown);
}

QCoro::Task<> HumCaptureScreen::copy()
{
    if (!m_sharing || m_tracker.notes().empty())
        co_return;
    const QString text = QString::fromStdString(m_tracker.melodyText());
    QPointer<QWidget> self = this;
    QCoro::Task<> copying = m_sharing->copyText(text);
    co_await std::move(copying);
    if (!isStillShown(self))
        co_return;
    if (SnackBarHost* bars = SnackBarHost::of(this)) {
        bars->hideCurrent();
        bars->show(QStringLiteral("Melody copied"));
    }
}

void HumCaptureScreen::clear()
{
    if (m_tracker.notes().empty())
        return;
    // Copied before the tracker is emptied, since the undo action and the count both need the old
    // notes.
    const std::vector<HumNote> removed = m_tracker.notes();
    endPlayback();
    m_tracker.clear();
    refresh();
    const std::size_t count = removed.size();
    QPointer<HumCaptureScreen> self = this;
    showUndoSnackBar(this,
        QStringLiteral("Cleared ") + QString::number(count) + (count == 1 ? QStringLiteral(" note") : QStringLiteral(" notes")),
        [self, removed] {
            // Undo can be pressed after the screen has closed, so the lambda carries a QPointer
            // and its own copy of the notes.
            if (!isStillShown(QPointer<QWidget>(self.data())))
                return;
            self->endPlayback();
            self->m_tracker.setNotes(removed);
            self->refresh();
        });
}

void HumCaptureScreen::removeNote(std::size_t index)
{
    // A running playback works on a copy that still has the removed note, so it is ended first.
    endPlayback();
    m_tracker.removeNote(index);
    refresh();
}

void HumCaptureScreen::startSong()
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !m_routes.songEditor || m_tracker.notes().empty())
        return;
    auto note = std::make_shared<Note>();
    note->createdAt = Clock::instance().now();
    note->updatedAt = note->createdAt;
    note->body = QStringLiteral("Melody: ") + QString::fromStdString(m_tracker.melodyText());
    QWidget* page = m_routes.songEditor(note, QString(), false);
    if (!page)
        return;
    // The lambda captures nothing and takes both pointers as parameters: a coroutine copies
    // parameters into its frame, while captures would live in the temporary lambda, which is gone
    // once this statement ends.
    fireAndForget([](Navigator* nav, QWidget* editor) -> QCoro::Task<> {
        co_await nav->pushPage(editor, QStringLiteral("songEditor"));
    }(navigator, page));
}

void HumCaptureScreen::sendToLoopLab()
{
    Navigator* navigator = Navigator::of(this);
    const std::optional<HumChords> chords = m_tracker.loopLabChords();
    if (!navigator || !m_routes.loopLab || !chords)
        return;
    LoopLabInputs inputs;
    inputs.chords = QString::fromStdString(chords->chords);
    inputs.key = chords->key;
    QWidget* page = m_routes.loopLab(inputs);
    if (!page)
        return;
    // Parameters instead of captures, for the same reason as in startSong.
    fireAndForget([](Navigator* nav, QWidget* lab) -> QCoro::Task<> {
        co_await nav->pushPage(lab, QStringLiteral("loopLab"));
    }(navigator, page));
}

void HumCaptureScreen::refresh()
{
    m_views->setCurrentIndex(m_micDenied ? 0 : 1);
    const bool listening = m_tracker.isListening();
    m_hint->setText(m_noAudio ? AudioRecorderService::openFailureMessage() : listening ? kListeningHint : kIdleHint);
    const std::optional<int> key = m_tracker.keyRoot();
    m_key->setLabel(key ? QStringLiteral("Key: ") + QString::fromStdString(m_tracker.keyLabel()) : QStringLiteral("Key: any"));
    m_hearKey->setVisible(key.has_value());
    const std::optional<int> live = m_tracker.liveNote();
    m_live->setText(live ? noteName(*live) : QStringLiteral("—"));
    if (listening) {
        m_toggle->setLabel(QStringLiteral("Stop"));
        m_toggle->setIconName(QStringLiteral("stop"));
        m_toggle->setColours(coloursOf(this).error, coloursOf(this).onError);
    } else {
        m_toggle->setLabel(QStringLiteral("Start humming"));
        m_toggle->setIconName(QStringLiteral("mic"));
        m_toggle->setColours({}, {});
    }
    m_play->setLabel(m_playing ? QStringLiteral("Playing…") : QStringLiteral("Play it back"));
    m_play->setEnabled(!m_playing);
    refreshNotes();
}

void HumCaptureScreen::refreshNotes()
{
    const std::vector<HumNote>& notes = m_tracker.notes();
    m_empty->setVisible(notes.empty());
    m_actions->setVisible(!notes.empty());
    // While a voice is heard during listening, refresh runs on every poll, so an unchanged melody
    // returns here and the chips are left alone. m_notesShown marks that a first build took place.
    if (m_notesShown && notes == m_shownNotes)
        return;
    // A new note while humming only adds its chip; a removal rebuilds the row.
    const bool grew = m_notesShown && notes.size() > m_shownNotes.size()
        && std::equal(m_shownNotes.begin(), m_shownNotes.end(), notes.begin());
    // With 60 and 62 shown and 60, 62, 64 in the list, from is 2 and one chip is added; without
    // pure growth it is 0 and the row is built anew.
    std::size_t from = grew ? m_shownNotes.size() : 0;
    if (!grew) {
        while (QLayoutItem* item = m_noteFlow->takeAt(0)) {
            // takeAt gives up the layout item but not its widget, so both need deleting. The chip
            // goes through deleteLater because a removal starts in that chip's own hold callback,
            // which must return first.
            if (QWidget* w = item->widget())
                w->deleteLater();
            delete item;
        }
    }
    m_notesShown = true;
    m_shownNotes = notes;
    for (std::size_t i = from; i < notes.size(); ++i) {
        auto* chip = new Chip(noteName(notes[i].midi));
        chip->setObjectName(QStringLiteral("hum.note.") + QString::number(i));
        // The captured index stays right because growth only appends chips, and any other change
        // rebuilds them all with fresh indices.
        new PressAndHold(chip, [this, i] { removeNote(i); });
        m_noteFlow->addWidget(chip);
    }
}
