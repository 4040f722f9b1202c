/*
 * Appends each copied text to a list, unless an arranged exception is rethrown first.
 */
#include "platform/fakes/fake_sharing.h"

QCoro::Task<> FakeSharing::copyText(QString text)
{
    if (m_error)
        std::rethrow_exception(m_error);
    m_copied.append(text);
    co_return;
}
