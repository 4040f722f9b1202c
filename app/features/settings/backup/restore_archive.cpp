/*
 * Unpacks a ZIP archive into a staging folder in two passes over its entries. The first pass
 * writes nothing: it turns file names into path parts, sets aside what may not be placed, refuses
 * archives with clashing names, and holds the declared sizes against the limits and the free
 * space. The second makes the staging folder anew and streams the planned entries to disk. Two
 * exception types steer it: EntryUnreadable costs one entry unless that entry is a store,
 * UnpackFailure ends the run. The outermost function turns a failure into an error text and
 * removes the staging folder.
 */
#include "features/settings/backup/restore_archive.h"

#include "features/settings/auto_backup/libzip_binding.h"

#include <QFile>
#include <QStorageInfo>

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr qint64 kMiB = qint64(1) << 20;
constexpr size_t kChunk = size_t(64) << 10;

// Ends the unpack with a text shown after "Restore failed: ".
struct UnpackFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One entry that cannot be taken (unreadable, damaged, a name the disk refuses): a store file
// ends the unpack with this text, anything else is left out.
struct EntryUnreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The longest name one folder entry may have on the disks we unpack to.
constexpr size_t kNamePartMax = 255;

std::string errnoText(int err) { return std::strerror(err); }

// Strict check, one character at a time: the lead byte gives the number of continuation bytes,
// which are then folded into a code point and tested for range. Stray continuation bytes,
// surrogates and values above 0x10FFFF are refused.
bool validUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A zero byte would end the name early in the C file calls.
        if (c == 0)
            return false;
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra. For E2 82 at the end of a name, i = 0 and
        // extra = 2 reach the size of 2, so the character is cut short.
        if (i + extra >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Smallest code point for each count of continuation bytes; anything lower is an overlong
        // spelling. C0 AF decodes to 0x2F, a slash, which is below 0x80 and so refused.
        static constexpr std::array<char32_t, 4> kMin = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += extra + 1;
    }
    return true;
}

// The entry's path inside the staging folder as its parts, or nothing when it may not be
// restored there.
std::optional<std::vector<std::string>> safeParts(std::string name)
{
    if (name.empty() || !validUtf8(name))
        return std::nullopt;
    // Must come before the split, so that "..\x" meets the same tests as "../x".
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.front() == '/')
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    // After a trailing slash start equals the size and yields one empty part, which is skipped.
    // "a//./b.mp3" gives "a" and "b.mp3".
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Refused wherever it stands, even in "a/../b", which would stay inside the staging
        // folder.
        if (part == "..")
            return std::nullopt;
        // "C:" and the like: a drive on the platform where the archive may come from.
        if (parts.empty() && part.size() >= 2 && part[1] == ':')
            return std::nullopt;
        parts.push_back(std::move(part));
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

// ASCII letters only and independent of the locale; the bytes of longer UTF-8 characters pass
// unchanged.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Expects a name already lowered, as the comparison is exact.
bool isStoreName(const std::string& lowerName)
{
    for (const QString& store : libraryStoreNames())
        if (lowerName == store.toStdString())
            return true;
    return false;
}

QString shown(const std::string& raw) { return QString::fromUtf8(raw.data(), qsizetype(raw.size())); }

// A file entry that passed the first pass. parts is not empty and holds no "..", raw keeps the
// archive's spelling for messages, and size is the most that may be read from the entry.
struct Planned {
    zip_uint64_t index = 0;
    std::string raw;
    std::vector<std::string> parts;
    zip_uint64_t size = 0;
};

// The text belongs to the error object, so it is copied before error_fini releases it.
std::string libzipText(const LibZip& zip, int code)
{
    zip_error_t error;
    zip.error_init_with_code(&error, code);
    std::string text = zip.error_strerror(&error);
    zip.error_fini(&error);
    return text;
}

