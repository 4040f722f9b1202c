#pragma once

#include "platform/haptics.h"

#include <QStringList>

// Remembers each request as "selection" or "medium", in order.
class FakeHaptics final : public Haptics
{
public:
    void selection() override { m_requests.append(QStringLiteral("selection")); }
    void medium() override { m_requests.append(QStringLiteral("medium")); }

    const QStringList& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    QStringList m_requests;
};
