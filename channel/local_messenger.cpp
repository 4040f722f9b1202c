#include "channel/local_messenger.h"

void LocalMessenger::setHandler(const QString& channel, Handler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

void LocalMessenger::deliver(const QString& channel, const QByteArray& message, Reply reply)
{
    Reply once = guardReply(std::move(reply));
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        once({});
        return;
    }
    // A copy: the handler may replace or remove itself while it runs.
    const Handler handler = it.value();
    handler(message, std::move(once));
}
