/*
 * Turns each log call into one timestamped, scrubbed UTF-8 line and writes it straight to stderr
 * and the open log file. What it remembers sits in one process-wide state behind a mutex that is
 * not recursive, so code that holds the lock must not log, and chained handlers are called after
 * it is released. Errors take the same path and are also kept, shortened and rate-limited, in the
 * preferences. init opens the file first and hooks into Qt's messages and the uncaught-error hook
 * afterwards; suspend and resume close and reopen the file, with lines held in memory between
 * them.
 */
#include "core/app_log.h"

#include "core/app_info.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/preferences.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringMatcher>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr qint64 kRollOverAbove = 0x40000; // 256 KiB; a file of exactly this size stays
constexpr qint64 kErrorWindowUs = 10LL * 1000 * 1000;
constexpr int kStackLines = 6;
// Limits the scrubbed text alone: with the 16-character time and a space in front, the stored
// value can reach 237 characters.
constexpr int kLastErrorChars = 220;
const QString kLastErrorKey = QStringLiteral("log.lastError");

// The matchers are prepared once with the strings, not for every line, and compare
// case-sensitively. The strings stay beside them because their length tells how far to skip after
// a match.
struct ScrubIdentity {
    ScrubIdentity(const QString& homeDir, const QString& host)
        : home(homeDir), hostName(host), homeMatcher(homeDir), hostMatcher(host)
    {
    }
    QString home;     // empty: nothing to replace
    QString hostName; // empty: nothing to replace
    QStringMatcher homeMatcher, hostMatcher;
};

// The mutex guards the other fields; take it before reading or changing them.
struct LogState {
    std::mutex mutex;
    bool initialised = false;
    // -1 whenever no file is open: before init, after a failed open and while suspended.
    int fd = -1;
    std::optional<QString> logPath;
    // The epoch lies far outside the 10 s window of a present-day clock, so the first error is
    // remembered.
    LocalDateTime lastErrorSaved = LocalDateTime::fromMicrosecondsSinceEpoch(0);
    Clock* clock = nullptr;
    QPointer<Preferences> preferences;
    std::optional<ScrubIdentity> identity;
    bool hooksInstalled = false;
    QtMessageHandler previousMessageHandler = nullptr;
    UncaughtErrorHook previousErrorHook;
    std::string lineBuffer; // reused: one line at a time under the mutex
    bool suspended = false;
    std::string heldLines; // written while suspended
};

LogState& state()
{
    // Built on first use, and thread-safely by the language's rule for local statics, so a log
    // call needs no set-up before it.
    static LogState s;
    return s;
}

// USERPROFILE, else HOME; "/" or "" would turn every path into a mangled one, so they are not
// replaced.
ScrubIdentity realIdentity()
{
    QString home = qEnvironmentVariable("USERPROFILE");
    // Asks whether the variable is set, not whether it is empty: a USERPROFILE set to nothing
    // still wins over HOME, and then no home folder is replaced.
    if (!qEnvironmentVariableIsSet("USERPROFILE"))
        home = qEnvironmentVariable("HOME");
    if (home == QLatin1String("/"))
        home.clear();
    return {home, QSysInfo::machineHostName()};
}

