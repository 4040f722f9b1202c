/*
 * Tests the microphone step by step and shows each result as a card, with a device list, a report
 * to copy and hints for common problems. The constructor loads the devices and starts run(), which
 * checks permission, devices, opening, signal level and writing a file in that order. Each result
 * is added to m_checks and drawn by rebuild(), which makes the page's content anew from the
 * members. Picking a device saves it and starts the test again. The coroutines hold a QPointer to
 * the page, because it may go while they wait.
 */
#include "features/settings/recording_diagnostics_screen.h"

#include "core/app_info.h"
#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/clock_wait.h"
#include "core/preferences.h"
#include "features/settings/recording_diagnostics_texts.h"
#include "features/settings/settings_card.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/section_label.h"
#include "kit/theme/brightness.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "platform/sharing.h"
#include "services/audio_recorder_service.h"
#include "services/recorder_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kTag = QStringLiteral("diagnostics");

// A RecorderException carries its message and cause apart, and both are shown; for any other
// exception only what() is available.
QString errorText(const std::exception& e)
{
    if (const auto* recorder = dynamic_cast<const RecorderException*>(&e))
        return recorder->message() + QStringLiteral(" — ") + recorder->cause();
    return QString::fromUtf8(e.what());
}

// An empty string is the stored form of "no particular device", so it needs a readable name in the
// log and the report.
QString inputName(const QString& chosen) { return chosen.isEmpty() ? QStringLiteral("system default") : chosen; }

// With warning set, background, icon and both texts change together to the error container
// colours, so the text stays matched to its background.
QWidget* fixCard(const QString& name, const QString& icon, const QString& title, const QString& text, bool warning)
{
    auto* card = new Surface(warning ? &ColorScheme::errorContainer : &ColorScheme::surfaceContainerHigh,
        CornerRadii::all(20));
    card->setObjectName(name);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(new IconLabel(icon, 24, warning ? &ColorScheme::onErrorContainer : &ColorScheme::onSurfaceVariant), 0,
        Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* heading = new TextLabel(title, &TypeScale::titleSmall,
        warning ? &ColorScheme::onErrorContainer : &ColorScheme::onSurface);
    heading->setWeight(700);
    heading->setWordWrap(true);
    auto* body = new TextLabel(text, &TypeScale::bodySmall,
        warning ? &ColorScheme::onErrorContainer : &ColorScheme::onSurfaceVariant);
    body->setWordWrap(true);
    texts->addWidget(heading);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    return card;
}

} // namespace

RecordingDiagnosticsScreen::RecordingDiagnosticsScreen(std::shared_ptr<MicrophoneRecording> capture,
    Preferences& preferences, std::shared_ptr<Sharing> sharing, QString dataDir, QWidget* parent)
    : QWidget(parent)
    , m_capture(std::move(capture))
    , m_preferences(preferences)
    , m_sharing(std::move(sharing))
    , m_dataDir(std::move(dataDir))
{
    setObjectName(QStringLiteral("diagnostics"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageAppBar(QStringLiteral("Check my setup")));
    auto* column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(16, 8, 16, 32);
    m_chosen = preferences.getString(QLatin1String(kInputKey)).value_or(QString());
    // The body learns whether its height follows its width from what it holds at first.
    loadDevices();
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(column, 520));
    scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(scroll, 1);
    // The check mark's green depends on the look.
    connect(&UiTheme::instance(), &UiTheme::changed, this, &RecordingDiagnosticsScreen::rebuild);
    // Started last, when m_chosen and the layout are ready: the coroutine runs at once up to its
    // first real wait, and in that stretch it already logs the chosen input and calls rebuild().
    fireAndForget(run());
}

// A missing capture facility and a failing device query both end as an empty list, for which
// rebuild() leaves out the whole microphone section.
void RecordingDiagnosticsScreen::loadDevices()
{
    try {
        m_devices = m_capture ? m_capture->captureDevices() : QList<CaptureDevice>{};
    } catch (const std::exception&) {
        m_devices.clear();
    }
    m_chosen = m_preferences.getString(QLatin1String(kInputKey)).value_or(QString());
    rebuild();
}

