#pragma once

#include "platform/file_selection.h"

// File dialogs through QFileDialog (Qt's own dialog, not the desktop's), modal over the active
// window; a save starts in the Documents folder.
class LinuxFileSelection final : public FileSelection
{
public:
    QCoro::Task<QStringList> openFiles(FileTypeGroup group, bool multiple) override;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override;
};
