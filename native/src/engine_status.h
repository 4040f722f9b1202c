#pragma once
// An engine's status record under its status lock: every change is counted in changeSeq together
// with the fields it changes, and readers copy all of it at once.

#include "pitchwell.h"

#include <mutex>

namespace pitchwell {

class EngineStatus {
public:
    EngineStatus() { m_status.changeSeq = 1; }

    template <typename Change>
    void update(Change&& change)
    {
        std::lock_guard lock(m_mutex);
        change(m_status);
        ++m_status.changeSeq;
    }

    TnStatus copy() const
    {
        std::lock_guard lock(m_mutex);
        return m_status;
    }

private:
    mutable std::mutex m_mutex;
    TnStatus m_status{};
};

} // namespace pitchwell
