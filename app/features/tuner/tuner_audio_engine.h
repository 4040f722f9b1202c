#pragma once
// The interface every tuner engine offers the tuner screen: two event streams (readings and status
// events) and asynchronous operations, all on the UI thread. Events reach the listeners after the
// operation that emitted them has returned, never inside it; dispose() ends both streams for good.

#include "features/tuner/tuner_engine_types.h"

#include <QCoreApplication>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <optional>

class TunerAudioEngine : public QObject
{
    Q_OBJECT

public:
    explicit TunerAudioEngine(QObject* parent = nullptr);
    ~TunerAudioEngine() override;

    virtual TunerCapabilities capabilities() const = 0;

    // Applies the configuration, opens the device (the id's, else the default) and begins the
    // readings.
    virtual QCoro::Task<void> start(TunerEngineConfig config, std::optional<QString> deviceId = std::nullopt) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> updateConfiguration(TunerEngineConfig config) = 0;
    // Switches capture to the device (none: the default).
    virtual QCoro::Task<void> selectInputDevice(std::optional<QString> deviceId) = 0;
    virtual QCoro::Task<QList<AudioInputDevice>> listInputDevices() = 0;
    // Whether the app may use the microphone; true when that cannot be told.
    virtual QCoro::Task<bool> ensurePermission() = 0;
    // Stops, releases everything and closes both streams; the engine is not used again.
    virtual QCoro::Task<void> dispose() = 0;

    bool streamsClosed() const { return m_closed; }

signals:
    void readings(const TunerReadingData& reading);
    void statusEvents(const TunerEngineStatus& status);
    // The end of each stream: nothing is emitted on it afterwards.
    void readingsClosed();
    void statusEventsClosed();

protected:
    // Queue an event for the listeners; ignored once the streams are closed.
    void emitReading(const TunerReadingData& reading);
    void emitStatus(const TunerEngineStatus& status);
    // Queues the end of both streams, after the events already queued.
    void closeStreams();

    // co_await: resumes once the events queued so far have been delivered, so that an exception
    // raised afterwards reaches the caller after them.
    struct AfterQueuedEvents {
        QObject* context;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) const
        {
            QMetaObject::invokeMethod(context, [waiting]() { waiting.resume(); }, Qt::QueuedConnection);
        }
        void await_resume() const noexcept {}
    };
    AfterQueuedEvents afterQueuedEvents() { return AfterQueuedEvents{QCoreApplication::instance()}; }

private:
    bool m_closed = false;
};