// Makes dir (an existing real folder is fine); false when something else stands there or the
// path is too long for the disk.
bool ensureFolder(const std::string& dir)
{
    if (::mkdir(dir.c_str(), 0755) == 0)
        return true;
    if (errno == ENAMETOOLONG)
        return false;
    if (errno != EEXIST)
        throw UnpackFailure("cannot create a folder: " + errnoText(errno));
    // lstat looks at the name itself, so a link to a folder does not pass for a folder.
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Owns the read-only handle for the length of the unpack. It cannot be copied, since the
// destructor gives the handle up once; a failed open throws from the constructor, so the
// destructor never sees a null handle.
class Archive
{
public:
    explicit Archive(const std::string& path) : m_lib(libzip())
    {
        int code = 0;
        m_zip = m_lib.open(path.c_str(), ZIP_RDONLY, &code);
        if (!m_zip)
            throw UnpackFailure(libzipText(m_lib, code));
    }
    ~Archive() { m_lib.discard(m_zip); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    zip_t* get() const { return m_zip; }
    std::string error() const { return m_lib.error_strerror(m_lib.get_error(m_zip)); }
    const LibZip& lib() const { return m_lib; }

private:
    const LibZip& m_lib;
    zip_t* m_zip = nullptr;
};

std::string unreadableText(const std::string& name, const std::string& why)
{
    return "that zip's " + name + " can't be read (" + why + ")";
}

// Its failures (an unsupported compression method, encryption, a bad CRC) are the entry's.
class EntryReader
{
public:
    EntryReader(const LibZip& zip, zip_t* archive, zip_uint64_t index, const std::string& name)
        : m_zip(zip), m_file(zip.fopen_index(archive, index, 0)), m_name(name)
    {
        if (!m_file) {
            // The text is taken before the error is cleared. Clearing keeps one bad entry's error
            // from staying on the archive while later entries are read.
            const std::string why = zip.error_strerror(zip.get_error(archive));
            zip.error_clear(archive);
            throw EntryUnreadable(unreadableText(m_name, why));
        }
    }
    ~EntryReader() { m_zip.fclose(m_file); }
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;
    // Answers 0 at the end of the entry. A bad CRC comes up only once the data has been read, when
    // earlier chunks are already on disk, so the caller has to remove the partial file.
    zip_int64_t read(char* buffer, size_t size)
    {
        const zip_int64_t n = m_zip.fread(m_file, buffer, size);
        if (n < 0)
            throw EntryUnreadable(unreadableText(m_name, m_zip.error_strerror(m_zip.file_get_error(m_file))));
        return n;
    }

private:
    const LibZip& m_zip;
    zip_file_t* m_file;
    // A reference: the caller's string must outlive the reader.
    const std::string& m_name;
};

// write may take only part of the data, so the loop goes on from where it stopped and repeats a
// call broken off by a signal. Other errors concern the disk rather than the entry and end the
// unpack.
void writeAllTo(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw UnpackFailure(errnoText(errno));
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Which exception leaves here decides what happens to the archive: a path too long for the disk or
// a fault in the entry's data costs this entry, other file errors stop everything.
void unpackEntry(const Archive& archive, const Planned& entry, const std::string& target, std::vector<char>& buffer)
{
    // A link planted there goes, never followed.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        if (errno == ENAMETOOLONG)
            throw EntryUnreadable("cannot create " + entry.raw + ": " + errnoText(errno));
        throw UnpackFailure("cannot replace " + entry.raw + ": " + errnoText(errno));
    }
    // O_EXCL makes the call fail if the name exists again after the unlink, so the data goes into
    // a file created here.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENAMETOOLONG)
        throw EntryUnreadable("cannot create " + entry.raw + ": " + errnoText(errno));
    if (fd < 0)
        throw UnpackFailure("cannot create " + entry.raw + ": " + errnoText(errno));
    try {
        EntryReader reader(archive.lib(), archive.get(), entry.index, entry.raw);
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = reader.read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            total += static_cast<zip_uint64_t>(n);
            // Tested before the write, so the chunk that goes over is not stored. An entry
            // declaring 100 bytes but holding 70,000 fails at its first chunk once that passes
            // 100; an undeclared size counts as 0 and fails at the first byte.
            if (total > entry.size)
                throw EntryUnreadable("that zip's " + entry.raw + " holds more than it declares — it looks damaged");
            writeAllTo(fd, buffer.data(), static_cast<size_t>(n));
        }
        if (::close(fd) != 0)
            throw UnpackFailure(errnoText(errno));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

// A folder that does not exist yet is no error for remove_all. mkdir makes one level only, so the
// parent must already be there.
void freshFolder(const fs::path& dir)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec)
        throw UnpackFailure("cannot clear the restore folder: " + ec.message());
    if (::mkdir(dir.c_str(), 0755) != 0)
        throw UnpackFailure("cannot create the restore folder: " + errnoText(errno));
}

UnpackOutcome unpack(const QString& archivePath, const QString& stagingDir, const UnpackLimits& limits)
{
    UnpackOutcome outcome;
    const std::string path = QFile::encodeName(archivePath).toStdString();
    struct stat archiveStat {};
    if (::stat(path.c_str(), &archiveStat) != 0)
        throw UnpackFailure("cannot read " + path + ": " + errnoText(errno));
    Archive archive(path);

    std::vector<Planned> planned;
    // The entries left out, by index: told in archive order whichever step left them out.
    std::map<zip_uint64_t, QString> leftOut;
    // Case-folded paths of the planned entries, to the name each was first seen under.
    std::map<QString, std::string> seen;
    const LibZip& zip = archive.lib();
    const zip_int64_t count = zip.get_num_entries(archive.get(), 0);
    // Sizes are 64-bit values from the archive; in 128 bits their sum cannot wrap round to
    // something that looks small.
    unsigned __int128 declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip.stat_init(&st);
        // A name without the UTF-8 flag is read in the code page the ZIP format had before it
        // (CP437) unless it is valid UTF-8, which many writers put there without the flag.
        if (zip.stat_index(archive.get(), index, ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw UnpackFailure(archive.error());
        std::string raw = st.name;
        // Folders are made when a file needs them, so an empty folder is not recreated, nor is it
        // reported as left out.
        if (!raw.empty() && raw.back() == '/')
            continue; // a folder entry
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip.file_get_external_attributes(archive.get(), index, 0, &opsys, &attributes) != 0)
            throw UnpackFailure(archive.error());
        std::optional<std::vector<std::string>> parts = safeParts(raw);
        // Stores count at the top level only: "Notes.JSON" is one, "old/notes.json" is an ordinary
        // file.
        const bool store = parts && parts->size() == 1 && isStoreName(lower(parts->front()));
        // For entries made on Unix the upper 16 bits hold the file mode. 0xA1FF0000 gives octal
        // 0120777, a symbolic link, which is left out; a mode without type bits counts as a
        // regular file.
        const mode_t mode = static_cast<mode_t>(attributes >> 16);
        const bool regular = opsys != ZIP_OPSYS_UNIX || (mode & S_IFMT) == 0 || S_ISREG(mode);
        if (store && !regular)
            throw UnpackFailure(unreadableText(raw, "not a plain file"));
        const bool placeable = parts && std::all_of(parts->begin(), parts->end(),
                                                    [](const std::string& part) { return part.size() <= kNamePartMax; });
        if (!regular || !placeable) {
            leftOut.emplace(index, shown(raw));
            continue;
        }
        // Two entries for one file (names differing only in case, or not at all) are never
        // settled by their order: the archive is taken for damaged.
        std::string joined;
        for (const std::string& part : *parts)
            joined += (joined.empty() ? "" : "/") + part;
        // Built from the cleaned parts, so "./Media/A.mp3" and "media/a.mp3" both become
        // "media/a.mp3" and clash.
        const QString folded = shown(joined).toCaseFolded();
        if (const auto earlier = seen.find(folded); earlier != seen.end())
            throw UnpackFailure("that zip holds both " + earlier->second + " and " + raw + " — it looks damaged");
        seen.emplace(folded, raw);
        const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        declared += size;
        planned.push_back({index, std::move(raw), std::move(*parts), size});
    }

    // With the default limits an archive of 1 MiB may declare up to 100 × 1 + 64 = 164 MiB.
    const unsigned __int128 allowed = static_cast<unsigned __int128>(limits.expansionFactor) *
                                          static_cast<unsigned __int128>(archiveStat.st_size) +
                                      static_cast<unsigned __int128>(limits.expansionSlackBytes);
    if (declared > allowed)
        throw UnpackFailure("that zip unpacks to far more than its size — it looks damaged");
    const fs::path staging(QFile::encodeName(stagingDir).toStdString());
    qint64 freeBytes = 0;
    if (limits.freeBytes) {
        freeBytes = *limits.freeBytes;
    } else {
        // The parent is asked because the staging folder may not exist yet. A volume that cannot
        // be queried counts as having no free space.
        const QStorageInfo storage(QFile::decodeName(staging.parent_path().c_str()));
        freeBytes = storage.isValid() ? storage.bytesAvailable() : 0;
    }
    if (declared + static_cast<unsigned __int128>(limits.reserveBytes) > static_cast<unsigned __int128>(std::max<qint64>(freeBytes, 0))) {
        // Rounded up: 1,048,577 declared bytes are told as 2 MB.
        const auto mb = static_cast<unsigned long long>((declared + kMiB - 1) / kMiB);
        throw UnpackFailure("not enough free space to unpack that backup (needs " + std::to_string(mb) + " MB)");
    }

    // The first change on disk; the refusals above come before any entry is written.
    freshFolder(staging);
    std::vector<char> buffer(kChunk);
    for (Planned& entry : planned) {
        // Stores are written in lower case because the check of the staged stores opens them by
        // those exact names.
        const bool store = entry.parts.size() == 1 && isStoreName(lower(entry.parts[0]));
        if (store)
            entry.parts[0] = lower(entry.parts[0]);
        std::string target = staging.string();
        bool placeable = true;
        // Makes every part but the last as a folder and stops at the first that cannot be one.
        // After a file "a", the entry "a/b.mp3" ends here, because "a" is no folder.
        for (size_t k = 0; k + 1 < entry.parts.size() && placeable; ++k) {
            target += '/' + entry.parts[k];
            placeable = ensureFolder(target);
        }
        target += '/' + entry.parts.back();
        struct stat existing {};
        // The reverse case: "a/b.mp3" has already made "a" a folder, so a file named "a" has no
        // place.
        if (placeable && ::lstat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
            placeable = false;
        try {
            if (!placeable)
                throw EntryUnreadable(unreadableText(entry.raw, "a folder of the archive stands in its place"));
            unpackEntry(archive, entry, target, buffer);
        } catch (const EntryUnreadable& e) {
            // The library cannot be restored without its stores; a media file can stay behind.
            if (store)
                throw UnpackFailure(e.what());
            // Removes what was written before the failure. When the entry was not placeable, the
            // path may belong to an earlier entry and is left alone.
            if (placeable)
                ::unlink(target.c_str());
            leftOut.emplace(entry.index, shown(entry.raw));
            continue;
        }
        ++outcome.written;
        if (store)
            outcome.holdsLibrary = true;
    }
    for (const auto& [index, name] : leftOut)
        outcome.skipped << name;
    return outcome;
}

} // namespace

// Keep the names in lower case: entry names are lowered before they are compared with this list.
// The list is built once, so the reference stays valid.
const QStringList& libraryStoreNames()
{
    static const QStringList names = {
        QStringLiteral("notes.json"),         QStringLiteral("folders.json"),          QStringLiteral("songs.json"),
        QStringLiteral("setlists.json"),      QStringLiteral("performances.json"),     QStringLiteral("favourite_lyrics.json"),
        QStringLiteral("lyrics_history.json")};
    return names;
}

// Failure answers with a new outcome, so written and holdsLibrary are back at their defaults
// whatever was unpacked before. The clean-up uses an error code and cannot hide the first reason
// with one of its own.
UnpackOutcome restoreArchiveToStaging(const QString& archivePath, const QString& stagingDir, const UnpackLimits& limits)
{
    try {
        return unpack(archivePath, stagingDir, limits);
    } catch (const std::exception& e) {
        UnpackOutcome failed;
        failed.error = QString::fromUtf8(e.what());
        std::error_code ec;
        fs::remove_all(fs::path(QFile::encodeName(stagingDir).toStdString()), ec);
        return failed;
    }
}
