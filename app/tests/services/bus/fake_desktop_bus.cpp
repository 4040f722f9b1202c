// A stand-in for the desktop's notification server and screen saver on a private session bus:
// it owns org.freedesktop.Notifications and org.freedesktop.ScreenSaver, records every call, and
// is steered by the tests through org.melvarra.FakeDesktop (read the calls, emit ActionInvoked,
// change the capabilities, give the notification name up and take it back). Prints "ready" once
// its names are owned.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

// Control gives up and takes back this same name, so main and the control object must both use
// this constant.
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kControl = QStringLiteral("org.melvarra.FakeDesktop");
// Fields of one recorded call are joined by the unit separator.
const QChar kSep(0x1f);

// Shares one call list with ScreenSaver and Control, so calls to the two services stay in the
// order in which they arrived. The class info sets the D-Bus interface name; without it Qt would
// derive a name from the class, and clients addressing the standard interface would find no match.
class Notifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Notifications(QStringList& calls) : m_calls(calls) {}
    // Public because Control replaces it while the process runs; GetCapabilities answers with
    // whatever it holds at that moment.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};

public slots:
    QStringList GetCapabilities() { return capabilities; }

    // Qt derives the D-Bus signature from these parameter types, susssasa{sv}i, so changing a type
    // here keeps ordinary clients from reaching the slot.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        const uint id = m_nextId++;
        // The urgency with its D-Bus type as Qt read it ("2/uchar" for a byte).
        const QVariant urgency = hints.value(QStringLiteral("urgency"));
        // A missing hint gives an empty field instead of no field, so a Notify record has ten
        // fields either way.
        const QString urgencyText = urgency.isValid()
            ? QStringLiteral("%1/%2").arg(urgency.toInt()).arg(QString::fromLatin1(urgency.metaType().name()))
            : QString();
        // Field order is the contract with whoever splits the record. The returned id comes last,
        // where a test can pick it up for InvokeAction. Actions "default" and "Open" are stored as
        // "default,Open".
        m_calls.append(QStringList{QStringLiteral("Notify"), appName, QString::number(replacesId), appIcon, summary, body,
                           actions.join(QLatin1Char(',')), urgencyText, QString::number(expireTimeout), QString::number(id)}
                           .join(kSep));
        return id;
    }

    void CloseNotification(uint id)
    {
        m_calls.append(QStringList{QStringLiteral("CloseNotification"), QString::number(id)}.join(kSep));
        // Reason 3 is the protocol's code for a notification closed by this very call. The signal
        // goes out after the call is recorded.
        emit NotificationClosed(id, 3);
    }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QStringList& m_calls;
    // Starts at 1 because a replacesId of 0 means in the protocol that nothing is replaced.
    uint m_nextId = 1;
};

class ScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit ScreenSaver(QStringList& calls) : m_calls(calls) {}

public slots:
    uint Inhibit(const QString& appName, const QString& reason)
    {
        const uint cookie = m_nextCookie++;
        m_calls.append(QStringList{QStringLiteral("Inhibit"), appName, reason, QString::number(cookie)}.join(kSep));
        return cookie;
    }
    void UnInhibit(uint cookie) { m_calls.append(QStringList{QStringLiteral("UnInhibit"), QString::number(cookie)}.join(kSep)); }

private:
    QStringList& m_calls;
    // The first two Inhibit calls return 100 and 101; UnInhibit records the cookie it is given
    // without comparing it with these.
    uint m_nextCookie = 100;
};

// The remote control of the tests. It holds references to the shared list and to the notification
// object, so both must outlive it.
class Control : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.melvarra.FakeDesktop")
public:
    Control(QStringList& calls, Notifications& notifications) : m_calls(calls), m_notifications(notifications) {}

public slots:
    QStringList Calls() { return m_calls; }
    void Reset()
    {
        // List and capabilities go back to their starting state, but the id and cookie counters
        // run on. After a reset, take ids from the records instead of expecting 1.
        m_calls.clear();
        m_notifications.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    }
    void SetCapabilities(const QStringList& capabilities) { m_notifications.capabilities = capabilities; }
    // Emits on the notification object, so the signal leaves from its path and interface. The id
    // is not compared with those handed out.
    void InvokeAction(uint id, const QString& key) { emit m_notifications.ActionInvoked(id, key); }
    // Gives up just the name: the object stays registered and the connection open, so
    // AcquireNotifications has nothing to export again. A bus name belongs to a connection, and
    // sessionBus() returns the shared one that main registered with.
    bool ReleaseNotifications() { return QDBusConnection::sessionBus().unregisterService(kNotifications); }
    bool AcquireNotifications() { return QDBusConnection::sessionBus().registerService(kNotifications); }

private:
    QStringList& m_calls;
    Notifications& m_notifications;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake_desktop_bus: no session bus\n");
        return 1;
    }
    // Declared before the three objects that refer to it, so it is destroyed after them.
    QStringList calls;
    Notifications notifications(calls);
    ScreenSaver screenSaver(calls);
    Control control(calls, notifications);
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
    // Objects are registered before names, so a client that sees a name appear finds its object in
    // place. The chain stops at the first failure.
    const bool ok = bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications, exported)
                    && bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver, exported)
                    && bus.registerObject(QStringLiteral("/control"), &control, exported)
                    && bus.registerService(kNotifications) && bus.registerService(kScreenSaver)
                    && bus.registerService(kControl);
    if (!ok) {
        std::fprintf(stderr, "fake_desktop_bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    // Output into a pipe is buffered in blocks; without the flush a parent process waiting for the
    // word would not see it.
    std::fflush(stdout);
    return app.exec();
}

#include "fake_desktop_bus.moc"
