/*
 * Turns encoded method calls into WAV conversions and sends each result back as a reply envelope.
 * An arriving message is queued, and startNext moves the oldest one into m_running and hands it to
 * the worker. When the worker finishes, finishRunning replies and starts the next. The queue and
 * m_running stay on the channel's thread and the worker gets copies, so no lock is needed.
 */
#include "host/audio_encoder_channel.h"

#include "channel/method_codec.h"
#include "channel/standard_codec.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {
const QString kMethod = QStringLiteral("wavToM4a");
// Also used when a bitrate is given but has no 32-bit integer value.
constexpr int kDefaultKbps = 128;

QByteArray argsError()
{
    return encodeErrorEnvelope(QStringLiteral("args"), QStringLiteral("src and dst paths are required"));
}
} // namespace

QString Utf8PathToWide(const QByteArray& utf8) { return utf8.isEmpty() ? QString() : QString::fromUtf8(utf8); }

AudioEncoderChannel::AudioEncoderChannel(BinaryMessenger& messenger, Transcode transcode, QObject* parent)
    : QObject(parent), m_messenger(messenger), m_transcode(std::move(transcode))
{
    m_worker.setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &AudioEncoderChannel::finishRunning);
    m_messenger.setHandler(kChannelName, [this](const QByteArray& message, BinaryMessenger::Reply reply) {
        enqueue(message, std::move(reply));
    });
}

AudioEncoderChannel::~AudioEncoderChannel()
{
    // Comes first, so that no new message can reach a queue that is being emptied.
    m_messenger.setHandler(kChannelName, {});
    // Without the event loop nothing starts after the running call: it is the last one served.
    m_worker.waitForDone();
    // The finished signal needs the event loop, so a call that ended during the wait is still
    // marked as running and gets its reply here.
    if (m_running) {
        const QByteArray reply = m_watcher.future().result();
        Call running = std::move(*m_running);
        m_running.reset();
        running.reply(reply);
    }
    // Walks a local list, so nothing a reply does can change it midway.
    std::deque<Call> dropped;
    dropped.swap(m_queue);
    for (Call& call : dropped)
        call.reply(notImplementedEnvelope());
}

// Static and free of member access, because it runs on the worker thread.
QByteArray AudioEncoderChannel::answer(const QByteArray& bytes, const Transcode& transcode)
{
    MethodCall call;
    try {
        call = decodeMethodCall(bytes);
    } catch (const CodecError& e) {
        return encodeErrorEnvelope(QStringLiteral("codec"), QString::fromUtf8(e.what()));
    }
    if (call.method != kMethod)
        return notImplementedEnvelope();

    const StandardValue* src = call.arguments.find(QStringLiteral("src"));
    const StandardValue* dst = call.arguments.find(QStringLiteral("dst"));
    const auto* srcText = src ? src->get<StandardValue::Text>() : nullptr;
    const auto* dstText = dst ? dst->get<StandardValue::Text>() : nullptr;
    if (!srcText || !dstText)
        return argsError();
    const StandardValue* bitrate = call.arguments.find(QStringLiteral("bitrate"));
    const int kbps = bitrate ? bitrate->toInt32().value_or(kDefaultKbps) : kDefaultKbps;

    QString error;
    bool converted = false;
    // An exception that escaped would be stored in the future and thrown again by result() on the
    // channel's thread.
    try {
        converted = transcode(Utf8PathToWide(srcText->utf8), Utf8PathToWide(dstText->utf8), kbps, &error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (!converted)
        return encodeErrorEnvelope(QStringLiteral("encode"), error);
    // The destination exactly as it arrived, byte for byte.
    return encodeSuccessEnvelope(StandardValue(*dstText));
}

void AudioEncoderChannel::enqueue(QByteArray message, BinaryMessenger::Reply reply)
{
    m_queue.push_back(Call{std::move(message), std::move(reply)});
    startNext();
}

void AudioEncoderChannel::startNext()
{
    // While a call runs, new ones just wait; finishRunning comes back here for them.
    if (m_running || m_queue.empty())
        return;
    m_running = std::move(m_queue.front());
    m_queue.pop_front();
    m_watcher.setFuture(QtConcurrent::run(&m_worker, [message = m_running->message, transcode = m_transcode]() {
        return answer(message, transcode);
    }));
}

void AudioEncoderChannel::finishRunning()
{
    if (!m_running)
        return;
    const QByteArray reply = m_watcher.future().result();
    // Moved out and cleared before the reply, so a call sent from inside it finds the channel
    // free.
    Call done = std::move(*m_running);
    m_running.reset();
    // Answered before the next call starts; the reply may send another call from inside.
    done.reply(reply);
    // If the reply has already started a call, this returns at once.
    startNext();
}
