#pragma once

#include <atomic>
#include <functional>
#include <future>

// Holds the first write of a store on its worker, before its text is made, until the test lets
// it go; later writes pass.
class WorkerLatch
{
public:
    std::function<void()> hook()
    {
        return [this]() {
            if (m_calls++ == 0) {
                m_entered.set_value();
                m_release.get_future().wait();
            }
        };
    }
    void waitUntilHeld() { m_entered.get_future().wait(); }
    void release() { m_release.set_value(); }
    ~WorkerLatch()
    {
        try {
            m_release.set_value();
        } catch (const std::future_error&) {
        }
    }

private:
    std::atomic<int> m_calls{0};
    std::promise<void> m_entered, m_release;
};
