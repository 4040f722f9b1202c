/*
 * Builds a file name that fits the file system and writes an export under it. exportFileName
 * cleans and shortens free text, while writeExportFile refuses unsuitable names instead of
 * repairing them.
 */
#include "features/setlist/export_file.h"

#include "core/app_folders.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextBoundaryFinder>

namespace {

constexpr qsizetype kMaxNameBytes = 255;

QString cleaned(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || QStringView(u"<>:\"/\\|?*").contains(c))
            c = u'_';
    }
    return text;
}

// The longest prefix of text, ending at a grapheme boundary, whose UTF-8 form has at most
// budget bytes.
QString cutToBytes(const QString& text, qsizetype budget)
{
    if (text.toUtf8().size() <= budget)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    // toNextBoundary returns -1 after the last boundary, which ends the loop. With a budget of 3,
    // "ééé" in two-byte letters is cut to one letter, as two need 4 bytes.
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        if (QStringView(text).left(at).toUtf8().size() > budget)
            break;
        fits = at;
    }
    return text.left(fits);
}

} // namespace

QString exportFileName(const QString& base, const QString& fallback, const QString& suffix, const QString& ext)
{
    QString stem = base.trimmed();
    if (stem.isEmpty())
        stem = fallback;
    const QString tail = cleaned(suffix) + u'.' + cleaned(ext);
    // The suffix and extension are kept whole and only the stem is cut: " songbook.pdf" takes 13
    // bytes and leaves 242.
    const qsizetype budget = kMaxNameBytes - tail.toUtf8().size();
    return cutToBytes(cleaned(stem), qMax<qsizetype>(0, budget)) + tail;
}

QString writeExportFile(const QString& name, const QByteArray& bytes)
{
    // A separator or a dot name would lead out of the folder, and a null character would end the
    // path early in system calls.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(u'/')
        || name.contains(u'\\') || name.contains(QChar(0)))
        throw ExportFileError(QStringLiteral("Not a bare file name: %1").arg(name).toStdString());
    const QString path = appTempFolder() + u'/' + name;
    // QSaveFile writes through a symlink to its target; an export replaces the link itself.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        throw ExportFileError(QStringLiteral("Cannot replace the link %1").arg(path).toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportFileError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    // Until commit succeeds the target keeps its old content; leaving by the exception discards
    // the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw ExportFileError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    return path;
}
