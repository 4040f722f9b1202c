#pragma once

#include "channel/binary_messenger.h"
#include "channel/messenger_abi.h"

// Both ends of the C view: the host exports its messenger through it, the app wraps what it
// was handed. No exception crosses it: a failing handler or sender answers empty.

// The C view of messenger, valid while messenger lives.
MelvarraMessenger exportMessenger(BinaryMessenger& messenger);

// A messenger over a C view handed over by the other side.
class AbiMessenger : public BinaryMessenger
{
public:
    explicit AbiMessenger(const MelvarraMessenger& abi) : m_abi(abi) {}
    void setHandler(const QString& channel, Handler handler) override;

protected:
    void deliver(const QString& channel, const QByteArray& message, Reply reply) override;

private:
    MelvarraMessenger m_abi;
};
