#pragma once

#include "channel/binary_messenger.h"

#include <QHash>

// The messenger itself: handlers by channel name in this process. The host makes one with its
// window; the app reaches it through the C view of messenger_abi.h.
class LocalMessenger : public BinaryMessenger
{
public:
    void setHandler(const QString& channel, Handler handler) override;
    bool hasHandler(const QString& channel) const { return m_handlers.contains(channel); }

protected:
    void deliver(const QString& channel, const QByteArray& message, Reply reply) override;

private:
    QHash<QString, Handler> m_handlers;
};
