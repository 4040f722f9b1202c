/*
 * Picks the sink for log lines on each call: the atomically stored override when one is set,
 * otherwise a function-local sink that forwards to AppLog.
 */
#include "features/practice/engine/take_log_sink.h"

#include "core/app_log.h"

#include <atomic>

namespace {

class AppLogSink final : public TakeLogSink
{
public:
    void log(const QString& tag, const QString& text) override { AppLog::log(tag, text); }
};

std::atomic<TakeLogSink*> g_testSink{nullptr};

} // namespace

TakeLogSink& TakeLogSink::current()
{
    static AppLogSink appLog;
    TakeLogSink* sink = g_testSink.load();
    return sink ? *sink : appLog;
}

void TakeLogSink::setForTest(TakeLogSink* sink) { g_testSink.store(sink); }