const QRegularExpression& windowsUserDir()
{
    // The folder name ends at a slash or a line end and may hold spaces: C:\Users\me\a.txt becomes
    // ~\a.txt. With no slash after the name, the match runs to the end of the line.
    static const QRegularExpression re(QStringLiteral(R"([A-Za-z]:\\Users\\[^\\/\r\n]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& bearerToken()
{
    // The token ends at whitespace, a quote, a comma or a semicolon, so the text round it
    // survives: "Bearer abc.def, next" becomes "Bearer <redacted>, next".
    static const QRegularExpression re(QStringLiteral(R"(\bBearer\s+[^\s"',;]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// One pass that tells whether the costlier replacements can match at all: most lines hold
// neither a drive path nor a token.
struct Hints {
    bool drivePath = false;
    bool bearer = false;
    bool email = false;
};

bool isEmailLocalChar(char16_t c)
{
    // ASCII only: an accented letter ends the local part.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'_' || c == u'%' || c == u'+' || c == u'-';
}

bool isEmailDomainChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
}

// E-mail addresses become "<email>" (bug reports send the log tail away). A plain scan, not an
// expression: log text may hold lyrics with lone surrogates.
QString withoutEmails(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype copied = 0;
    for (qsizetype at = 0; at < n; ++at) {
        if (text[at] != u'@')
            continue;
        qsizetype start = at;
        // Going back no further than copied keeps text that was already written or replaced from
        // being used a second time.
        while (start > copied && isEmailLocalChar(text[start - 1].unicode()))
            --start;
        qsizetype end = at + 1;
        while (end < n && isEmailDomainChar(text[end].unicode()))
            ++end;
        while (end > at + 1 && (text[end - 1] == u'.' || text[end - 1] == u'-'))
            --end; // a full stop after an address ends the sentence
        const QStringView domain = text.mid(at + 1, end - at - 1);
        const qsizetype dot = domain.lastIndexOf(u'.');
        // Needs a local part and a dot with something before it in the domain, so "me@localhost"
        // and "me@.org" stay as they are.
        if (start == at || dot <= 0 || dot == domain.size() - 1)
            continue;
        out += text.mid(copied, start - copied);
        out += QStringLiteral("<email>");
        copied = end;
        // The loop's own increment then goes on at end, the first character not consumed.
        at = end - 1;
    }
    out += text.mid(copied);
    return out;
}

Hints scan(QStringView text)
{
    Hints h;
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    // Stops one short of the end because p[i + 1] is read; a lone colon or @ as the last character
    // cannot start a match anyway.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const char16_t c = p[i];
        if (c == u':' && p[i + 1] == u'\\') {
            h.drivePath = true;
        } else if (c == u'@') {
            // Setting the bit 0x20 folds ASCII capitals to small letters. A hint may be raised for
            // nothing: "forbearer" sets it, and the expression, which wants a word boundary, then
            // replaces nothing. That costs time but does not change the text.
            h.email = true;
        } else if ((c | 0x20) == u'b' && i + 5 < n && (p[i + 1] | 0x20) == u'e' && (p[i + 2] | 0x20) == u'a' &&
                   (p[i + 3] | 0x20) == u'r' && (p[i + 4] | 0x20) == u'e' && (p[i + 5] | 0x20) == u'r') {
            h.bearer = true;
        }
    }
    return h;
}

// UTF-8 of text appended to out; a lone surrogate becomes U+FFFD.
void appendUtf8(std::string& out, QStringView text)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // A proper pair is joined into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. The second unit is skipped, as it is used up.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // Each branch writes the lead byte and the continuation bytes except the last, which the
        // line after the branches adds for all of them: U+00E9 becomes C3 A9.
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Replaces every match of matcher in text by replacement, handing the stretches between to onStretch.
template<class Emit>
void splitAt(QStringView text, const QString& needle, const QStringMatcher& matcher, const char* replacement,
             std::string& out, Emit onStretch)
{
    qsizetype pos = 0;
    // An empty needle must not enter the loop, since a match of length zero would not move pos
    // forward; the whole text then goes to onStretch in one piece. A match at the very start gives
    // an empty stretch, which adds nothing.
    while (!needle.isEmpty()) {
        const qsizetype at = matcher.indexIn(text, pos);
        if (at < 0)
            break;
        onStretch(text.mid(pos, at - pos));
        out += replacement;
        pos = at + needle.size();
    }
    onStretch(text.mid(pos));
}

// The scrubbed text as UTF-8, appended to out. The rare patterns go through their expressions
// first; the home folder and then the host name are replaced while encoding, with no copies
// (the host name cannot span a "~" that replaced the home folder).
void appendScrubbedUtf8(std::string& out, QStringView text, const ScrubIdentity& id)
{
    // Declared outside the block because text is only a view and points into this string once
    // something was rewritten.
    QString rewritten;
    const Hints hints = scan(text);
    if (hints.bearer || hints.drivePath || hints.email) {
        // Addresses go first. A token that held one is still replaced whole, since "<email>" has
        // no character that ends a token.
        rewritten = hints.email ? withoutEmails(text) : text.toString();
        if (hints.bearer)
            rewritten.replace(bearerToken(), QStringLiteral("Bearer <redacted>"));
        if (hints.drivePath)
            rewritten.replace(windowsUserDir(), QStringLiteral("~"));
        text = rewritten;
    }
    // The outer call cuts at the home folder, the inner one cuts each stretch at the host name,
    // and what remains is encoded. With the home /home/me and the host box, "box: /home/me/a"
    // becomes "this-device: ~/a".
    splitAt(text, id.home, id.homeMatcher, "~", out, [&](QStringView stretch) {
        splitAt(stretch, id.hostName, id.hostMatcher, "this-device", out,
                [&](QStringView rest) { appendUtf8(out, rest); });
    });
}

// Goes through UTF-8 and back, so a lone surrogate comes out as U+FFFD here as well.
QString scrubWith(const QString& text, const ScrubIdentity& id)
{
    std::string out;
    appendScrubbedUtf8(out, text, id);
    return QString::fromStdString(out);
}

// Callers hold the state's mutex.
const ScrubIdentity& identityLocked(LogState& s)
{
    // Read on first use and then kept, so a later change of the environment or the host name goes
    // unnoticed. An identity set by a test beforehand takes its place.
    if (!s.identity)
        s.identity = realIdentity();
    return *s.identity;
}

// The caller holds the mutex, since setClock may change the pointer from another thread.
Clock& clockLocked(LogState& s) { return s.clock ? *s.clock : Clock::instance(); }

// A write may take only part of the data, so the rest is offered again. An interrupted call is
// repeated; after any other error the remainder is dropped silently.
void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Fills from the right and yields exactly width digits: 42 with width 6 gives "000042", and a
// value with more digits loses its leading ones. value must not be negative, nor width above the
// 12 characters of buf.
void appendDigits(std::string& out, int value, int width)
{
    char buf[12];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<size_t>(width));
}

// "yyyy-MM-ddTHH:mm:ss.ffffff": always six fraction digits, unlike the stored stamps.
void appendLineTime(std::string& out, const LocalDateTime& t)
{
    const LocalDateTime::Fields f = t.toLocal().fields();
    appendDigits(out, f.year, 4);
    out += '-';
    appendDigits(out, f.month, 2);
    out += '-';
    appendDigits(out, f.day, 2);
    out += 'T';
    appendDigits(out, f.hour, 2);
    out += ':';
    appendDigits(out, f.minute, 2);
    out += ':';
    appendDigits(out, f.second, 2);
    out += '.';
    appendDigits(out, f.microsecond, 6);
}

// The lock covers both building and writing, so lines of different threads neither mix nor disturb
// the shared buffer. Call it without the mutex held. Only text is scrubbed; the tag goes in as
// given. It may throw, so callers catch.
void writeLine(const QString& tag, const QString& text, bool echo = true)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    std::string& line = s.lineBuffer;
    line.clear();
    appendLineTime(line, clockLocked(s).now());
    line += " [";
    appendUtf8(line, tag);
    line += "] ";
    appendScrubbedUtf8(line, text, identityLocked(s));
    line += '\n';
    // Straight to the file descriptors: qDebug would come back through the message hook.
    if (echo)
        writeAll(STDERR_FILENO, line.data(), line.size());
    // Without an open file a line is held only while suspended. Before init or after a failed one
    // it goes no further than stderr.
    if (s.fd >= 0)
        writeAll(s.fd, line.data(), line.size());
    else if (s.suspended)
        s.heldLines += line;
}

// Takes its arguments by value because the coroutine may still be running after the caller's
// variables are gone. The pointer is tested here since the object may have been deleted between
// queueing and running.
QCoro::Task<> storeQuietly(QPointer<Preferences> preferences, QString value)
{
    try {
        if (preferences)
            co_await preferences->setString(kLastErrorKey, value);
    } catch (...) {
        // Remembering the last error is a convenience; the line is in the file already.
    }
}

// Collects what is to be stored under the mutex, then starts the store after releasing it, so that
// whatever the preferences do may log again without a deadlock.
void rememberError(const QString& tag, const QString& message)
{
    LogState& s = state();
    QPointer<Preferences> preferences;
    QString value;
    {
        std::lock_guard lock(s.mutex);
        const LocalDateTime now = clockLocked(s).now();
        // An error at second 0 opens the window; one at 9.9 s is skipped, one at exactly 10 s is
        // kept. Skipped errors do not extend the window.
        if (now.microsecondsSinceEpoch() - s.lastErrorSaved.microsecondsSinceEpoch() < kErrorWindowUs)
            return;
        s.lastErrorSaved = now;
        if (!s.preferences)
            return;
        // Scrubbed before it is cut: a cut first could leave half a home folder or address that
        // would no longer be recognised.
        QString text = scrubWith(QStringLiteral("[%1] %2").arg(tag, message), identityLocked(s));
        // When a pair straddles units 220 and 221, 219 units are kept; otherwise 220.
        if (text.size() > kLastErrorChars) {
            // Never keep half of a surrogate pair.
            text.truncate(text.at(kLastErrorChars - 1).isHighSurrogate() ? kLastErrorChars - 1 : kLastErrorChars);
        }
        // Sixteen characters of an ISO stamp, yyyy-MM-ddTHH:mm, end at the minute.
        value = now.toLocal().toIsoString().left(16) + QLatin1Char(' ') + text;
        preferences = s.preferences;
    }
    // The preferences live on the UI thread; an error reported elsewhere is handed over there.
    if (!preferences)
        return;
    // Runs at once when already on the preferences' thread, otherwise waits for that thread's
    // event loop. The lambda owns copies, so nothing in it refers to this call's variables.
    QMetaObject::invokeMethod(preferences.data(), [preferences, value] { fireAndForget(storeQuietly(preferences, value)); });
}

// Gives "function (file:line)", or whichever half is known. It is empty when the context holds
// neither, as is usual in release builds without QT_MESSAGELOGCONTEXT.
QString contextText(const QMessageLogContext& context)
{
    QString where;
    if (context.function && *context.function)
        where = QString::fromUtf8(context.function);
    if (context.file && *context.file) {
        const QString file = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
        where = where.isEmpty() ? file : QStringLiteral("%1 (%2)").arg(where, file);
    }
    return where;
}

// Sorts Qt's messages by type: debug ones end here, info and warnings skip the log file and go to
// the previous handler, critical and fatal ones are logged and then passed on as well. Logging
// comes first because the program may end with a fatal message.
void messageHook(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Debug lines are for the file alone: a console they flood (a tuner's line per frame) hides
    // the warnings that matter.
    if (type == QtDebugMsg) {
        // AppLog::log cannot leave out stderr, so writeLine is called directly and its exceptions
        // are stopped here instead of passing through Qt's logging code.
        try {
            writeLine(QStringLiteral("debug"), message, false);
        } catch (...) {
        }
        return;
    }
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        AppLog::error(QStringLiteral("viewkit"), message);
        const QString where = contextText(context);
        if (!where.isEmpty())
            AppLog::log(QStringLiteral("viewkit"), QStringLiteral("ctx: ") + where);
    }
    // Copied under the mutex but called without it: the previous handler is foreign code and may
    // log in turn.
    QtMessageHandler previous;
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        previous = s.previousMessageHandler;
    }
    if (previous)
        previous(type, context, message);
}

void installHooks()
{
    LogState& s = state();
    QtMessageHandler previousHandler = qInstallMessageHandler(messageHook);
    UncaughtErrorHook previousHook;
    // The new hook reads the kept one from the state, so resetForTest can drop it safely.
    previousHook = setUncaughtErrorHook([](std::exception_ptr error) {
        AppLog::error(QStringLiteral("platform"), describeException(error));
        UncaughtErrorHook kept;
        {
            LogState& st = state();
            std::lock_guard lock(st.mutex);
            kept = st.previousErrorHook;
        }
        if (kept)
            kept(error);
    });
    // Taken only after both hooks are in place, so this mutex and the one inside
    // setUncaughtErrorHook are not held together here.
    std::lock_guard lock(s.mutex);
    s.previousMessageHandler = previousHandler;
    s.previousErrorHook = std::move(previousHook);
    s.hooksInstalled = true;
}

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Reports failure by throwing; init turns that into the console message.
void openLog(const QString& dataDir)
{
    const QString logsDir = dataDir + QStringLiteral("/logs");
    if (!QDir().mkpath(logsDir) || !QFileInfo(logsDir).isDir())
        throw std::runtime_error(QStringLiteral("cannot create %1").arg(logsDir).toStdString());

    const QString current = logsDir + QStringLiteral("/melvarra.log");
    const QString old = logsDir + QStringLiteral("/melvarra.old.log");
    const QFileInfo info(current);
    // The size is tested only at this point. A session may carry the file past the limit, and
    // resume reopens it without rolling over.
    if (info.exists() && info.size() > kRollOverAbove) {
        // One old file is kept at most: the previous one goes before the current one takes its
        // name.
        if (QFileInfo::exists(old) && !QFile::remove(old))
            throw std::runtime_error(QStringLiteral("cannot remove %1").arg(old).toStdString());
        if (::rename(QFile::encodeName(current).constData(), QFile::encodeName(old).constData()) != 0)
            throw std::runtime_error(
                QStringLiteral("cannot rename %1: %2").arg(current, errnoText(errno)).toStdString());
    }

    LogState& s = state();
    {
        // Set before the file is opened, so logPath and tail name it even when the open below
        // fails.
        std::lock_guard lock(s.mutex);
        s.logPath = current;
    }
    // O_APPEND puts each write at the file's current end, and O_CLOEXEC keeps the descriptor out
    // of programs this process starts.
    const int fd = ::open(QFile::encodeName(current).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error(QStringLiteral("cannot open %1: %2").arg(current, errnoText(errno)).toStdString());
    std::lock_guard lock(s.mutex);
    s.fd = fd;
}

// Decodes the whole file before cutting, so the cut cannot fall inside a UTF-8 sequence. Failures
// come back as text in place of the log. It uses no shared state, which lets it run on a worker.
QString readTail(const QString& path, int maxChars)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(could not read log: %1)").arg(file.errorString());
    const QString text = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("(could not read log: %1)").arg(file.errorString());
    // text.right returns the whole text for a negative count, so without this -1 would ask for
    // everything instead of nothing.
    if (maxChars < 0)
        maxChars = 0;
    return text.size() > maxChars ? text.right(maxChars) : text;
}

} // namespace

