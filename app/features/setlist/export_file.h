#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// The file name of an export: the trimmed base (or the fallback when blank) and the suffix, with
// each of < > : " / \ | ? * and every control character replaced by "_", then "." and the
// extension; the base is cut at a character boundary so the name stays within 255 UTF-8 bytes.
// "Friday: Acme/Bar" + " songbook" + "pdf" gives "Friday_ Acme_Bar songbook.pdf".
QString exportFileName(const QString& base, const QString& fallback, const QString& suffix, const QString& ext);

// An export that could not be written.
class ExportFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes the bytes under name (a bare file name) into the app's private temporary folder,
// replacing an earlier export of that name: written beside, synced and renamed into place, so a
// reader never sees half a file. Answers the file's path. Throws ExportFileError, or
// TempFolderError when the folder is not safe to use.
QString writeExportFile(const QString& name, const QByteArray& bytes);
