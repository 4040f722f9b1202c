/*
 * Resolves relative asset names against one mutex-guarded root folder and reads them whole; the
 * root is empty until setAssetRoot runs, so that call has to come first.
 */
#include "core/assets.h"

#include <QDir>
#include <QFile>

#include <mutex>
#include <stdexcept>

namespace {
std::mutex g_mutex;
QString& root()
{
    static QString r;
    return r;
}
} // namespace

void setAssetRoot(const QString& folder)
{
    std::lock_guard lock(g_mutex);
    root() = QDir::cleanPath(folder);
}

QString assetRoot()
{
    std::lock_guard lock(g_mutex);
    return root();
}

QString assetPath(const QString& rel)
{
    const QString clean = QDir::cleanPath(rel);
    // cleanPath has already folded inner steps, so a climb shows only at the front: "a/../b"
    // becomes "b", while "a/../../b" becomes "../b" and is refused.
    if (clean.isEmpty() || QDir::isAbsolutePath(clean) || clean == QStringLiteral("..")
        || clean.startsWith(QStringLiteral("../")))
        return {};
    return assetRoot() + QLatin1Char('/') + clean;
}

QByteArray readAsset(const QString& rel)
{
    const QString path = assetPath(rel);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read the asset %1: %2")
                                     .arg(rel, path.isEmpty() ? QStringLiteral("not inside the asset folder") : f.errorString())
                                     .toStdString());
    return f.readAll();
}
