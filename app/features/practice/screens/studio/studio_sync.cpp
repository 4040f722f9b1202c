/*
 * Keeps one delay compensation in milliseconds per audio route, in the state for use and in the
 * preferences for later. A route change reloads the three stored values, each measured lag is
 * weighed against the value in use, and both paths end by handing the result to the mixer. The
 * drift half pairs playback time with captured time and compares fresh pairs with the ones the
 * state already holds.
 */
#include "features/practice/screens/studio/studio_sync.h"

#include "core/async.h"
#include "core/preferences.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "services/audio_recorder_service.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <vector>

QString StudioSync::syncCompKey(const QString& route)
{
    return QStringLiteral("demo.syncCompMs.v2.") + route;
}

QString StudioSync::syncCompCalKey(const QString& route)
{
    return QStringLiteral("demo.syncCompCalibrated.v2.") + route;
}

QString StudioSync::syncPendingKey(const QString& route)
{
    return QStringLiteral("demo.syncPendingMs.v2.") + route;
}

// A route without stored values starts at 90 ms, uncalibrated and with nothing pending.
void StudioSync::loadSyncPrefs(const Preferences& prefs)
{
    const QString& route = m_state.m_route;
    m_state.m_syncCompMs = int(prefs.getInt(syncCompKey(route)).value_or(kRouteDefaultCompMs));
    m_state.m_syncCalibrated = prefs.getBool(syncCompCalKey(route)).value_or(false);
    const std::optional<qint64> pending = prefs.getInt(syncPendingKey(route));
    m_state.m_syncPendingMs = pending ? std::optional<int>(int(*pending)) : std::nullopt;
    passToMixer();
}

void StudioSync::passToMixer()
{
    if (m_state.m_mixer)
        m_state.m_mixer->setOutputLatency(false, m_state.m_syncCalibrated, m_state.m_syncCompMs);
}

QCoro::Task<> StudioSync::refreshSyncRoute(DemoStudioState& s)
{
    // The state can be destroyed while the route is being asked for, so the guard is checked
    // before s is touched again.
    QPointer<DemoStudioState> state(&s);
    QCoro::Task<QString> asking = s.platform().currentRoute();
    const QString route = co_await std::move(asking);
    if (!state || route == s.m_route || !s.stillShown())
        co_return;
    // Set before loading, because loadSyncPrefs builds its keys from m_route.
    s.m_route = route;
    StudioSync(s).loadSyncPrefs(s.scope().preferences());
    s.rebuild();
}

// An outlier has to be seen twice before it replaces a calibrated value. With 100 ms in use, a lag
// of 140 is within 45 and blends to 0.6 × 100 + 0.4 × 140 = 116. A lag of 200 instead is only
// parked as pending; a following 220 lies within 45 of it and becomes the value.
int StudioSync::refineCalibration(int measured)
{
    int& c = m_state.m_syncCompMs;
    std::optional<int>& p = m_state.m_syncPendingMs;
    bool accepted = true;
    if (!m_state.m_syncCalibrated) {
        c = measured;
        m_state.m_syncCalibrated = true;
        p.reset();
    } else if (std::abs(measured - c) <= kAgreementMs) {
        c = int(std::lround(0.6 * c + 0.4 * measured));
        p.reset();
    } else if (!p || std::abs(measured - *p) > kAgreementMs) {
        p = measured;
        accepted = false;
    } else {
        c = measured;
        p.reset();
    }
    Preferences& prefs = m_state.scope().preferences();
    const QString& route = m_state.m_route;
    if (accepted) {
        fireAndForget(prefs.setInt(syncCompKey(route), c));
        fireAndForget(prefs.setBool(syncCompCalKey(route), true));
        fireAndForget(prefs.remove(syncPendingKey(route)));
    } else {
        fireAndForget(prefs.setInt(syncPendingKey(route), *p));
    }
    passToMixer();
    return c;
}

QCoro::Task<QList<std::pair<double, double>>> StudioSync::collectEndClockPairs(DemoStudioState& m_state)
{
    QPointer<DemoStudioState> state(&m_state);
    QList<std::pair<double, double>> pairs;
    std::optional<double> last;
    // Twelve rounds of 30 ms bound the wait to roughly 360 ms, even when the position stands
    // still.
    for (int round = 0; round < 12 && pairs.size() < 6; ++round) {
        if (!state || !m_state.m_mixer || !m_state.m_recorder)
            break;
        const auto position = m_state.m_mixer->position();
        const qint64 samples = m_state.m_recorder->deliveredSamples();
        if (position && position->count() > 0 && samples > 0) {
            const double p = double(position->count()) / 1000.0;
            // A position that hasn't advanced would pair an old playback time with a newer sample
            // count.
            if (!last || p > *last) {
                pairs.append({p, double(samples) / 44.1});
                last = p;
            }
        }
        QCoro::Task<> waiting = studioPause(m_state.clock(), 30);
        co_await std::move(waiting);
    }
    co_return pairs;
}

double StudioSync::driftRatio(const QList<std::pair<double, double>>& start,
    const QList<std::pair<double, double>>& end)
{
    if (end.size() < 3)
        return 1.0;
    std::vector<double> ratios;
    for (const auto& s : start)
        for (const auto& e : end) {
            const double dp = e.first - s.first;
            const double dc = e.second - s.second;
            // Short spans are dropped because jitter weighs too much there: 3 ms over 30 s already
            // reads as 100 ppm.
            if (dp > 30000 && dc > 30000)
                ratios.push_back(dp / dc);
        }
    if (ratios.empty())
        return 1.0;
    std::sort(ratios.begin(), ratios.end());
    double r = ratios[ratios.size() / 2];
    const long long ppm = std::llround((r - 1.0) * 1'000'000);
    // The median above resists single bad pairs. 60,006 ms played against 60,000 captured gives
    // 1.0001, or 100 ppm, and is kept; 60,001 gives 17 ppm and falls back to 1.0.
    if (std::llabs(ppm) < 30 || std::llabs(ppm) > 3000)
        r = 1.0;
    qDebug().noquote() << QStringLiteral("[demo] clock drift: %1ppm (%2)")
                              .arg(ppm)
                              .arg(r != 1.0 ? QStringLiteral("correcting") : QStringLiteral("ignored"));
    return r;
}

QCoro::Task<double> StudioSync::estimateDrift(DemoStudioState& s)
{
    QPointer<DemoStudioState> state(&s);
    QCoro::Task<QList<std::pair<double, double>>> collecting = collectEndClockPairs(s);
    const QList<std::pair<double, double>> end = co_await std::move(collecting);
    co_return state ? driftRatio(s.m_clockPairs, end) : 1.0;
}
