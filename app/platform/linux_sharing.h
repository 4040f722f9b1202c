#pragma once

#include "platform/sharing.h"

// Sharing through the system clipboard (QClipboard).
class LinuxSharing final : public Sharing
{
public:
    QCoro::Task<> copyText(QString text) override;
};
