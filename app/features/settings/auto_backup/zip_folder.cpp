/*
 * Packs a folder into a single ZIP archive, on a worker thread or the calling one. The tree is
 * walked and sorted first, then each file is tested and registered with its compression, mode and
 * time; libzip reads the contents when the archive is closed. The work goes on under a temporary
 * name, and the destination is not touched before the final rename. Single files that cannot go in
 * are collected in a report, while errors of the archive itself throw.
 */
#include "features/settings/auto_backup/zip_folder.h"

#include "core/async.h"
#include "features/settings/auto_backup/libzip_binding.h"

#include <QFile>

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr zip_uint32_t kDeflateLevel = 6;

std::mutex& seamsMutex()
{
    static std::mutex m;
    return m;
}

ZipWriterSeams& seams()
{
    static ZipWriterSeams s;
    return s;
}

// Answers a copy, so that one run keeps the same hooks throughout and the mutex is not held while
// a hook blocks.
ZipWriterSeams currentSeams()
{
    std::lock_guard lock(seamsMutex());
    return seams();
}

std::string errnoText(int err) { return std::strerror(err); }

bool canOpen(const std::string& path)
{
    // O_NOFOLLOW makes the open fail if the file has been replaced by a symbolic link since the
    // walk.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

struct WalkedFile {
    std::string path;  // absolute, native bytes
    std::string name;  // relative, "/" separators
    time_t mtime = 0;
};

QString shownName(const std::string& name) { return QFile::decodeName(name.c_str()); }

// Every regular file below root, sorted by name so that archives of one folder list alike.
std::vector<WalkedFile> walk(const fs::path& root)
{
    std::vector<WalkedFile> files;
    std::error_code ec;
    // symlink_status does not follow links, so a root that is missing, or is itself a link, gives
    // an empty list and in the end an empty archive.
    if (!fs::is_directory(fs::symlink_status(root, ec)))
        return files;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        throw std::runtime_error("cannot read " + root.string() + ": " + ec.message());
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string path = it->path().string();
        struct stat st {};
        // lstat describes a link itself rather than its target, so links fail the regular-file
        // test along with folders, pipes and sockets.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // With root /data, the file /data/audio/a.wav gets the name audio/a.wav.
        std::string name = it->path().lexically_relative(root).generic_string();
        std::replace(name.begin(), name.end(), '\\', '/');
        files.push_back({path, std::move(name), st.st_mtim.tv_sec});
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop before the
    // check inside it. Without this second look a half-read tree would pass for a complete one.
    if (ec)
        throw std::runtime_error("cannot read " + root.string() + ": " + ec.message());
    std::sort(files.begin(), files.end(), [](const WalkedFile& a, const WalkedFile& b) { return a.name < b.name; });
    return files;
}

std::string archiveError(zip_t* archive)
{
    const LibZip& zip = libzip();
    const char* text = zip.error_strerror(zip.get_error(archive));
    return text ? text : "unknown archive error";
}

// The end-of-central-directory record alone: what an archive without entries is.
void writeEmptyArchive(const std::string& path)
{
    // Only the four signature bytes are set. The other 18 stay zero, which reads as no entries, no
    // directory and no comment.
    std::array<char, 22> record{};
    record[0] = 'P';
    record[1] = 'K';
    record[2] = 5;
    record[3] = 6;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path + ": " + errnoText(errno));
    const ssize_t written = ::write(fd, record.data(), record.size());
    // Saved at once, because fsync and close may overwrite errno.
    const int writeErr = errno;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // A short write sets no errno, so it is reported as a full disk; a negative result uses the
    // saved error.
    if (written != static_cast<ssize_t>(record.size()))
        throw std::runtime_error("cannot write " + path + ": " + errnoText(written < 0 ? writeErr : ENOSPC));
    if (!synced)
        throw std::runtime_error("cannot write " + path + ": " + errnoText(errno));
}