void AppLog::init(const QString& dataDir)
{
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        if (s.initialised)
            return;
        // Set before the attempt, so two threads cannot both open the log and a failed init is not
        // tried again by a later call.
        s.initialised = true;
    }
    try {
        openLog(dataDir);
        log(QStringLiteral("app"), QStringLiteral("── session start ── %1 · %2 · %3")
                                       .arg(buildStampLabel(), QLatin1String(appinfo::kPlatform), osVersionLabel()));
        // Reached only once the file is open: when openLog throws, Qt's messages and uncaught
        // errors keep the handlers they had.
        installHooks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[log] init failed: %s\n", e.what());
    }
}

void AppLog::log(const QString& tag, const QString& text)
{
    try {
        writeLine(tag, text);
    } catch (...) {
        // A line that cannot be made is lost; the caller carries on.
    }
}

void AppLog::error(const QString& tag, const QString& message, const QString& stack)
{
    // log stops its own exceptions, so a line that fails does not prevent the error from being
    // remembered. This catch covers putting the strings together and rememberError.
    try {
        log(tag, QStringLiteral("ERROR: ") + message);
        rememberError(tag, message);
        if (!stack.isEmpty()) {
            const QStringList lines = stack.split(QLatin1Char('\n'));
            log(tag, lines.mid(0, kStackLines).join(QStringLiteral(" | ")));
        }
    } catch (...) {
    }
}

