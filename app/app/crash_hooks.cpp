/*
 * Adds "crash" lines to the log from two hooks and one direct call. The message hook chains to the
 * handler that was installed before it, kept in g_below, so ordinary messages still reach that
 * handler.
 */
#include "app/crash_hooks.h"

#include "core/app_log.h"
#include "core/async.h"

#include <QString>

#include <atomic>
#include <exception>

namespace {

// Atomic because Qt may call the message handler from any thread.
std::atomic<QtMessageHandler> g_below{nullptr};

void crashLine(const QString& text) { AppLog::log(QStringLiteral("crash"), text); }

void messageHook(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (QtMessageHandler below = g_below.load())
        below(type, context, message);
    if (type == QtCriticalMsg || type == QtFatalMsg)
        crashLine(QStringLiteral("viewkit: ") + message);
}

void uncaughtHook(std::exception_ptr error)
{
    QString what = QStringLiteral("unknown error");
    // An exception_ptr can only be read by rethrowing it. A null pointer, or a type not derived
    // from std::exception, leaves the text at "unknown error".
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
    }
    crashLine(QStringLiteral("uncaught: ") + what);
}

} // namespace

void installCrashHooks()
{
    QtMessageHandler below = qInstallMessageHandler(messageHook);
    // Installed twice (a second start in one test process), the hook must not call itself.
    if (below != messageHook)
        g_below.store(below);
    setUncaughtErrorHook(uncaughtHook);
}

void reportToolkitError(const char* what)
{
    const QString description = what ? QString::fromUtf8(what) : QStringLiteral("unknown error");
    AppLog::error(QStringLiteral("viewkit"), description);
    crashLine(QStringLiteral("viewkit: ") + description);
}
