/*
 * Appends each opened address to a list, unless an arranged exception is rethrown first.
 */
#include "platform/fakes/fake_url_launcher.h"

QCoro::Task<> FakeUrlLauncher::openUrl(QUrl url)
{
    if (m_error)
        std::rethrow_exception(m_error);
    m_opened.append(url);
    co_return;
}
