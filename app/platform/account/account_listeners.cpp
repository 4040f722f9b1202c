/*
 * Keeps listeners under rising ids, so snapshot returns them in order of registration. Delayed
 * callbacks lock the owner before touching this object, which lives inside it.
 */
#include "platform/account/account_listeners.h"

#include <QCoreApplication>
#include <QTimer>

quint64 AccountListeners::add(AccountStateListener listener)
{
    const quint64 id = m_nextId++;
    m_listeners[id] = std::move(listener);
    return id;
}

AccountSubscription AccountListeners::subscription(std::weak_ptr<const void> owner, quint64 id)
{
    return AccountSubscription([this, owner = std::move(owner), id]() {
        if (auto alive = owner.lock())
            m_listeners.erase(id);
    });
}

void AccountListeners::reportLater(
    std::weak_ptr<const void> owner, quint64 id, std::function<std::shared_ptr<AccountUser>()> current)
{
    // A zero timer fires from the event loop, after the subscribing call has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), [this, owner = std::move(owner), id, current = std::move(current)]() {
        auto alive = owner.lock();
        if (!alive)
            return;
        auto it = m_listeners.find(id);
        if (it != m_listeners.end()) {
            // Called through a copy, because a listener that cancels itself erases its map entry
            // while it is running.
            AccountStateListener fn = it->second;
            fn(current());
        }
    });
}

std::vector<AccountStateListener> AccountListeners::snapshot() const
{
    std::vector<AccountStateListener> listeners;
    for (const auto& [id, fn] : m_listeners)
        listeners.push_back(fn);
    return listeners;
}
