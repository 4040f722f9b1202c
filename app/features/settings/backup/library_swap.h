#pragma once

#include <QString>

#include <QtGlobal>

// The file operations the swap of a restored library goes through, so tests can make any of
// them fail (renames and removals cannot be made to fail by permissions when tests run as root).
class LibraryFileOps
{
public:
    virtual ~LibraryFileOps() = default;
    // Throws std::runtime_error with the reason.
    virtual void rename(const QString& from, const QString& to);
    // Removes path with its contents; a link is removed, never followed. Throws on failure.
    virtual void removeAll(const QString& path);
};

// Puts the unpacked library at stagingDir in place of dataDir:
// - an existing dataDir + ".old" is deleted when dataDir holds anything, and otherwise set aside
//   as ".old.<epochMs>" (it may be the only copy left by an interrupted restore);
// - dataDir is renamed to ".old", stagingDir to dataDir; when that fails after the library was
//   moved, the library is put back (a failure of that too is logged under "backup") and the first
//   error is rethrown;
// - the ".old" copy is then deleted; a failure there is only logged.
void swapInLibrary(const QString& dataDir, const QString& stagingDir, qint64 epochMs, LibraryFileOps& ops);
