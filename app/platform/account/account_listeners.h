#pragma once

#include "platform/account/account_service.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The state listeners of an account service. Lives inside the service it belongs to; owner is
// that service, so that a late first event or a late cancel does nothing once it is gone.
class AccountListeners
{
public:
    quint64 add(AccountStateListener listener);
    // Cancelling it removes the listener.
    AccountSubscription subscription(std::weak_ptr<const void> owner, quint64 id);
    // The listener's first event, on a later turn, with current() as it is then.
    void reportLater(
        std::weak_ptr<const void> owner, quint64 id, std::function<std::shared_ptr<AccountUser>()> current);
    // A copy of the listeners: a listener may subscribe or cancel while they are called.
    std::vector<AccountStateListener> snapshot() const;
    int size() const { return int(m_listeners.size()); }

private:
    std::map<quint64, AccountStateListener> m_listeners;
    quint64 m_nextId = 1;
};
