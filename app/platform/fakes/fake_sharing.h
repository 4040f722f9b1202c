#pragma once

#include "platform/sharing.h"

#include <QStringList>

#include <exception>

// A clipboard for tests: remembers every text; a failure can be arranged.
class FakeSharing final : public Sharing
{
public:
    const QStringList& copiedTexts() const { return m_copied; }
    // Every following copy fails with error; nullptr ends it.
    void failWith(std::exception_ptr error) { m_error = std::move(error); }

    QCoro::Task<> copyText(QString text) override;

private:
    QStringList m_copied;
    std::exception_ptr m_error;
};
