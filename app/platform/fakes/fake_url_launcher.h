#pragma once

#include "platform/url_launcher.h"

#include <QList>

#include <exception>

// URL launching for tests: remembers every address; a failure can be arranged.
class FakeUrlLauncher final : public UrlLauncher
{
public:
    const QList<QUrl>& openedUrls() const { return m_opened; }
    // Every following open fails with error; nullptr ends it.
    void failWith(std::exception_ptr error) { m_error = std::move(error); }

    QCoro::Task<> openUrl(QUrl url) override;

private:
    QList<QUrl> m_opened;
    std::exception_ptr m_error;
};