void addEntry(const LibZip& zip, zip_t* archive, const WalkedFile& file, LeftOutFiles& report)
{
    // Covers the file from offset 0 to its end. The bytes are read later, when the archive is
    // closed.
    zip_source_t* source = zip.source_file(archive, file.path.c_str(), 0, -1);
    if (!source) {
        // Gone since the walk: left out like a file that could not be opened then.
        zip.error_clear(archive);
        report.add(shownName(file.name));
        return;
    }
    // Names are declared UTF-8 so that every reader shows them alike; libzip refuses a name that
    // is not (a Latin-1 byte written by another program), and that one file stays out instead of
    // stopping the backup.
    const zip_int64_t index = zip.file_add(archive, file.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // file_add takes over the source only when it succeeds, so a refused one still belongs to
        // this function.
        zip.source_free(source);
        zip.error_clear(archive);
        report.add(shownName(file.name));
        return;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    const bool stored = storedUncompressed(QFile::decodeName(file.name.c_str()));
    // The upper 16 bits of the external attributes hold the Unix mode: a regular file with 0644 is
    // 0x81A4, shifted to 0x81A40000. The entry is already in the archive here, so a failure stops
    // the whole run instead of leaving one file out.
    if (zip.set_file_compression(archive, at, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : kDeflateLevel) < 0 ||
        zip.file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16) < 0 ||
        zip.file_set_mtime(archive, at, file.mtime, 0) < 0)
        throw std::runtime_error(archiveError(archive));
}

} // namespace

bool storedUncompressed(const QString& fileName)
{
    static const std::array<QLatin1String, 12> kStored = {
        QLatin1String(".wav"), QLatin1String(".m4a"), QLatin1String(".mp3"), QLatin1String(".aac"),
        QLatin1String(".ogg"), QLatin1String(".opus"), QLatin1String(".flac"), QLatin1String(".jpg"),
        QLatin1String(".jpeg"), QLatin1String(".png"), QLatin1String(".webp"), QLatin1String(".zip")};
    const QString lower = fileName.toLower();
    // Only the ending counts: Take.WAV is stored, while take.wav.txt is deflated.
    return std::any_of(kStored.begin(), kStored.end(), [&](QLatin1String ext) { return lower.endsWith(ext); });
}

LeftOutFiles zipLibrary(const QString& dir, const QString& dest)
{
    const ZipWriterSeams hooks = currentSeams();
    const std::string destPath = QFile::encodeName(dest).toStdString();
    const std::string part = destPath + ".part";
    ::unlink(part.c_str());

    // Fetched before anything is created, so a missing library throws with no archive to discard.
    const LibZip& zip = libzip();
    int openError = 0;
    zip_t* archive = zip.open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!archive) {
        zip_error_t error;
        zip.error_init_with_code(&error, openError);
        // There is no archive to ask after a failed open, so the text comes from the code alone.
        // It is copied before error_fini, which may free it.
        const std::string text = zip.error_strerror(&error);
        zip.error_fini(&error);
        throw std::runtime_error("cannot create " + part + ": " + text);
    }
    LeftOutFiles report;
    try {
        const std::vector<WalkedFile> files = walk(fs::path(QFile::encodeName(dir).toStdString()));
        for (const WalkedFile& file : files) {
            const bool openable = hooks.openTest ? hooks.openTest(QFile::decodeName(file.path.c_str())) : canOpen(file.path);
            if (openable)
                addEntry(zip, archive, file, report);
            else
                report.add(shownName(file.name));
        }
        // Read before close, which frees the handle when it succeeds.
        const bool empty = zip.get_num_entries(archive, 0) == 0;
        if (hooks.beforeClose)
            hooks.beforeClose();
        // A failed close leaves the handle alive, so its error can still be read here and the
        // handler below discards it.
        if (zip.close(archive) < 0)
            throw std::runtime_error(archiveError(archive));
        // Marks the handle as gone, so that a failure in the steps below does not discard it a
        // second time.
        archive = nullptr;
        // libzip writes no file for an archive without entries.
        if (empty)
            writeEmptyArchive(part);
        if (::rename(part.c_str(), destPath.c_str()) != 0)
            throw std::runtime_error("cannot rename " + part + ": " + errnoText(errno));
    } catch (...) {
        if (archive)
            zip.discard(archive);
        ::unlink(part.c_str());
        throw;
    }
    return report;
}

QCoro::Task<LeftOutFiles> zipFolderToFile(QString dir, QString dest)
{
    // The strings move into the closure, so the worker has its own copies and does not depend on
    // the caller's.
    auto work = [dir = std::move(dir), dest = std::move(dest)] { return zipLibrary(dir, dest); };
    co_return co_await runOnWorker(std::move(work));
}

void setZipWriterSeamsForTest(ZipWriterSeams s)
{
    std::lock_guard lock(seamsMutex());
    seams() = std::move(s);
}
