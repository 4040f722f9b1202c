#pragma once

#include "channel/binary_messenger.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <optional>

// The UTF-8 bytes of a path text as a QString; invalid bytes become U+FFFD.
QString Utf8PathToWide(const QByteArray& utf8);

// The host's channel "melvarra/audio_encoder" with its one method "wavToM4a" ("src" and "dst"
// texts, "bitrate" a 32-bit integer or 128). Calls are served one at a time in arrival order on
// a worker thread of its own and answered on the thread that owns the channel (the main
// thread), so the window keeps painting; each call is answered exactly once.
class AudioEncoderChannel : public QObject
{
    Q_OBJECT
public:
    using Transcode = std::function<bool(const QString& src, const QString& dst, int kbps, QString* error)>;

    static inline const QString kChannelName = QStringLiteral("melvarra/audio_encoder");

    // Installs the handler on messenger, which must outlive the channel. transcode is the
    // conversion (the program's is EncoderModule::lazyTranscode); it runs on the worker.
    AudioEncoderChannel(BinaryMessenger& messenger, Transcode transcode, QObject* parent = nullptr);
    // Removes the handler; the running call is waited for and answered, then the calls still
    // queued are answered as not implemented (the channel is gone).
    ~AudioEncoderChannel() override;

    // The reply envelope for one call's bytes: what the worker computes.
    static QByteArray answer(const QByteArray& call, const Transcode& transcode);

private:
    struct Call {
        QByteArray message;
        BinaryMessenger::Reply reply;
    };

    void enqueue(QByteArray message, BinaryMessenger::Reply reply);
    void startNext();
    void finishRunning();

    BinaryMessenger& m_messenger;
    Transcode m_transcode;
    std::deque<Call> m_queue;
    std::optional<Call> m_running;
    QThreadPool m_worker;
    QFutureWatcher<QByteArray> m_watcher;
};
