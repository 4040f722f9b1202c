#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

// Hands an address to the system, which opens it in the user's browser ("URL launching"). The
// task fails with a short reason when nothing could open it.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    virtual QCoro::Task<> openUrl(QUrl url) = 0;
};
