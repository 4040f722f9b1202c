#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class Clock;

// The images folder (<data folder>/images) of photos chosen as card images; records hold bare
// file names "img_<epoch ms><ext>". UI thread only; file work runs on workers.
class ImageStorage
{
public:
    ImageStorage(QString dataDir, Clock& clock);
    explicit ImageStorage(QString dataDir);

    // Looks up and creates the images folder on the first call; later calls do nothing.
    QCoro::Task<> init();
    // Runs init, then copies the picked file in under a new name and answers it. Fails with
    // StorageError naming the path and the reason.
    QCoro::Task<QString> importImage(QString sourcePath);
    // Full path of an image; nullopt before init or for no name. The file need not exist.
    // Throws BareNameError for a name that is not a bare file name.
    std::optional<QString> path(const std::optional<QString>& fileName) const;

private:
    QString m_dataDir;
    Clock* m_clock;
    std::optional<QString> m_folder;
};
