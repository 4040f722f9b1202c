/*
 * Keeps scheduled reminders in memory and in a JSON file, with a clock timer for each, and shows
 * them through the desktop's notification service. initialize() connects to the bus, subscribes to
 * its signals and reloads the file; schedule() refuses to work before that. A due timer removes
 * its entry, asks the server for its capabilities, then sends the notification and rewrites the
 * file. The server's id links a later click to the payload handed to the tap callback.
 */
#include "platform/linux_notification_platform.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/json_read.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Gives each private bus connection in the process its own name, so that two instances do not
// share one.
std::atomic<int> g_connectionSerial{0};

// A write of the schedule after a reminder fired: a failure only means the file still lists it,
// and it is dropped as past on the next start.
QCoro::Task<> ignoringErrors(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QString escapeMarkup(QString text)
{
    // The ampersand goes first, or it would escape the entities added below: "a<b" would end as
    // "a&amp;lt;b" instead of "a&lt;b".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

// The keys and value types must match what fromJson() reads, because one entry it rejects makes
// readStore() discard the whole schedule.
Json toJson(const ScheduledNotification& n)
{
    Json category = Json::object();
    category["id"] = n.category.id.toStdString();
    category["name"] = n.category.name.toStdString();
    category["description"] = n.category.description.toStdString();
    category["high"] = n.category.highImportance;
    Json entry = Json::object();
    entry["id"] = n.id;
    entry["title"] = n.title.toStdString();
    entry["body"] = n.body.toStdString();
    entry["category"] = category;
    // Null marks an absent payload, which stays distinct from an empty text when read back.
    entry["payload"] = n.payload ? Json(n.payload->toStdString()) : Json(nullptr);
    // Whole milliseconds are stored, so a finer part of the time does not survive a restart.
    entry["at"] = n.when.millisecondsSinceEpoch();
    return entry;
}

QString text(const Json& obj, const char* key)
{
    const Json& v = obj.at(key);
    // The exception ends up in readStore(), where the key in its message reaches the log.
    if (!v.is_string())
        throw std::runtime_error(std::string("not a text: ") + key);
    return QString::fromStdString(v.get<std::string>());
}

ScheduledNotification fromJson(const Json& entry)
{
    const Json& category = entry.at("category");
    ScheduledNotification n;
    n.id = entry.at("id").get<int>();
    n.title = text(entry, "title");
    n.body = text(entry, "body");
    n.category = NotificationCategory{text(category, "id"), text(category, "name"), text(category, "description"),
                                      category.at("high").get<bool>()};
    // The key must be present even without a payload; at() throws when it is missing.
    if (const Json& payload = entry.at("payload"); !payload.is_null())
        n.payload = QString::fromStdString(payload.get<std::string>());
    n.when = LocalDateTime::fromMillisecondsSinceEpoch(entry.at("at").get<qint64>());
    return n;
}

} // namespace

QString LinuxNotificationPlatform::defaultStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/melvarra/notifications.json");
}

LinuxNotificationPlatform::LinuxNotificationPlatform(QString storePath, std::optional<QString> busAddress, QObject* parent)
    : QObject(parent)
    , m_storePath(std::move(storePath))
    , m_busAddress(std::move(busAddress))
{
}

LinuxNotificationPlatform::~LinuxNotificationPlatform()
{
    // The timer callbacks capture this, so they must be cancelled before the object goes.
    for (auto& [id, entry] : m_entries)
        disarm(entry);
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

QCoro::Task<> LinuxNotificationPlatform::initialize(NotificationSettings settings, TapCallback onTap)
{
    // A repeated call keeps the first settings and tap callback. A call that failed for want of a
    // bus leaves m_ready unset, so it can be tried again.
    if (m_ready)
        co_return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_busAddress) {
        m_connectionName = QStringLiteral("melvarra-notifications-%1").arg(++g_connectionSerial);
        bus = QDBusConnection::connectToBus(*m_busAddress, m_connectionName);
    }
    if (!bus.isConnected()) {
        const QString reason = bus.lastError().isValid() ? bus.lastError().message() : QStringLiteral("not connected");
        throw NotificationServiceMissing(QStringLiteral("no session bus (%1)").arg(reason).toStdString());
    }
    // Subscribed before the stored reminders are armed, so the click and close signals of what
    // they show are received.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint)));
    m_settings = std::move(settings);
    m_onTap = std::move(onTap);
    // Must be set before readStore(), which compares times with it and arms timers on it.
    m_clock = &Clock::instance();
    m_ready = true;
    // The file is rewritten just when the loaded schedule differs from it; a failed write does not
    // fail the initialisation.
    if (readStore())
        co_await ignoringErrors(persist());
}