QCoro::Task<QString> AppLog::tail(int maxChars)
{
    const std::optional<QString> path = logPath();
    if (!path)
        co_return QStringLiteral("(log not initialised)");
    // Every line is written straight to the descriptor, so the file already holds it all.
    auto read = [p = *path, maxChars] { return readTail(p, maxChars); };
    // The file is read on a worker so that a long log does not hold up the calling thread, and no
    // lock is held while waiting.
    try {
        co_return co_await runOnWorker(std::move(read));
    } catch (const std::exception& e) {
        co_return QStringLiteral("(could not read log: %1)").arg(QString::fromUtf8(e.what()));
    }
}

// Call it on the preferences' thread: getString runs directly in the caller, with no handing over
// as in rememberError.
QCoro::Task<std::optional<QString>> AppLog::lastErrorSummary()
{
    QPointer<Preferences> preferences;
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        preferences = s.preferences;
    }
    if (!preferences)
        co_return std::nullopt;
    co_return preferences->getString(kLastErrorKey);
}

void AppLog::setPreferences(Preferences* preferences)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.preferences = preferences;
}

// Kept as a plain pointer, so the clock must live until another one or nullptr replaces it.
void AppLog::setClock(Clock* clock)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.clock = clock;
}

QString AppLog::buildStampLabel()
{
    // applicationFilePath needs an application object; before there is one, the path comes from
    // the link to the running program under /proc. If that gives nothing, the label is the version
    // alone.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QDateTime built = program.isEmpty() ? QDateTime() : QFileInfo(program).lastModified();
    if (!built.isValid())
        return appinfo::versionLabel();
    return QStringLiteral("%1 · built %2")
        .arg(appinfo::versionLabel(), built.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

QString AppLog::osVersionLabel() { return osVersionLabelFrom(QSysInfo::prettyProductName()); }

QString AppLog::osVersionLabelFrom(const QString& productText)
{
    // Only Windows names a build; elsewhere the expression is not even compiled, at every start.
    if (!productText.contains(QLatin1String("Build ")))
        return productText;
    static const QRegularExpression build(QStringLiteral(R"(Build (\d+))"));
    bool eleven = false;
    // Stops at the first number that is large enough: "Windows 10 (Build 22000)" becomes "Windows
    // 11 (Build 22000)", while Build 21999 leaves the text alone.
    for (auto it = build.globalMatch(productText); it.hasNext() && !eleven;) {
        const QString digits = it.next().captured(1);
        bool ok = false;
        const qint64 number = digits.toLongLong(&ok);
        eleven = !ok || number >= 22000; // too long for 64 bits is certainly large enough
    }
    if (!eleven)
        return productText;
    QString text = productText;
    return text.replace(QStringLiteral("Windows 10"), QStringLiteral("Windows 11"));
}

QString AppLog::scrub(const QString& text)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return scrubWith(text, identityLocked(s));
}

void AppLog::suspend()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // A second suspend changes nothing, and a single resume ends both.
    if (s.fd < 0 || s.suspended)
        return;
    ::close(s.fd);
    s.fd = -1;
    s.suspended = true;
}

