#pragma once

#include <QString>

// Blocking file steps of the media storages, run on workers. Failures throw StorageError naming
// the path and the system's reason.
namespace mediafiles {

// Creates the folder with its missing parents; fails when it cannot be made or is not a folder.
void makeFolder(const QString& path);
// Whether anything is at path (a broken link counts); fails only when that cannot be told.
bool exists(const QString& path);
// Copies a regular file over target (replacing it). A missing or unreadable source fails naming
// the source; a failed write (a full disk) removes the partial target and fails naming it.
void copyFile(const QString& source, const QString& target);
// Removes the file when it exists.
void removeFile(const QString& path);

} // namespace mediafiles
