/*
 * Shows the compensation of the current route in a dialog, lets the user slide, measure or reset
 * it, and stores the outcome once the dialog has closed. The slider, the buttons and the probe run
 * write to one shared DialogState, which the saving code reads afterwards; the dialog's own
 * handlers leave the stored compensation alone until then. While a probe runs, the controls are
 * disabled so that its result can't compete with a change by hand.
 */
#include "features/practice/screens/studio/sync_calibration.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/preferences.h"
#include "features/practice/engine/take_log_sink.h"
#include "features/practice/screens/studio/adjustment_dialog.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/practice/screens/studio/studio_latency_probe.h"
#include "features/practice/screens/studio/studio_sync.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/slider.h"
#include "kit/ui/text_label.h"

#include <QFontMetrics>
#include <QPointer>

#include <cmath>
#include <memory>

namespace {

// Held by shared_ptr because the handlers, a probe run and the code after the dialog all use it,
// and the widgets may be gone by then.
struct DialogState {
    double value = 90;
    bool measuring = false;
    // Set by Reset and cleared by a successful measurement; moving the slider leaves it set, so
    // the save also compares the value.
    bool reset = false;
};

QString msText(double value)
{
    return QStringLiteral("%1 ms").arg(std::lround(value));
}

} // namespace

QCoro::Task<> SyncCalibration::calibrateSync(DemoStudioState& s)
{
    if (s.locked())
        co_return;
    QPointer<DemoStudioState> state(&s);
    // The route is brought up to date first, so that the value shown belongs to the route it will
    // be saved under.
    QCoro::Task<> refreshing = StudioSync::refreshSyncRoute(s);
    co_await std::move(refreshing);
    if (!state || !s.stillShown())
        co_return;
    auto d = std::make_shared<DialogState>();
    d->value = s.m_syncCompMs;

    auto* dialog = new AdjustmentDialog(QStringLiteral("syncDialog"), QStringLiteral("Recording sync"));
    auto* value = new TextLabel(msText(d->value), &TypeScale::headlineMedium, &ColorScheme::onSurface);
    value->setObjectName(QStringLiteral("syncDialog.value"));
    value->setWeight(800);
    dialog->addRow(value);
    auto* slider = new Slider(0, 900);
    slider->setObjectName(QStringLiteral("syncDialog.slider"));
    // 180 divisions over 0 to 900 make steps of 5 ms.
    slider->setDivisions(180);
    slider->setValue(std::clamp(d->value, 0.0, 900.0));
    slider->setValueLabel([](double v) { return msText(v); });
    dialog->addRow(slider);
    auto* message = new TextLabel(QString(), &TypeScale::bodyMedium, &ColorScheme::primary);
    message->setObjectName(QStringLiteral("syncDialog.message"));
    message->setWeight(600);
    message->setWordWrap(true);
    // Room for the longest message from the start: the dialog is sized once, when it opens.
    message->setMinimumHeight(QFontMetrics(message->font()).lineSpacing() * 3 + 4);
    dialog->addRow(message);
    for (const char* text :
        {"The fallback for your device's speaker + microphone delay. Takes recorded over a backing measure this "
         "automatically, so you rarely need it — but if headphone layers consistently land LATE against the backing, "
         "increase it; EARLY, decrease it.",
            "Measure plays a few loud pings and times them through your mic — take headphones OFF, raise the volume, keep "
            "the room quiet."}) {
        auto* note = new TextLabel(QString::fromUtf8(text), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
        note->setWordWrap(true);
        dialog->addRow(note);
    }
    QObject::connect(slider, &Slider::changed, value, [d, value](double v) {
        d->value = v;
        value->setText(msText(v));
    });
    Button* measure = nullptr;
    Button* reset = nullptr;
    Button* done = nullptr;
    auto showMessage = [message, dialog](const QString& text) {
        message->setText(text);
        dialog->updateGeometry();
    };
    // The handler stays empty here: the real one captures reset and done by value, so it can be
    // connected only after those buttons exist.
    measure = dialog->addButton(QStringLiteral("Measure"), ButtonKind::text, QStringLiteral("measure"), [] {});
    measure->setIconName(QStringLiteral("equalizer"));
    reset = dialog->addButton(QStringLiteral("Reset"), ButtonKind::text, QStringLiteral("reset"), [d, slider, value] {
        d->value = StudioSync::kRouteDefaultCompMs;
        d->reset = true;
        slider->setValue(d->value);
        value->setText(msText(d->value));
    });
    done = dialog->addCloseButton(QStringLiteral("Done"), ButtonKind::filled, QStringLiteral("done"));
    QPointer<AdjustmentDialog> guard(dialog);
    // The dialog is the context object, so the connection ends with it.
    QObject::connect(measure, &Button::clicked, dialog, [d, guard, state, slider, value, measure, reset, done, showMessage] {
        // The coroutine lambda captures nothing and takes all it needs as parameters. Parameters
        // are copied into the coroutine frame, whereas captures would live in run, which is
        // destroyed when the click handler returns while the probe is still waiting.
        auto run = [](std::shared_ptr<DialogState> d, QPointer<AdjustmentDialog> guard, QPointer<DemoStudioState> state,
                       Slider* slider, TextLabel* value, Button* measure, Button* reset, Button* done,
                       std::function<void(const QString&)> showMessage) -> QCoro::Task<> {
            // Capturing by reference works because setBusy lives in the same coroutine frame as
            // these parameters.
            auto setBusy = [&](bool busy) {
                d->measuring = busy;
                for (QWidget* w : {static_cast<QWidget*>(slider), static_cast<QWidget*>(measure), static_cast<QWidget*>(reset),
                         static_cast<QWidget*>(done)})
                    w->setEnabled(!busy);
                measure->setIconName(busy ? QStringLiteral("hourglass_top") : QStringLiteral("equalizer"));
            };
            setBusy(true);
            showMessage(QStringLiteral("Listening… keep quiet for 6 seconds."));
            if (!state)
                co_return;
            QCoro::Task<std::optional<ProbeResult>> probing = StudioLatencyProbe::run(*state);
            const std::optional<ProbeResult> result = co_await std::move(probing);
            // The dialog or the studio may have gone during the probe; the raw widget pointers are
            // used again only once both are known to exist.
            if (!guard || !state)
                co_return;
            setBusy(false);
            if (!result) {
                showMessage(state->m_probeFailure == ProbeFailure::silentCapture
                        ? QStringLiteral("The microphone sent no audio at all — check the mic permission and that no other "
                                         "app is holding it, then try again.")
                        : QStringLiteral("Couldn't hear the pings — remove headphones, raise the volume and try again."));
                co_return;
            }
            d->value = result->compMs;
            // A measured value counts as calibrated even when it happens to be 90 ms.
            d->reset = false;
            slider->setValue(d->value);
            value->setText(msText(d->value));
            // The spread is halved and rounded up: 7 ms shows as ±4.
            showMessage(QStringLiteral("Measured %1 ms (±%2 ms over %3 pings). Saved on Done.")
                            .arg(result->compMs)
                            .arg(long(std::ceil(result->spreadMs / 2)))
                            .arg(result->matched));
        };
        if (!d->measuring)
            fireAndForget(run(d, guard, state, slider, value, measure, reset, done, showMessage));
    });
    QCoro::Task<QVariant> shown = showDialog(s.view(), dialog, true, QStringLiteral("syncDialog"));
    // Resumes when the dialog has closed; everything below is the save.
    co_await std::move(shown);
    if (!state || !s.stillShown())
        co_return;
    // Only a reset value that still reads 90 makes the route uncalibrated, and then the next
    // measured lag replaces it outright. Reset followed by a move to 120, or 90 set by hand
    // without Reset, counts as calibrated.
    const bool backToDefault = d->reset && std::lround(d->value) == StudioSync::kRouteDefaultCompMs;
    s.m_syncCompMs = int(std::lround(d->value));
    s.m_syncCalibrated = !backToDefault;
    // A pending outlier was judged against the previous value, so it must not confirm a later lag
    // against the new one.
    s.m_syncPendingMs.reset();
    s.rebuild();
    Preferences& prefs = s.scope().preferences();
    fireAndForget(prefs.setInt(StudioSync::syncCompKey(s.m_route), s.m_syncCompMs));
    fireAndForget(prefs.setBool(StudioSync::syncCompCalKey(s.m_route), s.m_syncCalibrated));
    fireAndForget(prefs.remove(StudioSync::syncPendingKey(s.m_route)));
    StudioSync(s).passToMixer();
    TakeLogSink::current().log(QStringLiteral("demo"),
        QStringLiteral("sync dialog saved: comp=%1 route=%2 calibrated=%3")
            .arg(s.m_syncCompMs)
            .arg(s.m_route)
            .arg(s.m_syncCalibrated ? QStringLiteral("true") : QStringLiteral("false")));
}
