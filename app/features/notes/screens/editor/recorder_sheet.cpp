/*
 * Runs the bottom sheet that records one voice memo and hands the finished take back as the
 * route's result. showRecorderSheet() shows the sheet, installs its pop guard and waits, while the
 * sheet checks permission, starts the monitor and lets the record button run start() and then
 * stopAndReturn(). Stage changes go through setStage(), which redraws from the members, so error
 * text and elapsed time must be set before it. The steps are coroutines that may resume after the
 * sheet has closed or been deleted, so they test a QPointer and m_closed after each wait.
 */
#include "features/notes/screens/editor/recorder_sheet.h"

#include "core/clock.h"
#include "data/audio_storage.h"
#include "features/notes/ui/status_colours.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "platform/haptics.h"
#include "services/audio_recorder_service.h"
#include "services/recorder_exception.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// How often the elapsed time on screen is renewed. It has no effect on the length of the take,
// which is a difference of two clock readings.
constexpr qint64 kTickMs = 200;

// A RecorderException carries its own text for the user; any other exception falls back to what(),
// read as UTF-8.
QString userMessage(const std::exception& error)
{
    if (const auto* recorder = dynamic_cast<const RecorderException*>(&error))
        return recorder->message();
    return QString::fromUtf8(error.what());
}

// The level meter under the record button.
class LevelBar : public QWidget
{
public:
    explicit LevelBar(const RecorderSheet& sheet, QWidget* parent) : QWidget(parent), m_sheet(sheet)
    {
        setObjectName(QStringLiteral("recorderSheet.level"));
        setFixedSize(200, 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(uiColours().outlineVariant, 0.5));
        p.drawRoundedRect(rect(), 4, 4);
        // The level is read from the sheet at paint time and clamped, so a reading outside 0 to 1
        // can't draw past the track. A level of 0.5 fills 100 of the 200 pixels.
        const double level = std::clamp(m_sheet.level(), 0.0, 1.0);
        // At 0.02 or less, at most 4 pixels wide, the fill keeps the neutral outline colour; green
        // appears above that.
        p.setBrush(level > 0.02 ? statusGreen() : uiColours().outline);
        p.drawRoundedRect(QRectF(0, 0, width() * level, height()), 4, 4);
    }

private:
    const RecorderSheet& m_sheet;
};

} // namespace

// The round record button that turns into a rounded square while recording.
class RecordButton : public QAbstractButton
{
public:
    explicit RecordButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("recorderSheet.record"));
        setFixedSize(84, 84);
        setCursor(Qt::PointingHandCursor);
    }
    void setRecording(bool recording)
    {
        m_recording = recording;
        setAccessibleName(recording ? QStringLiteral("Stop and save recording") : QStringLiteral("Start recording"));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(uiColours().error);
        // 42 is half of the fixed 84 pixel side, which makes a circle; 18 gives the rounded
        // square. A change of size needs the first radius changed with it.
        p.drawRoundedRect(rect(), m_recording ? 18 : 42, m_recording ? 18 : 42);
        paintIcon(p, rect(), m_recording ? QStringLiteral("stop") : QStringLiteral("mic"), 40, Qt::white);
    }

private:
    bool m_recording = false;
};

