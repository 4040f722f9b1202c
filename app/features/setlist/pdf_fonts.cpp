/*
 * Reads the PDF's font files and registers them with Qt's font database, remembering the family
 * name in a static for later calls. The files are read before the lock is taken, so threads wait
 * only for the registration.
 */
#include "features/setlist/pdf_fonts.h"

#include "core/assets.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include <mutex>

namespace {

QByteArray readFace(const QString& rel)
{
    const QString path = assetPath(rel);
    QFile file(path);
    // An empty path is reported by the relative name instead, so the message still tells which
    // font failed.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw SetlistPdfError(
            QStringLiteral("The PDF font %1 cannot be read: %2").arg(path.isEmpty() ? rel : path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        throw SetlistPdfError(QStringLiteral("The PDF font %1 is empty").arg(path).toStdString());
    return bytes;
}

} // namespace

QString loadPdfFontFamily()
{
    static std::mutex mutex;
    static QString family;
    const QStringList faces{QStringLiteral("fonts/NotoSans-Regular.ttf"), QStringLiteral("fonts/NotoSans-Bold.ttf")};
    QList<QByteArray> bytes;
    for (const QString& face : faces)
        bytes.append(readFace(face));

    const std::lock_guard lock(mutex);
    if (!family.isEmpty())
        return family;
    QString found;
    for (qsizetype i = 0; i < faces.size(); ++i) {
        const int id = QFontDatabase::addApplicationFontFromData(bytes.at(i));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            throw SetlistPdfError(
                QStringLiteral("The PDF font %1 is not a usable font").arg(assetPath(faces.at(i))).toStdString());
        // The name from the last face is the one kept, so both files must belong to the same
        // family.
        found = families.first();
    }
    // Set only after both faces have registered; after a failure it stays empty and the next call
    // tries again.
    family = found;
    return family;
}
