#pragma once

#include "core/screen_wake.h"

#include <QList>

#include <stdexcept>

// The keep-awake switch for tests: remembers every switch; can be made to fail.
class FakeKeepAwake final : public KeepAwakeFacility
{
public:
    void setKeepAwake(bool on) override
    {
        m_switches.append(on);
        if (m_fail)
            throw std::runtime_error("keep-awake facility failed");
    }

    const QList<bool>& switches() const { return m_switches; }
    void setFailing(bool fail) { m_fail = fail; }

private:
    QList<bool> m_switches;
    bool m_fail = false;
};
