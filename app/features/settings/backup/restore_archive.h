#pragma once

#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <optional>

// How much an archive may unpack to before anything is written.
struct UnpackLimits {
    // Left free on the disk after unpacking.
    qint64 reserveBytes = qint64(256) << 20;
    // Declared sizes may add up to at most factor × the archive's size + slack.
    qint64 expansionFactor = 100;
    qint64 expansionSlackBytes = qint64(64) << 20;
    // Tests: the free space to assume instead of the file system's.
    std::optional<qint64> freeBytes;
};

struct UnpackOutcome {
    // Empty when the archive was unpacked (entries that may not or cannot be restored are left
    // out); otherwise the reason, and the staging folder is gone.
    QString error;
    // A top-level store file was written (under its lower-case name).
    bool holdsLibrary = false;
    int written = 0;
    // Names of the entries left out, in archive order, as far as they can be shown.
    QStringList skipped;

    bool ok() const { return error.isEmpty(); }
};

// The seven store files whose presence at the top level makes an archive a library backup.
const QStringList& libraryStoreNames();

// Unpacks the ZIP archive at archivePath into stagingDir, which is first removed (links inside it
// removed, never followed) and made anew. Entries are streamed to disk one at a time. Names
// without the UTF-8 flag are read as CP437 unless they are valid UTF-8; "\" reads as "/".
// Absolute names, drive letters, ".." parts, invalid UTF-8 and name parts over 255 bytes are left
// out, and so are entries whose Unix mode is anything but a regular file. Each file is created
// fresh without following links. Refused before writing when the declared sizes exceed the
// limits, and when two entries name one file (names equal but for case). A top-level store file
// that cannot be taken (unreadable, an unsupported compression method, more bytes than declared,
// a bad CRC, not a plain file) fails the whole unpack; any other entry that cannot be taken is
// left out. Never throws: it is also what a fuzzer feeds arbitrary bytes to.
UnpackOutcome restoreArchiveToStaging(const QString& archivePath, const QString& stagingDir,
                                      const UnpackLimits& limits = {});
