/*
 * Turns an on/off wish into asynchronous D-Bus calls. m_wanted holds the latest wish,
 * m_inhibitPending marks an Inhibit call awaiting its answer, and m_cookie holds the granted
 * cookie until it is given back. The reply handler compares the answer with the wish, which may
 * have changed meanwhile.
 */
#include "platform/linux_keep_awake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <atomic>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// Makes connection names unique within the process, since QtDBus looks connections up by name.
std::atomic<int> g_connectionSerial{0};

} // namespace

LinuxKeepAwake::LinuxKeepAwake(std::optional<QString> busAddress, QObject* parent)
    : QObject(parent)
    , m_busAddress(std::move(busAddress))
{
}

LinuxKeepAwake::~LinuxKeepAwake()
{
    // The name is set just for a private connection; the shared session bus is left connected.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool LinuxKeepAwake::connection()
{
    if (!m_busAddress)
        return QDBusConnection::sessionBus().isConnected();
    if (m_connectionName.isEmpty()) {
        m_connectionName = QStringLiteral("melvarra-keep-awake-%1").arg(++g_connectionSerial);
        QDBusConnection::connectToBus(*m_busAddress, m_connectionName);
    }
    return QDBusConnection(m_connectionName).isConnected();
}

void LinuxKeepAwake::setKeepAwake(bool on)
{
    // Recorded before the early return and the branches, because a reply still on its way reads
    // it.
    m_wanted = on;
    if (!connection())
        return;
    // On, off, on during one pending call sends a single Inhibit, and its cookie is kept.
    if (on && !m_cookie && !m_inhibitPending)
        inhibit();
    else if (!on && m_cookie)
        unInhibit(*std::exchange(m_cookie, std::nullopt));
}

void LinuxKeepAwake::inhibit()
{
    QDBusConnection bus = m_busAddress ? QDBusConnection(m_connectionName) : QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Melvarra") << QStringLiteral("Keeping the screen awake");
    m_inhibitPending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_inhibitPending = false;
        const QDBusPendingReply<uint> reply = *w;
        // An error is ignored: the next switch on tries again.
        if (!reply.isError()) {
            // If the wish is now off, the cookie goes straight back; answered() is then emitted
            // here and again for the UnInhibit reply.
            if (m_wanted)
                m_cookie = reply.value();
            else
                unInhibit(reply.value());
        }
        emit answered();
    });
}

void LinuxKeepAwake::unInhibit(uint cookie)
{
    QDBusConnection bus = m_busAddress ? QDBusConnection(m_connectionName) : QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // The reply is not examined: m_cookie was already cleared, so a failure changes no state here.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        emit answered();
    });
}
