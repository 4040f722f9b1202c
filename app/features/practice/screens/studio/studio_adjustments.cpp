/*
 * Changes how one layer is heard by storing settings through the performances controller. The card
 * handlers wait for the store and then hand a final value to the mixer. The dialogs edit a shared
 * working value: pan is stored once after its dialog closes, while trim, fades and timing are
 * stored at each slider change. Since the studio can go away during a wait, each flow keeps a
 * QPointer to the state and checks it before using m_state again.
 */
#include "features/practice/screens/studio/studio_adjustments.h"

#include "core/async.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/adjustment_dialog.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/slider.h"
#include "kit/ui/text_label.h"

#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

TextLabel* note(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The sign picks the side and the magnitude gives the percentage, so -0.3 becomes 30 and reads
// "Left 30%". Only an exact zero reads "Centre".
QString StudioAdjustments::panLabel(double pan)
{
    if (pan == 0.0)
        return QStringLiteral("Centre");
    const long percent = std::lround(std::abs(pan) * 100);
    return (pan > 0 ? QStringLiteral("Right %1%") : QStringLiteral("Left %1%")).arg(percent);
}

qint64 StudioAdjustments::trimLimit(qint64 durationMs)
{
    // A layer of 20,000 ms may lose 10,000 at each end. One of 60,000 gives 30,000, cut to 15,000,
    // and one of 1,200 gives 600, raised to 1,000.
    return std::clamp<qint64>(durationMs > 0 ? durationMs / 2 : 10'000, 1'000, 15'000);
}

QString StudioAdjustments::secs(double ms)
{
    return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral("s");
}

// Rounds the magnitude and takes the direction from the sign, so -34.6 reads "35 ms earlier".
QString StudioAdjustments::timingHeadline(double offset)
{
    if (offset == 0.0)
        return QStringLiteral("On the grid");
    const long rounded = std::lround(std::abs(offset));
    return offset > 0 ? QStringLiteral("%1 ms later").arg(rounded) : QStringLiteral("%1 ms earlier").arg(rounded);
}

// Reads m_state at once, so a caller that has waited must first check that the state still exists.
void StudioAdjustments::reportFailure(std::exception_ptr error) const
{
    if (m_state.stillShown())
        m_state.showMessage(describeException(error), 7000);
}

// Passes each slider move to the controller together with the final flag, but touches the mixer
// only on release and only after the store succeeded. After a failure the mixer keeps the volume
// it had.
QCoro::Task<> StudioAdjustments::volumeChanged(TrackPtr track, double volume, bool final)
{
    QPointer<DemoStudioState> state(&m_state);
    std::exception_ptr failure;
    try {
        QCoro::Task<> setting = m_state.performances().setTrackVolume(track, volume, final);
        co_await std::move(setting);
    } catch (const std::exception&) {
        // Kept for later instead of being reported here, so that the one check of the state below
        // covers both success and failure.
        failure = std::current_exception();
    }
    if (!state)
        co_return;
    if (failure) {
        reportFailure(failure);
        co_return;
    }
    if (final && m_state.m_mixer) {
        QCoro::Task<> updating = m_state.m_mixer->updateVolume(track->id, volume);
        co_await std::move(updating);
    }
}

// Takes the same path as volumeChanged. The pan dialog also ends here with final set, which is how
// its result reaches both the store and the mixer.
QCoro::Task<> StudioAdjustments::panChanged(TrackPtr track, double pan, bool final)
{
    QPointer<DemoStudioState> state(&m_state);
    std::exception_ptr failure;
    try {
        QCoro::Task<> setting = m_state.performances().setTrackPan(track, pan, final);
        co_await std::move(setting);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (!state)
        co_return;
    if (failure) {
        reportFailure(failure);
        co_return;
    }
    if (final && m_state.m_mixer) {
        QCoro::Task<> updating = m_state.m_mixer->updatePan(track->id, pan);
        co_await std::move(updating);
    }
}

QCoro::Task<> StudioAdjustments::panTrack(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    // Shared between the dialog's callbacks and this coroutine, which still reads it after the
    // dialog has closed. The track's own pan stays untouched until then.
    auto working = std::make_shared<double>(track->pan);
    auto* dialog = new AdjustmentDialog(QStringLiteral("panDialog"), QStringLiteral("Pan — ") + track->name);
    auto* value = new TextLabel(panLabel(*working), &TypeScale::headlineMedium, &ColorScheme::onSurface);
    value->setObjectName(QStringLiteral("panDialog.value"));
    value->setWeight(800);
    dialog->addRow(value);
    auto* slider = new Slider(-1.0, 1.0);
    slider->setObjectName(QStringLiteral("panDialog.slider"));
    // Twenty divisions over a range of 2.0 give steps of 0.1, or 10% in the label.
    slider->setDivisions(20);
    slider->setValue(*working);
    slider->setValueLabel([](double v) { return panLabel(v); });
    dialog->addRow(slider);
    dialog->addRow(note(QStringLiteral(
        "Where this layer sits between the speakers. A touch of spread (guitar left, voice centre) opens the mix up.")));
    // The label is the context object, so the connection ends with it and the callback cannot run
    // on a deleted label.
    QObject::connect(slider, &Slider::changed, value, [working, value](double v) {
        *working = v;
        value->setText(panLabel(v));
    });
    // Sets the working value, the slider and the label itself, so the result does not depend on
    // setValue emitting changed.
    dialog->addButton(QStringLiteral("Centre"), ButtonKind::text, QStringLiteral("centre"), [working, value, slider] {
        *working = 0;
        slider->setValue(0);
        value->setText(panLabel(0));
    });
    dialog->addCloseButton(QStringLiteral("Done"), ButtonKind::filled, QStringLiteral("done"));
    QCoro::Task<QVariant> shown = showDialog(m_state.view(), dialog, true, QStringLiteral("panDialog"));
    co_await std::move(shown);
    // The dialog's own result is not read, so however it closes, a changed pan is stored. An
    // unchanged one causes no write.
    if (!state || !m_state.stillShown() || *working == track->pan)
        co_return;
    QCoro::Task<> storing = panChanged(track, *working, true);
    co_await std::move(storing);
}

// Stops the mix, then lets the four sliders store the layer's shape as they move. The wait for the
// mixer comes before the dialog is built, so the state is checked again in between.
QCoro::Task<> StudioAdjustments::trimFade(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    if (m_state.m_mixer) {
        QCoro::Task<> stopping = m_state.m_mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
    }
    if (!state || !m_state.stillShown())
        co_return;
    const qint64 limit = trimLimit(track->durationMs);
    struct Working {
        double values[4];
    };
    // Brings stored values into the sliders' ranges. With a limit of 15,000 a stored trim of
    // 20,000 opens as 15,000, and since apply sends all four values, moving any slider stores that
    // clamped trim too.
    auto working = std::make_shared<Working>(Working{{double(std::clamp<qint64>(track->trimStartMs, 0, limit)),
        double(std::clamp<qint64>(track->trimEndMs, 0, limit)), double(std::clamp<qint64>(track->fadeInMs, 0, 5000)),
        double(std::clamp<qint64>(track->fadeOutMs, 0, 5000))}});
    auto* dialog = new AdjustmentDialog(QStringLiteral("trimFadeDialog"), QStringLiteral("Trim & fade · ") + track->name);
    // Shared by the sliders and Reset. It runs from dialog callbacks, possibly after the studio
    // has gone, hence the check of the state first.
    auto apply = [state, track, working, this] {
        if (!state)
            return;
        const auto& v = working->values;
        QCoro::Task<> storing = m_state.performances().setTrackShape(
            track, std::llround(v[0]), std::llround(v[1]), std::llround(v[2]), std::llround(v[3]));
        // The task, the pointer and the object come in as parameters because a coroutine copies
        // those into its own frame. Captures would live in this lambda object, which is gone once
        // apply returns, while the store may still be running.
        auto guarded = [](QCoro::Task<> task, QPointer<DemoStudioState> s, StudioAdjustments* self) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const std::exception&) {
                if (s)
                    self->reportFailure(std::current_exception());
            }
        };
        // The store is not waited for, so the rebuild can happen before it finishes; a failure is
        // reported later from inside guarded.
        fireAndForget(guarded(std::move(storing), state, this));
        m_state.rebuild();
    };
    auto* grid = new QWidget;
    auto* rows = new QGridLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(10);
    const char* labels[] = {"Trim start", "Trim end", "Fade in", "Fade out"};
    const char* parts[] = {"trimStart", "trimEnd", "fadeIn", "fadeOut"};
    QList<Slider*> sliders;
    QList<TextLabel*> readouts;
    for (int i = 0; i < 4; ++i) {
        // Rows 0 and 1 are the trims and share the layer's limit; rows 2 and 3 are the fades.
        // These maxima must match the clamps on the working values above.
        const double max = i < 2 ? double(limit) : 5000.0;
        rows->addWidget(new TextLabel(QString::fromLatin1(labels[i]), &TypeScale::bodyMedium, &ColorScheme::onSurface), i, 0);
        auto* slider = new Slider(0.0, max);
        slider->setObjectName(QStringLiteral("trimFadeDialog.") + QLatin1String(parts[i]));
        slider->setValue(working->values[i]);
        slider->setValueLabel([](double v) { return secs(v); });
        rows->addWidget(slider, i, 1);
        auto* readout = new TextLabel(secs(working->values[i]), &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant);
        readout->setObjectName(QStringLiteral("trimFadeDialog.") + QLatin1String(parts[i]) + QStringLiteral("Text"));
        readout->setMinimumWidth(44);
        rows->addWidget(readout, i, 2);
        // The row index is captured by value, so each slider keeps writing its own slot after the
        // loop has ended.
        QObject::connect(slider, &Slider::changed, readout, [working, readout, apply, i](double v) {
            working->values[i] = v;
            readout->setText(secs(v));
            apply();
        });
        sliders << slider;
        readouts << readout;
    }
    rows->setColumnStretch(1, 1);
    dialog->addRow(grid);
    dialog->addRow(note(QStringLiteral(
        "Nothing is cut from the file — the shape applies when the mix plays or exports. Hit Play all to check.")));
    // Zeroes every slot, slider and readout before the closing apply, so that call stores all four
    // zeros together.
    dialog->addButton(QStringLiteral("Reset"), ButtonKind::text, QStringLiteral("reset"), [working, sliders, readouts, apply] {
        for (int i = 0; i < 4; ++i) {
            working->values[i] = 0;
            sliders[i]->setValue(0);
            readouts[i]->setText(secs(0));
        }
        apply();
    });
    dialog->addCloseButton(QStringLiteral("Done"), ButtonKind::filled, QStringLiteral("done"));
    // Nothing follows the wait: each change is already stored, so closing the dialog neither
    // commits nor undoes anything.
    QCoro::Task<QVariant> shown = showDialog(m_state.view(), dialog, true, QStringLiteral("trimFadeDialog"));
    co_await std::move(shown);
}

// Works like trimFade with a single value: the mix stops first, and each slider change is stored
// at once.
QCoro::Task<> StudioAdjustments::adjustTiming(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    if (m_state.m_mixer) {
        QCoro::Task<> stopping = m_state.m_mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
    }
    if (!state || !m_state.stillShown())
        co_return;
    // Starts from the stored offset without clamping. Opening and closing the dialog writes
    // nothing; only a slider change or Reset does.
    auto working = std::make_shared<double>(double(track->offsetMs));
    auto* dialog = new AdjustmentDialog(QStringLiteral("timingDialog"), QStringLiteral("Timing · ") + track->name);
    auto* headline = new TextLabel(timingHeadline(*working), &TypeScale::titleMedium, &ColorScheme::onSurface);
    headline->setObjectName(QStringLiteral("timingDialog.headline"));
    headline->setWeight(700);
    dialog->addRow(headline);
    auto* slider = new Slider(-250.0, 250.0);
    slider->setObjectName(QStringLiteral("timingDialog.slider"));
    // A hundred divisions over 500 ms make steps of 5 ms.
    slider->setDivisions(100);
    // A stored offset outside the range shows its thumb at the nearer end; the headline stays exact.
    slider->setValue(std::clamp(*working, -250.0, 250.0));
    slider->setValueLabel([](double v) { return QStringLiteral("%1 ms").arg(std::lround(v)); });
    dialog->addRow(slider);
    dialog->addRow(note(QStringLiteral("If this layer sounds late in the mix, drag left; early, drag right. Then hit Play to check.")));
    // Rounds to whole milliseconds for the controller. As in trimFade, the write runs on its own
    // and guarded takes parameters, not captures, to outlive this call.
    auto store = [state, track, this](double offset) {
        if (!state)
            return;
        QCoro::Task<> storing = m_state.performances().setTrackOffset(track, std::llround(offset));
        auto guarded = [](QCoro::Task<> task, QPointer<DemoStudioState> s, StudioAdjustments* self) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const std::exception&) {
                if (s)
                    self->reportFailure(std::current_exception());
            }
        };
        fireAndForget(guarded(std::move(storing), state, this));
        m_state.rebuild();
    };
    QObject::connect(slider, &Slider::changed, headline, [working, headline, store](double v) {
        *working = v;
        headline->setText(timingHeadline(v));
        store(v);
    });
    // Calls store itself, so the zero is written even if setValue emits nothing.
    dialog->addButton(QStringLiteral("Reset"), ButtonKind::text, QStringLiteral("reset"), [working, headline, slider, store] {
        *working = 0;
        slider->setValue(0);
        headline->setText(timingHeadline(0));
        store(0);
    });
    dialog->addCloseButton(QStringLiteral("Done"), ButtonKind::filled, QStringLiteral("done"));
    QCoro::Task<QVariant> shown = showDialog(m_state.view(), dialog, true, QStringLiteral("timingDialog"));
    co_await std::move(shown);
}
