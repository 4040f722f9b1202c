#pragma once
// The studio's binding of the native take analysis (ta_analyze, ta_clean). Both calls run on a
// background worker that opens the library itself by its absolute path; the native calls keep no
// state, so workers never share anything. Static members only.

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

struct TakeAnalysis {
    double confidence = 0.0;
    qint64 lagFrames = 0;
    double lagMs = 0.0;
    bool ok = false;
    int sampleRate = 0;

    bool operator==(const TakeAnalysis&) const = default;
};

struct TakeCleaning {
    double erleDb = 0.0;
    bool ok = false;

    bool operator==(const TakeCleaning&) const = default;
};

class TakeAligner
{
public:
    TakeAligner() = delete;

    // Asked once per process: the library opens and answers version 1.
    static bool isAvailable();
    // Tests: forgets the memo so the next question probes again.
    static void resetAvailabilityForTest();

    // How late the take lies against the reference (read from refSkipMs on), searched between
    // minLagMs and maxLagMs. The empty answer when the library or the call fails.
    static QCoro::Task<TakeAnalysis> analyze(QString referencePath, QString takePath, int minLagMs, int maxLagMs,
                                             int refSkipMs = 0);
    // Subtracts the reference's bleed from the take in place. A copy of the take (take path +
    // ".bleedbak") is kept for the time of the call and put back when the clean does not stand;
    // when that copy cannot be made nothing is touched.
    static QCoro::Task<TakeCleaning> clean(QString referencePath, QString takePath, int refSkipMs, qint64 lagFrames);
};
