#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// A named group of file types for an open dialog: "Images" with jpg, jpeg, png, webp and bmp.
struct FileTypeGroup
{
    QString label;
    QStringList extensions; // without dots
    bool operator==(const FileTypeGroup&) const = default;
};

// The platform's file dialogs ("file selection"). Failures of the dialog fail the task.
class FileSelection
{
public:
    virtual ~FileSelection() = default;

    // Lets the user pick one file, or several with multiple, of the group's types; the chosen
    // absolute paths, empty when the user cancelled.
    virtual QCoro::Task<QStringList> openFiles(FileTypeGroup group, bool multiple) = 0;
    // Lets the user choose where to save, proposing suggestedName (no type filter); the chosen
    // absolute path, nullopt when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) = 0;
};
