#pragma once

#include "platform/url_launcher.h"

// URL launching through the desktop's default handlers (QDesktopServices).
class LinuxUrlLauncher final : public UrlLauncher
{
public:
    QCoro::Task<> openUrl(QUrl url) override;
};