RecorderSheet::RecorderSheet(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences,
    AudioStorage& storage, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_service(std::make_unique<AudioRecorderService>(std::move(capture), preferences))
    , m_storage(storage)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("recorderSheet"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 28);
    column->setSpacing(16);

    auto* head = new QWidget(this);
    auto* headRow = new QGridLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    m_title = new TextLabel(QStringLiteral("New recording"), &TypeScale::titleLarge, &ColorScheme::onSurface, head);
    m_title->setObjectName(QStringLiteral("recorderSheet.title"));
    // The title and the close button share one grid cell, so the title stays centred whether or
    // not the button is visible.
    headRow->addWidget(m_title, 0, 0, Qt::AlignCenter);
    auto* closeButton = new IconButton(QStringLiteral("close"), QStringLiteral("Close"), head);
    closeButton->setObjectName(QStringLiteral("recorderSheet.close"));
    connect(closeButton, &QAbstractButton::clicked, this, [this]() { close({}); });
    m_close = closeButton;
    headRow->addWidget(closeButton, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(head);

    auto* body = new QWidget(this);
    // refresh() picks pages by number, so the order in which they are added below matters:
    // checking 0, denied 1, controls 2, failed 3.
    m_stack = new QStackedLayout(body);
    column->addWidget(body, 1);

    // checking
    auto* checking = new QWidget;
    auto* cc = new QVBoxLayout(checking);
    auto* spinner = new CircularProgress;
    spinner->setObjectName(QStringLiteral("recorderSheet.checking"));
    cc->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(checking);

    // denied
    auto* denied = new QWidget;
    auto* dc = new QVBoxLayout(denied);
    dc->setSpacing(12);
    dc->addWidget(new IconLabel(QStringLiteral("mic_off"), 40, &ColorScheme::onSurfaceVariant), 0, Qt::AlignHCenter);
    auto* deniedText = new TextLabel(QStringLiteral(
        "Microphone access is needed to record. Enable it in your system settings, then try again."),
        &TypeScale::bodyMedium, &ColorScheme::onSurface);
    deniedText->setObjectName(QStringLiteral("recorderSheet.deniedText"));
    deniedText->setWordWrap(true);
    deniedText->setAlignment(Qt::AlignCenter);
    dc->addWidget(deniedText);
    auto* deniedRetry = new Button(QStringLiteral("Try again"), ButtonKind::tonal);
    deniedRetry->setObjectName(QStringLiteral("recorderSheet.deniedRetry"));
    connect(deniedRetry, &QAbstractButton::clicked, this, [this]() { checkPermission(); });
    dc->addWidget(deniedRetry, 0, Qt::AlignHCenter);
    dc->addStretch(1);
    m_stack->addWidget(denied);

    // controls (ready and recording)
    auto* controls = new QWidget;
    auto* rc = new QVBoxLayout(controls);
    rc->setSpacing(14);
    m_elapsed = new TextLabel({}, &TypeScale::displaySmall, &ColorScheme::onSurface);
    m_elapsed->setObjectName(QStringLiteral("recorderSheet.elapsed"));
    rc->addWidget(m_elapsed, 0, Qt::AlignHCenter);
    auto* record = new RecordButton(controls);
    // The stage decides what a click means. During a stop the stage is still recording, so a
    // second click reaches stopAndReturn() again, where m_stopping turns it away.
    connect(record, &QAbstractButton::clicked, this, [this]() {
        if (m_stage == Stage::recording)
            stopAndReturn();
        else if (m_stage == Stage::ready)
            start();
    });
    m_record = record;
    rc->addWidget(record, 0, Qt::AlignHCenter);
    m_levelBar = new LevelBar(*this, controls);
    rc->addWidget(m_levelBar, 0, Qt::AlignHCenter);
    m_hint = new TextLabel({}, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    m_hint->setObjectName(QStringLiteral("recorderSheet.hint"));
    rc->addWidget(m_hint, 0, Qt::AlignHCenter);
    rc->addStretch(1);
    m_stack->addWidget(controls);

    // failed
    auto* failed = new QWidget;
    auto* fc = new QVBoxLayout(failed);
    fc->setSpacing(12);
    fc->addWidget(new IconLabel(QStringLiteral("mic_off"), 40, &ColorScheme::error), 0, Qt::AlignHCenter);
    m_failedText = new TextLabel({}, &TypeScale::bodyMedium, &ColorScheme::onSurface);
    m_failedText->setObjectName(QStringLiteral("recorderSheet.error"));
    m_failedText->setWordWrap(true);
    m_failedText->setAlignment(Qt::AlignCenter);
    fc->addWidget(m_failedText);
    auto* logLine = new TextLabel(QStringLiteral("Details were saved to the log \u2014 Settings \u2192 Check my setup."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    logLine->setObjectName(QStringLiteral("recorderSheet.logLine"));
    logLine->setWordWrap(true);
    logLine->setAlignment(Qt::AlignCenter);
    fc->addWidget(logLine);
    auto* retry = new Button(QStringLiteral("Try again"), ButtonKind::tonal);
    retry->setObjectName(QStringLiteral("recorderSheet.retry"));
    connect(retry, &QAbstractButton::clicked, this, [this]() {
        // Leaves the failed page before the new attempt, so the controls show while start() waits.
        // If it fails again, start() returns to the failed page with the new message.
        setStage(Stage::ready);
        start();
    });
    fc->addWidget(retry, 0, Qt::AlignHCenter);
    fc->addStretch(1);
    m_stack->addWidget(failed);

    setMinimumHeight(360);
    // A new level repaints the bar alone; the rest of the sheet doesn't depend on it.
    connect(m_service.get(), &AudioRecorderService::levels, this, [this](double level) {
        m_level = level;
        m_levelBar->update();
    });
    refresh();
    // Comes last because the coroutine runs at once up to its first wait, and its setStage() call
    // already touches the widgets built above.
    checkPermission();
}

RecorderSheet::~RecorderSheet()
{
    m_closed = true;
    if (m_tick)
        m_clock.cancelTimer(m_tick);
    // dispose() starts running inside this destructor, so the level handler is cut off first; it
    // would otherwise write to a sheet that is being torn down.
    disconnect(m_service.get(), nullptr, this, nullptr);
    // Gives the device back; the service goes when the dispose has run.
    auto* service = m_service.release();
    // The service is released from its unique_ptr because disposal may finish after the sheet is
    // gone. It then serves as the context of its own completion callback, which deletes it.
    QCoro::Task<> disposing = service->dispose();
    QCoro::connect(std::move(disposing), service, [service]() { service->deleteLater(); });
}

void RecorderSheet::setStage(Stage stage)
{
    m_stage = stage;
    refresh();
}

void RecorderSheet::refresh()
{
    const bool recording = m_stage == Stage::recording;
    m_title->setText(recording ? QStringLiteral("Recording\u2026") : QStringLiteral("New recording"));
    // Closing by the button isn't offered during a take; it ends through the record button or a
    // back request, both of which keep the recording.
    m_close->setVisible(!recording);
    switch (m_stage) {
    case Stage::checking:
        m_stack->setCurrentIndex(0);
        break;
    case Stage::denied:
        m_stack->setCurrentIndex(1);
        break;
    case Stage::ready:
    // Ready and recording share the controls page and differ in the title, button shape, hint and
    // close button.
    case Stage::recording:
        m_stack->setCurrentIndex(2);
        break;
    case Stage::failed:
        m_stack->setCurrentIndex(3);
        break;
    }
    m_elapsed->setText(formatDuration(std::chrono::microseconds(m_elapsedUs)));
    m_record->setRecording(recording);
    m_hint->setText(recording ? QStringLiteral("Tap to stop & save") : QStringLiteral("Tap to start recording"));
    m_failedText->setText(m_error);
}

QCoro::Task<> RecorderSheet::checkPermission()
{
    QPointer<RecorderSheet> self(this);
    setStage(Stage::checking);
    QCoro::Task<bool> asking = m_service->hasPermission();
    const bool allowed = co_await std::move(asking);
    // self is tested first because m_closed is a member and can't be read once the sheet is
    // deleted. m_closed covers a sheet that has closed but still exists.
    if (!self || m_closed)
        co_return;
    if (!allowed) {
        setStage(Stage::denied);
        co_return;
    }
    try {
        QCoro::Task<> monitor = m_service->startMonitor();
        co_await std::move(monitor);
    } catch (const std::exception& error) {
        // The exception may arrive after a wait too, so the same test is needed before the members
        // are written.
        if (!self || m_closed)
            co_return;
        m_error = userMessage(error);
        setStage(Stage::failed);
        co_return;
    }
    if (!self || m_closed)
        co_return;
    setStage(Stage::ready);
}

QCoro::Task<> RecorderSheet::start()
{
    QPointer<RecorderSheet> self(this);
    Haptics::current().medium();
    // The name holds whole milliseconds: a clock reading of 5000250 microseconds gives
    // "rec_5000.wav".
    const QString name = QStringLiteral("rec_") + QString::number(m_clock.now().microsecondsSinceEpoch() / 1000) + QStringLiteral(".wav");
    try {
        QCoro::Task<QString> resolving = m_storage.resolve(name);
        QString path = co_await std::move(resolving);
        if (!self || m_closed)
            co_return;
        m_path = path;
        QCoro::Task<> starting = m_service->start(path);
        co_await std::move(starting);
    } catch (const std::exception& error) {
        if (!self || m_closed)
            co_return;
        m_error = userMessage(error);
        setStage(Stage::failed);
        co_return;
    }
    if (!self || m_closed)
        co_return;
    // Reset before setStage(), so the page opens at zero and not at the length of an earlier
    // attempt.
    m_elapsedUs = 0;
    // Read once the service has started, so the time spent starting isn't counted. The monotonic
    // clock keeps a change of the system time out of the length.
    m_startUs = m_clock.monotonicMicroseconds();
    setStage(Stage::recording);
    tick();
}

// Arms one timer shot, which arms the next while the stage is still recording; any other stage
// ends the chain.
void RecorderSheet::tick()
{
    m_tick = m_clock.startTimer(kTickMs, [this]() {
        // This shot is spent, so its id is cleared before anything else; the other methods take a
        // nonzero m_tick for a timer still to be cancelled.
        m_tick = 0;
        if (m_stage != Stage::recording)
            return;
        m_elapsedUs = m_clock.monotonicMicroseconds() - m_startUs;
        refresh();
        tick();
    });
}

QCoro::Task<> RecorderSheet::stopAndReturn()
{
    // A stop asked while one runs does nothing.
    if (m_stopping)
        co_return;
    // Stays set during the wait below, where the stage is still recording and a click or back
    // request could call in again.
    m_stopping = true;
    QPointer<RecorderSheet> self(this);
    Haptics::current().medium();
    // Stopped before the wait; a tick during it would go on raising m_elapsedUs.
    if (m_tick) {
        m_clock.cancelTimer(m_tick);
        m_tick = 0;
    }
    const bool wasRecording = m_stage == Stage::recording;
    if (wasRecording)
        m_elapsedUs = m_clock.monotonicMicroseconds() - m_startUs;
    try {
        QCoro::Task<> stopping = m_service->stop();
        co_await std::move(stopping);
    } catch (const std::exception& error) {
        if (!self || m_closed)
            co_return;
        // Cleared so that a take started by "Try again" can be stopped in its turn.
        m_stopping = false;
        if (dynamic_cast<const RecorderException*>(&error))
            m_error = userMessage(error);
        else
            m_error = QStringLiteral("The recording couldn\u2019t be saved: ") + QString::fromUtf8(error.what());
        setStage(Stage::failed);
        co_return;
    }
    if (!self || m_closed)
        co_return;
    m_stopping = false;
    // Called outside a recording, this closes the sheet with no result.
    if (m_path.isEmpty() || !wasRecording) {
        close({});
        co_return;
    }
    AudioAttachment take;
    take.createdAt = m_clock.now();
    // The attachment keeps the bare file name, not the resolved path.
    take.fileName = QFileInfo(m_path).fileName();
    take.durationMs = m_elapsedUs / 1000;
    close(QVariant::fromValue(take));
}

bool RecorderSheet::allowPop()
{
    if (m_stage != Stage::recording)
        return true;
    // The pop is refused now because the stop finishes later and closes the route itself with the
    // take. If the stop fails, the stage becomes failed and the next back request is let through.
    stopAndReturn();
    return false;
}

void RecorderSheet::close(const QVariant& result)
{
    if (m_closed)
        return;
    // Set before the route is closed, so a repeated call does nothing and a waiting coroutine
    // gives up when it resumes.
    m_closed = true;
    if (m_tick) {
        m_clock.cancelTimer(m_tick);
        m_tick = 0;
    }
    if (auto* route = Route::of(this)) {
        // After a take the stage is still recording, so the guard, if asked again, would refuse
        // and start another stop. It is removed before the route closes.
        route->setPopGuard({});
        if (auto* navigator = route->navigator())
            navigator->closeRoute(route, result);
    }
}

void RecorderSheet::paintEvent(QPaintEvent*) {}

QCoro::Task<std::optional<AudioAttachment>> showRecorderSheet(QWidget* context,
    std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences, AudioStorage& storage, Clock& clock)
{
    auto* sheet = new RecorderSheet(std::move(capture), preferences, storage, clock);
    QPointer<RecorderSheet> guarded(sheet);
    BottomSheetOptions options;
    options.fullHeight = true;
    options.dismissible = false;
    options.name = QStringLiteral("recorderSheet");
    // The task is kept and awaited further down: the guard and the focus have to be set while the
    // sheet is open, not after it has answered.
    QCoro::Task<QVariant> shown = showBottomSheet(context, sheet, options);
    if (auto* route = Route::of(sheet))
        route->setPopGuard([guarded]() { return !guarded || guarded->allowPop(); });
    sheet->setFocus();
    const QVariant result = co_await std::move(shown);
    // close({}) delivers an invalid QVariant, which becomes an empty optional here.
    if (!result.isValid() || !result.canConvert<AudioAttachment>())
        co_return std::nullopt;
    co_return result.value<AudioAttachment>();
}
