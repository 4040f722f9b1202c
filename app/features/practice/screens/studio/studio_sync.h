#pragma once

// The sync compensation of the current audio route: loading and storing it per route, refining it
// by the lags that passes measure, and the clock drift of long classic takes.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <utility>

class DemoStudioState;
class Preferences;

class StudioSync
{
public:
    static constexpr int kRouteDefaultCompMs = 90;
    static constexpr int kRouteMaxLagMs = 400;
    static constexpr int kAgreementMs = 45;

    explicit StudioSync(DemoStudioState& state) : m_state(state) {}

    static QString syncCompKey(const QString& route);
    static QString syncCompCalKey(const QString& route);
    static QString syncPendingKey(const QString& route);

    // Reads the route's three values and hands the compensation to the mixer.
    void loadSyncPrefs(const Preferences& prefs);
    // Reloads the values when the route has changed. The waiting operations are static so that they
    // never outlive a temporary StudioSync.
    static QCoro::Task<> refreshSyncRoute(DemoStudioState& state);
    // Feeds one confidently measured lag in; answers the compensation afterwards.
    int refineCalibration(int measuredMs);
    void passToMixer();

    // (playback ms, captured ms) pairs while the backing still plays.
    static QCoro::Task<QList<std::pair<double, double>>> collectEndClockPairs(DemoStudioState& state);
    // The ratio of the take's head alignment: 1.0 unless 30..3,000 ppm.
    static double driftRatio(const QList<std::pair<double, double>>& start,
        const QList<std::pair<double, double>>& end);
    static QCoro::Task<double> estimateDrift(DemoStudioState& state);

private:
    DemoStudioState& m_state;
};
