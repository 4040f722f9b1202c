/*
 * Keeps the owner's name and yield callback together in one static state; claim replaces them only
 * after a different owner's yield has ended.
 */
#include "core/audio_session.h"

#include <QDebug>

namespace {

struct SessionState {
    std::optional<QString> owner;
    AudioSession::YieldCallback onYield;
};

SessionState& state()
{
    static SessionState s;
    return s;
}

} // namespace

QCoro::Task<> AudioSession::claim(QString owner, YieldCallback onYield)
{
    // Copies, because the state may change while the yield is awaited: an owner that calls release
    // from its yield clears the stored callback.
    const std::optional<QString> previous = state().owner;
    const YieldCallback previousYield = state().onYield;
    if (previous && *previous != owner) {
        qDebug().noquote() << QStringLiteral("[audio] %1 yields to %2").arg(*previous, owner);
        if (previousYield) {
            try {
                QCoro::Task<> yielding = previousYield();
                co_await std::move(yielding);
            } catch (...) {
                // A yield that fails still hands the audio over.
            }
        }
    }
    state().owner = owner;
    state().onYield = std::move(onYield);
}

void AudioSession::release(const QString& owner)
{
    // With no owner recorded the comparison is false, even for an empty name.
    if (state().owner == owner)
        state() = SessionState{};
}

std::optional<QString> AudioSession::owner() { return state().owner; }

void AudioSession::resetForTest() { state() = SessionState{}; }
