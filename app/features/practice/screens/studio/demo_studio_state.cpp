/*
 * Builds the studio's recorder and mixer through the platform's factories, holds them for the
 * screen's life and takes them down exactly once. dispose() sets a flag before it touches
 * anything, and stillShown() reads that flag, so an operation that resumes after studioPause() or
 * a storage lookup can tell that the studio has gone. Changes made through setProject() and
 * setPunchIn() end in rebuild(), whose signal has the view redraw.
 */
#include "features/practice/screens/studio/demo_studio_state.h"

#include "core/async.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/practice/screens/studio/studio_transport.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "services/audio_recorder_service.h"

#include <algorithm>
#include <coroutine>

namespace {

// Awaiter that suspends even for a pause of 0 ms and is resumed only from the clock's timer
// callback, so the waiting coroutine continues inside that callback.
struct ClockPause {
    Clock* clock;
    qint64 ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        clock->startTimer(ms, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> studioPause(Clock& clock, qint64 ms)
{
    ClockPause pause{&clock, ms};
    co_await pause;
}

DemoStudioState::DemoStudioState(PracticeScope& scope, ProjectPtr project, StudioTransport& transport,
    StudioPlatform platform, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_platform(std::move(platform))
    , m_project(std::move(project))
    , m_transport(transport)
{
    // The fallback has to come first, because clock() dereferences this pointer without a check.
    if (!m_platform.clock)
        m_platform.clock = &m_scope.clock();
    m_recorder = m_platform.makeRecorder(m_scope.preferences());
    m_mixer = m_platform.makeMixer();
}

DemoStudioState::~DemoStudioState()
{
    dispose();
}

PerformanceController& DemoStudioState::performances() const
{
    return m_scope.performances();
}

AudioStorage& DemoStudioState::storage() const
{
    return m_scope.audioStorage();
}

void DemoStudioState::setProject(ProjectPtr project)
{
    // Null is ignored because layers(), tempo() and the lengths dereference the project unchecked.
    if (project && project != m_project) {
        m_project = std::move(project);
        rebuild();
    }
}

void DemoStudioState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    Clock& c = clock();
    // An id of 0 means no timer is running, so the field is cleared along with the cancel.
    if (m_elapsedTicker)
        c.cancelTimer(std::exchange(m_elapsedTicker, 0));
    if (m_nativePoll)
        c.cancelTimer(std::exchange(m_nativePoll, 0));
    if (m_nativeActive && m_nativeEngine)
        m_nativeEngine->stopMs();
    const bool stopTake = m_recording && !m_nativeActive;
    if (m_nativeEngine)
        m_nativeEngine->dispose();
    // The lambda captures nothing and takes the recorder as a parameter: its coroutine can outlive
    // both the closure and this state, and it deletes the recorder itself once stop and dispose
    // have finished or thrown.
    if (m_recorder) {
        // A classic take still recording is stopped first, not saved; nobody is left to hear of a
        // failure.
        auto endRecorder = [](AudioRecorderService* r, bool stopFirst) -> QCoro::Task<> {
            if (stopFirst) {
                try {
                    QCoro::Task<> stopping = r->stop();
                    co_await std::move(stopping);
                } catch (const std::exception&) {
                }
            }
            try {
                QCoro::Task<> disposing = r->dispose();
                co_await std::move(disposing);
            } catch (const std::exception&) {
            }
            r->deleteLater();
        };
        fireAndForget(endRecorder(m_recorder.release(), stopTake));
    }
    if (m_mixer)
        std::exchange(m_mixer, nullptr)->dispose();
}

QCoro::Task<QList<MixEntry>> DemoStudioState::mixEntries(MixEntryOptions options)
{
    return studioMixEntries(storage(), layers(), m_solo, std::move(options));
}

QCoro::Task<QSet<QString>> DemoStudioState::missingIds()
{
    return missingAudioIds(storage(), layers());
}

bool DemoStudioState::stillShown() const
{
    return !m_disposed && m_view && isStillShown(m_view);
}

void DemoStudioState::showMessage(const QString& text, qint64 ms) const
{
    if (!m_view)
        return;
    if (SnackBarHost* host = SnackBarHost::of(m_view)) {
        host->hideCurrent();
        host->show(text, std::nullopt, ms);
    }
}

void DemoStudioState::setPunchIn(qint64 ms)
{
    // With a 10000 ms demo, 12000 becomes 10000 and -5 becomes 0; a running preview jumps to the
    // clamped value.
    m_punchInMs = std::clamp<qint64>(ms, 0, demoLength());
    if (m_previewing && m_mixer)
        m_mixer->seekTo(std::chrono::milliseconds(m_punchInMs));
    rebuild();
}