// Runs the whole self-test once. The values it needs are copied into locals, so a test that has
// begun goes on to its end, file removal and dispose() included, even if the page is destroyed;
// only the drawing and the finished signal are then dropped.
QCoro::Task<> RecordingDiagnosticsScreen::run()
{
    // One test at a time: a call during a running test returns without starting another and
    // without emitting finished.
    if (m_running)
        co_return;
    QPointer<RecordingDiagnosticsScreen> self(this);
    const std::shared_ptr<MicrophoneRecording> capture = m_capture;
    Preferences& preferences = m_preferences;
    const QString recordings = m_dataDir + QStringLiteral("/recordings");
    QList<DiagnosticCheck> checks;
    double peak = 0;
    bool opened = false;
    // Every result shows as it comes, while the page does.
    const auto add = [&](DiagnosticCheck check) {
        // The local list is the one that counts, since the closing log line needs it even without
        // a page; m_checks is a copy for drawing and for the report.
        checks << check;
        if (self) {
            self->m_checks = checks;
            self->rebuild();
        }
    };
    // Nothing has been awaited yet, so the members can still be used directly; after the first
    // wait everything goes through self. Old results are cleared first, so the page never mixes
    // two tests.
    m_running = true;
    m_checks.clear();
    m_peak = 0;
    rebuild();

    AppLog::log(kTag, QStringLiteral("mic self-test started (") + AppLog::buildStampLabel()
            + QStringLiteral(") · chosen input: ") + inputName(m_chosen) + QStringLiteral(" · inputs: ")
            + (capture ? AudioRecorderService::describeCaptureDevices(*capture)
                       : QStringLiteral("NONE — no capture facility")));

    if (!capture) {
        add({QStringLiteral("Capture devices"), false, QStringLiteral("NONE — no capture facility")});
    } else {
        // Each test makes its own service, so nothing carries over from an earlier run, and ends
        // it with dispose() below.
        auto service = std::make_unique<AudioRecorderService>(capture, preferences);
        // A refused permission is recorded but doesn't end the test: the steps below still run,
        // and their errors may tell more.
        const bool permitted = co_await service->hasPermission();
        add({QStringLiteral("Microphone permission"), permitted,
            permitted ? QStringLiteral("granted") : QStringLiteral("DENIED — enable it in system settings")});
        const QString devices = AudioRecorderService::describeCaptureDevices(*capture);
        // The result hangs on the wording: a description that starts with "NONE" means no device.
        // If describeCaptureDevices() words that differently, this check would pass without a
        // microphone.
        add({QStringLiteral("Capture devices"), !devices.startsWith(QStringLiteral("NONE")), devices});

        // Keeps the error beyond the try block, where it decides whether the signal and writing
        // checks run at all; without an open microphone they would have nothing to measure.
        std::optional<QString> openError;
        try {
            // The handler writes to the local peak, keeping the largest level heard. It is
            // connected before the monitor starts, so early levels count, and cut off before the
            // monitor stops.
            const QMetaObject::Connection levels = QObject::connect(
                service.get(), &AudioRecorderService::levels, service.get(), [&peak](double level) {
                    peak = std::max(peak, level);
                });
            co_await service->startMonitor();
            opened = true;
            add({QStringLiteral("Open microphone"), true, QStringLiteral("capture device opened")});
            co_await ClockWait(2000);
            QObject::disconnect(levels);
            co_await service->stopMonitor();
        } catch (const std::exception& e) {
            openError = errorText(e);
        }
        if (openError) {
            add({QStringLiteral("Open microphone"), false, *openError});
        } else {
            // Must be set before the result is added: add() calls rebuild(), which reads m_peak to
            // decide whether the hint about a silent microphone is needed.
            if (self)
                self->m_peak = peak;
            // A peak of 0.012 passes and reads "peak 1%", since 1.2 is rounded; a peak of exactly
            // 0.005 still counts as silent.
            add({QStringLiteral("Signal"), peak > 0.005,
                peak > 0.005 ? QStringLiteral("level detected (peak %1%)").arg(std::lround(peak * 100))
                             : QStringLiteral("mic opened but SILENT — if you were quiet during the test that is fine; "
                                              "otherwise pick a different microphone below and make some noise when the "
                                              "test reruns.")});
            std::optional<DiagnosticCheck> written;
            // The current time in the name keeps the test file apart from those of earlier tests.
            const QString path = recordings + QStringLiteral("/diag_")
                + QString::number(Clock::instance().now().millisecondsSinceEpoch()) + QStringLiteral(".wav");
            try {
                QDir().mkpath(recordings);
                co_await service->start(path);
                co_await ClockWait(400);
                co_await service->stop();
                // A missing file counts as size 0. A plain WAV header takes 44 bytes, so a file of
                // just 44 bytes holds no sound and fails, while 45 passes.
                const qint64 size = QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
                written = DiagnosticCheck{QStringLiteral("Write recording"), size > 44,
                    size > 44 ? QStringLiteral("test file written (%1 bytes) — recording works").arg(size)
                              : QStringLiteral("recording started but the file is missing/empty")};
            } catch (const std::exception& e) {
                written = DiagnosticCheck{QStringLiteral("Write recording"), false, errorText(e)};
            }
            // Nothing of the test stays behind.
            if (QFile::exists(path))
                QFile::remove(path);
            // Both the try block and its handler fill in the result, so it can be dereferenced
            // here. It is added after the removal, so the file is already dealt with when the card
            // appears.
            add(*written);
        }
        // Reached whether the microphone opened or not, because the errors of both try blocks were
        // turned into results above.
        co_await service->dispose();
    }

    // Gives one log line such as "Microphone permission=ok, Capture devices=ok, Open
    // microphone=FAIL". The peak is appended only if the microphone opened, since otherwise
    // nothing was measured.
    QStringList summary;
    for (const DiagnosticCheck& check : checks)
        summary << check.label + QStringLiteral("=") + (check.ok ? QStringLiteral("ok") : QStringLiteral("FAIL"));
    AppLog::log(kTag, QStringLiteral("self-test done: ") + summary.join(QStringLiteral(", "))
            + (opened ? QStringLiteral(" peak=") + QString::number(peak, 'f', 3) : QString()));
    if (self) {
        // Cleared before the rebuild, which would otherwise leave the buttons disabled and the
        // progress ring turning. The signal comes last, so a listener finds the final results, and
        // it is sent after failed checks as well.
        self->m_running = false;
        self->rebuild();
        emit self->finished();
    }
}

