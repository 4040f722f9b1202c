/*
 * Runs blocking file steps through std::filesystem and turns a reported failure into a
 * StorageError that names the path it concerns. The error_code overloads are used throughout, so
 * each function decides itself which path and reason the exception carries.
 */
#include "data/media_files.h"

#include "data/storage_error.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString reasonOf(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message()); }

} // namespace

namespace mediafiles {

void makeFolder(const QString& path)
{
    std::error_code ec;
    fs::create_directories(nativePath(path), ec);
    if (ec)
        throw StorageError(path, reasonOf(ec));
    if (!fs::is_directory(nativePath(path), ec))
        throw StorageError(path, QStringLiteral("is not a folder"));
}

bool exists(const QString& path)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a broken link counts as present. A missing path
    // may also set ec, which is why the not_found type is excluded before ec counts as a failure.
    const fs::file_status st = fs::symlink_status(nativePath(path), ec);
    if (ec && st.type() != fs::file_type::not_found)
        throw StorageError(path, reasonOf(ec));
    return st.type() != fs::file_type::not_found;
}

void copyFile(const QString& source, const QString& target)
{
    std::error_code ec;
    const fs::file_status st = fs::status(nativePath(source), ec);
    if (st.type() == fs::file_type::not_found)
        throw StorageError(source, reasonOf(std::make_error_code(std::errc::no_such_file_or_directory)));
    if (ec)
        throw StorageError(source, reasonOf(ec));
    if (st.type() != fs::file_type::regular)
        throw StorageError(source, QStringLiteral("is not a regular file"));
    fs::copy_file(nativePath(source), nativePath(target), fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::error_code ignored;
        // The clean-up gets its own error code, so the copy's reason is still in ec for the throw
        // below.
        fs::remove(nativePath(target), ignored);
        throw StorageError(target, reasonOf(ec));
    }
}

void removeFile(const QString& path)
{
    std::error_code ec;
    fs::remove(nativePath(path), ec);
    if (ec)
        throw StorageError(path, reasonOf(ec));
}

} // namespace mediafiles