// Loads and arms the stored reminders. Returns true when the file no longer matches memory and
// should be rewritten; a file that cannot be opened counts as an empty schedule and returns false.
bool LinuxNotificationPlatform::readStore()
{
    QFile file(m_storePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool dropped = false;
    const QByteArray bytes = file.readAll();
    const LocalDateTime now = m_clock->now();
    try {
        const Json list = jsonread::parse(bytes, QFileInfo(m_storePath).fileName());
        for (const Json& item : list) {
            ScheduledNotification n = fromJson(item);
            // A reminder due at exactly this moment counts as past and is dropped without being
            // shown.
            if (n.when <= now) {
                dropped = true; // past while the program was not running
                continue;
            }
            // Taken before n is moved into the map.
            const int id = n.id;
            m_entries[id] = Entry{std::move(n), 0};
            arm(id);
        }
    } catch (const std::exception& e) {
        AppLog::log(QStringLiteral("notify"), QStringLiteral("reminder schedule unreadable, starting empty: %1")
                                                  .arg(QString::fromUtf8(e.what())));
        // Entries ahead of the bad one are already armed, so their timers are cancelled before the
        // map is cleared. Returning true then has the empty list written over the file.
        for (auto& [id, entry] : m_entries)
            disarm(entry);
        m_entries.clear();
        return true;
    }
    return dropped;
}

QCoro::Task<> LinuxNotificationPlatform::persist()
{
    Json list = Json::array();
    for (const auto& [id, entry] : m_entries)
        list.push_back(toJson(entry.notification));
    // Serialised before the write is awaited, so this write holds the schedule as it is now, even
    // if entries change while it waits in the chain.
    const QByteArray bytes = QByteArray::fromStdString(jsonwrite::dump(list));
    QDir().mkpath(QFileInfo(m_storePath).absolutePath());
    WriteChain::Produce produce = [bytes]() { return bytes; };
    co_await m_chain.write(m_storePath, std::move(produce));
}

QCoro::Task<> LinuxNotificationPlatform::idle()
{
    co_await m_chain.idle();
}

QCoro::Task<> LinuxNotificationPlatform::schedule(ScheduledNotification notification)
{
    if (!m_ready)
        throw std::runtime_error("notifications are not initialised");
    const int id = notification.id;
    // An entry with the same id is replaced. Its old timer must be cancelled first, since
    // overwriting the entry loses the handle and the timer would still call onTimer() for this id.
    if (auto it = m_entries.find(id); it != m_entries.end())
        disarm(it->second);
    m_entries[id] = Entry{std::move(notification), 0};
    arm(id);
    // The reminder is already armed here, so if the write fails the caller gets the error while
    // the reminder stays scheduled in memory.
    co_await persist();
}

QCoro::Task<> LinuxNotificationPlatform::cancel(int id)
{
    auto it = m_entries.find(id);
    // An unknown id, or a reminder that has already fired, is no error and causes no write.
    if (it == m_entries.end())
        co_return;
    disarm(it->second);
    m_entries.erase(it);
    co_await persist();
}

QCoro::Task<LaunchDetails> LinuxNotificationPlatform::launchDetails()
{
    // Reports default details: a click reaches the program through the tap callback instead.
    co_return LaunchDetails{};
}

QList<ScheduledNotification> LinuxNotificationPlatform::pending() const
{
    QList<ScheduledNotification> out;
    for (const auto& [id, entry] : m_entries)
        out.append(entry.notification);
    return out;
}

void LinuxNotificationPlatform::arm(int id)
{
    Entry& entry = m_entries.at(id);
    // Rounds up to whole milliseconds so that the timer does not fire early: 1500 µs ahead gives
    // (1500 + 999) / 1000 = 2 ms, where plain division would give 1.
    const qint64 dueInMs = (entry.notification.when.microsecondsSinceEpoch() - m_clock->now().microsecondsSinceEpoch() + 999) / 1000;
    // An overdue time becomes 0 and fires at once. A wait beyond kMaxTimerMs is cut to that
    // length, and onTimer() arms the rest.
    entry.timer = m_clock->startTimer(std::clamp<qint64>(dueInMs, 0, kMaxTimerMs), [this, id]() { onTimer(id); });
}

void LinuxNotificationPlatform::disarm(Entry& entry)
{
    // Zero means that no timer is running, so disarming twice is harmless.
    if (entry.timer != 0 && m_clock)
        m_clock->cancelTimer(entry.timer);
    entry.timer = 0;
}

void LinuxNotificationPlatform::onTimer(int id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // This timer is spent; clearing its handle keeps disarm() from cancelling it later.
    it->second.timer = 0;
    // Still ahead after a shortened wait, or when the clock was set back: wait again for the
    // remainder.
    if (it->second.notification.when > m_clock->now()) {
        arm(id);
        return;
    }
    // Moved out first because erasing destroys the entry. With the entry gone before persist()
    // runs, the written file no longer lists it.
    const ScheduledNotification due = std::move(it->second.notification);
    m_entries.erase(it);
    show(due);
    // Written in the background, so showing the reminder does not depend on the file.
    fireAndForget(ignoringErrors(persist()));
}

void LinuxNotificationPlatform::show(const ScheduledNotification& notification)
{
    QDBusConnection bus = m_connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connectionName);
    // Asked each time: the server may have changed since the last reminder.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    // The notification is captured by value, since the caller's object is gone by the time the
    // server answers.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> caps = *w;
        // If the question fails, the body is sent unescaped, as for a server without markup.
        notify(notification, !caps.isError() && caps.value().contains(QStringLiteral("body-markup")));
    });
}

