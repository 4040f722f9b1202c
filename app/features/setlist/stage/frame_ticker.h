#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

#include <functional>

// Calls back once per displayed frame while running, with the time since it was started.
class FrameTicker
{
public:
    using Callback = std::function<void(qint64 elapsedMicroseconds)>;

    virtual ~FrameTicker() = default;
    virtual void setCallback(Callback callback) = 0;
    // Starts counting from zero again.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// The Qt form: a precise 16 ms timer measuring with a monotonic clock.
class QtFrameTicker final : public FrameTicker
{
public:
    QtFrameTicker();
    void setCallback(Callback callback) override;
    void start() override;
    void stop() override;
    bool isRunning() const override;

private:
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    Callback m_callback;
};
