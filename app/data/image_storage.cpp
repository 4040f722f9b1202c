/*
 * Copies picked photos into one images folder and turns stored names back into paths. init() must
 * have completed before path() can answer, because path() is synchronous and cannot create the
 * folder itself; importImage awaits init() on its own.
 */
#include "data/image_storage.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/audio_storage.h"
#include "data/bare_name.h"
#include "data/media_files.h"

#include <utility>

ImageStorage::ImageStorage(QString dataDir, Clock& clock) : m_dataDir(std::move(dataDir)), m_clock(&clock) {}

ImageStorage::ImageStorage(QString dataDir) : m_dataDir(std::move(dataDir)), m_clock(nullptr) {}

QCoro::Task<> ImageStorage::init()
{
    if (m_folder)
        co_return;
    auto make = [path = m_dataDir + QStringLiteral("/images")] {
        mediafiles::makeFolder(path);
        return path;
    };
    const QString path = co_await runOnWorker(std::move(make));
    // Stays unset when creation fails, so a later init() tries again.
    m_folder = path;
}

QCoro::Task<QString> ImageStorage::importImage(QString sourcePath)
{
    // A failed init() throws here, so m_folder is set when it is dereferenced below.
    co_await init();
    const Clock& clock = m_clock ? *m_clock : Clock::instance();
    const QString name =
        QStringLiteral("img_%1%2").arg(clock.now().millisecondsSinceEpoch()).arg(fileExtension(sourcePath));
    requireBareName(name);
    auto copy = [sourcePath, target = *m_folder + QLatin1Char('/') + name] { mediafiles::copyFile(sourcePath, target); };
    co_await runOnWorker(std::move(copy));
    co_return name;
}

std::optional<QString> ImageStorage::path(const std::optional<QString>& fileName) const
{
    // An unset folder or name is an ordinary nullopt; a malformed name throws.
    if (!m_folder || !fileName)
        return std::nullopt;
    requireBareName(*fileName);
    return *m_folder + QLatin1Char('/') + *fileName;
}
