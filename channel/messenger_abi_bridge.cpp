/*
 * Carries messages across the library boundary by turning C++ callbacks into a C function plus a
 * data pointer, and back. A send goes from deliver through exportedSend into the host's messenger,
 * and its answer returns through replyThunk; a handler set by the app is reached the opposite way,
 * through handlerThunk. Callbacks that cross are moved to the heap and freed by the function that
 * gets the pointer back, so ownership hangs on the one-answer rule.
 */
#include "channel/messenger_abi_bridge.h"

#include <memory>

namespace {

const unsigned char* data(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }

QByteArray copy(const unsigned char* bytes, size_t size)
{
    return size == 0 ? QByteArray() : QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
}

// A C reply as a C++ one, answered exactly once (empty when dropped).
BinaryMessenger::Reply cReply(MelvarraReplyFn reply, void* replyData)
{
    return guardReply([reply, replyData](const QByteArray& bytes) { reply(replyData, data(bytes), size_t(bytes.size())); });
}

// --- the host's end ---

void exportedSend(void* self, const char* channel, const unsigned char* bytes, size_t size, MelvarraReplyFn reply,
                  void* replyData)
{
    // Guarded before the try, so the catch can answer empty even if send has already replied: the
    // second answer is dropped.
    BinaryMessenger::Reply answer = cReply(reply, replyData);
    try {
        static_cast<BinaryMessenger*>(self)->send(QString::fromUtf8(channel), copy(bytes, size), answer);
    } catch (...) {
        answer({});
    }
}

// Releases the other side's handler data when the handler goes.
struct ForeignHandler {
    ForeignHandler(MelvarraMessageHandlerFn handler, void* data, void (*release)(void*))
        : handler(handler), data(data), release(release)
    {
    }
    ForeignHandler(const ForeignHandler&) = delete;
    ForeignHandler& operator=(const ForeignHandler&) = delete;
    MelvarraMessageHandlerFn handler;
    void* data;
    void (*release)(void*);
    ~ForeignHandler()
    {
        if (release)
            release(data);
    }
};

void exportedSetHandler(void* self, const char* channel, MelvarraMessageHandlerFn handler, void* handlerData,
                        void (*releaseHandlerData)(void*))
{
    auto* messenger = static_cast<BinaryMessenger*>(self);
    const QString name = QString::fromUtf8(channel);
    if (!handler) {
        messenger->setHandler(name, {});
        // No ForeignHandler was made to own the data, so it is released at once.
        if (releaseHandlerData)
            releaseHandlerData(handlerData);
        return;
    }
    // Copies of the lambda share one ForeignHandler, so release runs once, after the last copy
    // goes. LocalMessenger runs a copy, so a handler that removes itself mid-call keeps its data
    // until it returns.
    auto foreign = std::make_shared<ForeignHandler>(handler, handlerData, releaseHandlerData);
    messenger->setHandler(name, [foreign](const QByteArray& message, BinaryMessenger::Reply reply) {
        // The C side can hold only a pointer, so the reply is boxed here and the callback below
        // deletes it; the handler must therefore answer exactly once.
        auto* box = new BinaryMessenger::Reply(std::move(reply));
        foreign->handler(foreign->data, data(message), size_t(message.size()), [](void* replyData, const unsigned char* bytes, size_t size) {
            std::unique_ptr<BinaryMessenger::Reply> answer(static_cast<BinaryMessenger::Reply*>(replyData));
            (*answer)(copy(bytes, size));
        }, box);
    });
}

// --- the app's end ---

void replyThunk(void* replyData, const unsigned char* bytes, size_t size)
{
    std::unique_ptr<BinaryMessenger::Reply> reply(static_cast<BinaryMessenger::Reply*>(replyData));
    (*reply)(copy(bytes, size));
}

void handlerThunk(void* handlerData, const unsigned char* bytes, size_t size, MelvarraReplyFn reply, void* replyData)
{
    BinaryMessenger::Reply answer = cReply(reply, replyData);
    try {
        (*static_cast<BinaryMessenger::Handler*>(handlerData))(copy(bytes, size), answer);
    } catch (...) {
        answer({});
    }
}

void releaseHandler(void* handlerData) { delete static_cast<BinaryMessenger::Handler*>(handlerData); }

} // namespace

MelvarraMessenger exportMessenger(BinaryMessenger& messenger)
{
    return MelvarraMessenger{&messenger, &exportedSend, &exportedSetHandler};
}

void AbiMessenger::setHandler(const QString& channel, Handler handler)
{
    const QByteArray name = channel.toUtf8();
    if (!handler) {
        // No Handler was allocated, so there is nothing to release.
        m_abi.setHandler(m_abi.self, name.constData(), nullptr, nullptr, nullptr);
        return;
    }
    m_abi.setHandler(m_abi.self, name.constData(), &handlerThunk, new Handler(std::move(handler)), &releaseHandler);
}

void AbiMessenger::deliver(const QString& channel, const QByteArray& message, Reply reply)
{
    // A named local keeps the UTF-8 bytes alive for the whole call.
    const QByteArray name = channel.toUtf8();
    m_abi.send(m_abi.self, name.constData(), data(message), size_t(message.size()), &replyThunk,
               new Reply(guardReply(std::move(reply))));
}