void AppLog::resume()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.suspended || !s.logPath)
        return;
    // Cleared before the open is tried, so after a failure the log stays console-only and another
    // resume does nothing.
    s.suspended = false;
    QDir().mkpath(QFileInfo(*s.logPath).absolutePath());
    const int fd = ::open(QFile::encodeName(*s.logPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Written directly because the mutex is held here and AppLog::log would try to take it
        // again.
        const std::string text = "[log] resume failed: " + errnoText(errno).toStdString() + "\n";
        writeAll(STDERR_FILENO, text.data(), text.size());
        s.heldLines.clear();
        return;
    }
    s.fd = fd;
    // Still under the mutex, so the held lines land in their order ahead of any new one.
    writeAll(fd, s.heldLines.data(), s.heldLines.size());
    s.heldLines.clear();
}

std::optional<QString> AppLog::logPath()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.logPath;
}

void AppLog::resetForTest()
{
    LogState& s = state();
    bool hooks = false;
    QtMessageHandler previousHandler = nullptr;
    UncaughtErrorHook previousHook;
    {
        std::lock_guard lock(s.mutex);
        hooks = s.hooksInstalled;
        previousHandler = s.previousMessageHandler;
        previousHook = s.previousErrorHook;
    }
    // The hooks are put back before the state forgets them, so a message arriving meanwhile still
    // finds its previous handler.
    if (hooks) {
        qInstallMessageHandler(previousHandler);
        setUncaughtErrorHook(previousHook);
    }
    std::lock_guard lock(s.mutex);
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.suspended = false;
    s.heldLines.clear();
    s.initialised = false;
    s.logPath.reset();
    s.lastErrorSaved = LocalDateTime::fromMicrosecondsSinceEpoch(0);
    s.clock = nullptr;
    s.preferences = nullptr;
    s.identity.reset();
    s.hooksInstalled = false;
    s.previousMessageHandler = nullptr;
    s.previousErrorHook = nullptr;
}

void AppLog::setScrubIdentityForTest(const QString& home, const QString& hostName)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // "/" counts as no home folder, as in realIdentity. The whole identity is replaced, since the
    // matchers belong to their strings.
    s.identity = ScrubIdentity{home == QLatin1String("/") ? QString() : home, hostName};
}
