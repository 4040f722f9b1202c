#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class Clock;
class Preferences;

// The process-wide diagnostics log: <data folder>/logs/melvarra.log, one line per entry
// ("<local time with µs> [tag] text"), echoed to stderr and flushed per line, with user folders,
// the home folder, the host name, bearer tokens and e-mail addresses scrubbed. Once init has run,
// Qt's debug messages go to the file alone, as "[debug] message". All members are static; log and
// error may be called from any thread and never throw.
class AppLog
{
public:
    AppLog() = delete;

    // Opens the log in dataDir/logs (rolling melvarra.log over to melvarra.old.log when it is
    // larger than 256 KiB), writes the session start line and chains Qt's message handler and
    // the uncaught-error hook. Never throws: a failure prints "[log] init failed: …" to stderr
    // and leaves the log console-only. A second call does nothing (see resetForTest).
    static void init(const QString& dataDir);

    static void log(const QString& tag, const QString& text);
    // "ERROR: message", remembered in log.lastError (at most once per 10 s), then the first
    // six lines of stack joined by " | " when stack is not empty.
    static void error(const QString& tag, const QString& message, const QString& stack = {});

    // The last maxChars characters of the log file (UTF-16 units), "(log not initialised)"
    // before init, "(could not read log: …)" when it cannot be read.
    static QCoro::Task<QString> tail(int maxChars = 4000);
    // The stored log.lastError; nullopt when none or no preferences were handed over.
    static QCoro::Task<std::optional<QString>> lastErrorSummary();

    // The preferences that remember the last error, handed over once they are open; errors
    // before that are not remembered. nullptr forgets them. The object must outlive the log or
    // be handed back as nullptr before it goes.
    static void setPreferences(Preferences* preferences);
    // The clock of line times and of the 10 s error window; nullptr means Clock::instance().
    static void setClock(Clock* clock);

    // "v1.2.3 (57) · built yyyy-MM-dd HH:mm" from the program file's modification time, or
    // just "v1.2.3 (57)" when that cannot be read.
    static QString buildStampLabel();
    // The OS version text as the platform reports it, with the Windows 11 rule applied.
    static QString osVersionLabel();
    // The rule alone: when the text holds "Build " and a number of 22000 or more, every
    // "Windows 10" in it reads "Windows 11".
    static QString osVersionLabelFrom(const QString& productText);

    // What a line's text becomes: Windows user folders and the home folder → "~", the host
    // name → "this-device", "Bearer <token>" → "Bearer <redacted>", e-mail addresses → "<email>".
    static QString scrub(const QString& text);

    // Around a swap of the data folder: suspend closes the log file (lines meanwhile still go to
    // stderr and are held); resume opens the file at its path anew, creating its folder, and
    // appends the held lines. Both do nothing when the log is not open or not suspended.
    static void suspend();
    static void resume();

    // Path of melvarra.log once init has set it.
    static std::optional<QString> logPath();

    // Tests: closes the log, restores the hooks it chained and forgets every state (the error
    // window, preferences, clock, scrub identity), so init can run again over another folder.
    static void resetForTest();
    // Tests: the home folder and host name the scrubber uses instead of the real ones.
    static void setScrubIdentityForTest(const QString& home, const QString& hostName);
};