void LinuxNotificationPlatform::notify(const ScheduledNotification& notification, bool bodyMarkup)
{
    QDBusConnection bus = m_connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connectionName);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The hint has to travel as a D-Bus byte, hence uchar; a plain int would be sent as a 32-bit
    // integer.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(notification.category.highImportance ? 2 : 1)));
    // The body is user text (venues, gig names): shown as typed even where the server reads markup.
    const QString body = bodyMarkup ? escapeMarkup(notification.body) : notification.body;
    // Notify expects this order and these exact D-Bus types, so the numbers are cast explicitly.
    // The "default" action key is the one onActionInvoked() tests for.
    call << m_settings.appName << uint(0) << QString() << notification.title << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    const int id = notification.id;
    const std::optional<QString> payload = notification.payload;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, payload](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            // A D-Bus error may come without a message; its name is then reported instead.
            const QString error = reply.error().message().isEmpty() ? reply.error().name() : reply.error().message();
            AppLog::log(QStringLiteral("notify"), QStringLiteral("notification show failed: %1").arg(error));
            emit showFailed(id, error);
            return;
        }
        // Keyed by the server's id, which its signals carry, not by the reminder's id. Stored
        // before shown() is emitted, so a slot can already rely on it.
        m_shownPayloads.insert(reply.value(), payload);
        emit shown(id, reply.value());
    });
}

void LinuxNotificationPlatform::onActionInvoked(uint serverId, const QString& action)
{
    if (action != QStringLiteral("default"))
        return;
    const auto it = m_shownPayloads.constFind(serverId);
    // Ids not in the map, such as those of another program's notifications, are ignored.
    if (it == m_shownPayloads.constEnd())
        return;
    // Copied so that the callback does not depend on the map entry, which could change while it
    // runs.
    const std::optional<QString> payload = it.value();
    if (m_onTap)
        m_onTap(payload);
}

void LinuxNotificationPlatform::onNotificationClosed(uint serverId, uint)
{
    // Frees the payload; a later action signal with this id finds nothing and is ignored.
    m_shownPayloads.remove(serverId);
}