// Takes the name by value because the text must outlive the click that started the coroutine. An
// empty name selects the system default.
QCoro::Task<> RecordingDiagnosticsScreen::pickDevice(QString name)
{
    QPointer<RecordingDiagnosticsScreen> self(this);
    // Saved before run() is called, because the service made there is handed these same
    // preferences. If the page goes during the save, the choice is kept but no test starts.
    co_await m_preferences.setString(QLatin1String(kInputKey), name);
    if (!isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    self->m_chosen = name;
    self->rebuild();
    AppLog::log(kTag, QStringLiteral("input device set to \"") + inputName(name) + QStringLiteral("\""));
    co_await self->run();
}

QString RecordingDiagnosticsScreen::reportHead() const
{
    QString text;
    const auto line = [&text](const QString& l) { text += l + QLatin1Char('\n'); };
    line(QStringLiteral("Melvarra recording diagnostics"));
    line(AppLog::buildStampLabel() + QStringLiteral(" · ") + QLatin1String(appinfo::kPlatform) + QStringLiteral(" · ")
        + AppLog::osVersionLabel());
    line(QStringLiteral("date ") + Clock::instance().now().toIsoString());
    line(QStringLiteral("chosen input: ") + inputName(m_chosen));
    line({});
    // "[ok]" is padded with two spaces to the six characters of "[FAIL]", so the labels line up in
    // a fixed-width font.
    for (const DiagnosticCheck& check : m_checks)
        line((check.ok ? QStringLiteral("[ok]  ") : QStringLiteral("[FAIL]")) + QStringLiteral(" ") + check.label
            + QStringLiteral(": ") + check.detail);
    line({});
    line(QStringLiteral("── recent log ──"));
    return text;
}

QCoro::Task<> RecordingDiagnosticsScreen::copyReport()
{
    QPointer<RecordingDiagnosticsScreen> self(this);
    const std::shared_ptr<Sharing> sharing = m_sharing;
    // The head is put together before the wait, while the page surely exists and its results
    // belong together; only the log tail is fetched afterwards.
    QString text = reportHead();
    text += co_await AppLog::tail() + QLatin1Char('\n');
    if (sharing)
        co_await sharing->copyText(text);
    if (isStillShown(QPointer<QWidget>(self.data())))
        if (SnackBarHost* host = SnackBarHost::of(self)) {
            host->hideCurrent();
            host->show(QStringLiteral("Report copied — paste it into a message."));
        }
}

// Replaces the whole content instead of updating it, so every change of state, device or theme
// takes the same path and no widget can show an old value.
void RecordingDiagnosticsScreen::rebuild()
{
    if (m_content) {
        // Deleted later, not at once, because the call may come from a click on a button or tile
        // inside this very content, whose signal is still being handled. Hiding it keeps the old
        // content from taking up room beside the new one until then.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // Starts false for an empty list, so a page without results doesn't claim that everything is
    // good.
    bool allOk = !m_checks.isEmpty();
    bool signalGood = false;
    for (const DiagnosticCheck& check : m_checks) {
        allOk = allOk && check.ok;
        // The label must be spelled as in run(). The limit is stricter than the one for passing: a
        // peak of 0.01 passes the check, yet the hint about a silent microphone is still shown;
        // 0.03 removes it.
        if (check.label == QLatin1String("Signal") && check.ok && m_peak > 0.02)
            signalGood = true;
    }
    auto* summary = new TextLabel(m_running ? QStringLiteral("Testing the microphone — make a little noise…")
            : allOk ? QStringLiteral("Everything looks good. If recording still fails, copy the report below and send it to us.")
                    : QStringLiteral("Something is off — the failing line below usually names the fix. Copy the report and "
                                     "send it to us."),
        &TypeScale::bodyLarge);
    summary->setObjectName(QStringLiteral("diagnostics.summary"));
    summary->setWordWrap(true);
    col->addWidget(summary);

    const bool dark = uiTheme().brightness == Brightness::dark;
    // These greens are fixed values and not theme roles, so they don't follow a theme change by
    // themselves; the rebuild on that change picks the other one.
    const QColor green = QColor::fromRgba(dark ? 0xFF22C55E : 0xFF166534);
    for (int i = 0; i < m_checks.size(); ++i) {
        const DiagnosticCheck& check = m_checks[i];
        auto* card = new Card;
        card->setObjectName(QStringLiteral("diagnostics.check.%1").arg(i));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        auto* icon = check.ok ? new IconLabel(QStringLiteral("check_circle"), 22, green)
                              : new IconLabel(QStringLiteral("error"), 22, &ColorScheme::error);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* label = new TextLabel(check.label, &TypeScale::titleSmall);
        label->setWeight(700);
        auto* detail = new TextLabel(check.detail, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
        detail->setWordWrap(true);
        texts->addWidget(label);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        col->addWidget(card);
    }
    if (m_running) {
        auto* ring = new CircularProgress;
        ring->setDiameter(32);
        ring->setFixedSize(32, 32);
        col->addWidget(ring, 0, Qt::AlignHCenter);
    }

    if (!m_devices.isEmpty()) {
        col->addSpacing(8);
        col->addWidget(new SectionLabel(QStringLiteral("Microphone — used by all recording & the tuner")));
        auto* devices = new SettingsCard;
        // Shared by the default entry and the real devices. The value is what a click saves and
        // what m_chosen is compared with for the check mark; the default entry uses an empty one,
        // just as m_chosen is empty when nothing is stored.
        const auto tile = [this, devices](const QString& name, const QString& title, const QString& subtitle,
                              const QString& icon, const QString& value) {
            auto* t = new ListTile(icon, title, subtitle);
            t->setObjectName(name);
            t->setTitleMaximumLines(2);
            if (m_chosen == value) {
                auto* mark = new IconLabel(QStringLiteral("check"), 22, &ColorScheme::primary);
                t->setTrailingWidget(mark);
            }
            t->setClickable(true);
            // Locked during a test, since run() would return at once and the new device would be
            // saved but not tested.
            t->setEnabled(!m_running);
            connect(t, &ListTile::clicked, this, [this, value] { fireAndForget(pickDevice(value)); });
            devices->addRow(t);
        };
        tile(QStringLiteral("diagnostics.device.default"), QStringLiteral("System default"), {},
            QStringLiteral("settings_voice"), QString());
        for (int i = 0; i < m_devices.size(); ++i)
            tile(QStringLiteral("diagnostics.device.%1").arg(i), m_devices[i].name,
                m_devices[i].isDefault ? QStringLiteral("current system default") : QString(), QStringLiteral("mic"),
                m_devices[i].name);
        col->addWidget(devices);
    }

    auto* buttons = new QHBoxLayout;
    auto* copy = new Button(QStringLiteral("Copy full report"), ButtonKind::filled);
    copy->setObjectName(QStringLiteral("diagnostics.copyReport"));
    copy->setIconName(QStringLiteral("content_copy"));
    // A report copied halfway through would lack the later checks, so copying waits for the end of
    // the test.
    copy->setEnabled(!m_running);
    connect(copy, &Button::clicked, this, [this] { fireAndForget(copyReport()); });
    auto* again = new Button(QStringLiteral("Run the test again"), ButtonKind::outlined);
    again->setObjectName(QStringLiteral("diagnostics.runAgain"));
    again->setIconName(QStringLiteral("refresh"));
    again->setEnabled(!m_running);
    connect(again, &Button::clicked, this, [this] { fireAndForget(run()); });
    buttons->addWidget(copy);
    buttons->addWidget(again);
    buttons->addStretch(1);
    col->addSpacing(6);
    col->addLayout(buttons);
    // The line is left out when there is no log file to point to; its text can be selected, so the
    // path can be copied.
    if (const std::optional<QString> path = AppLog::logPath()) {
        auto* logLine = new TextLabel(QStringLiteral("Full log file: ") + *path, &TypeScale::bodySmall,
            &ColorScheme::onSurfaceVariant);
        logLine->setObjectName(QStringLiteral("diagnostics.logPath"));
        logLine->setWordWrap(true);
        logLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
        col->addWidget(logLine);
    }

    // The hints appear only after the test, when m_peak is settled; during it the silent hint
    // would show until the signal check came in. The second hint doesn't depend on the result,
    // because the test doesn't measure thin or broken sound.
    if (!m_running) {
        col->addSpacing(8);
        col->addWidget(new SectionLabel(QStringLiteral("Common fixes")));
        if (!signalGood)
            col->addWidget(fixCard(QStringLiteral("diagnostics.fix.silent"), QStringLiteral("mic_off"),
                QStringLiteral("No sound from the mic?"),
                diagnosticstexts::silentFix(), true));
        col->addWidget(fixCard(QStringLiteral("diagnostics.fix.thin"), QStringLiteral("headset_mic"),
            QStringLiteral("Voice thin or dropping in and out when you record?"),
            diagnosticstexts::thinFix(), false));
    }
    col->addStretch(1);
    m_column->addWidget(m_content);
}
