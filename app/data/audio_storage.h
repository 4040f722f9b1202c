#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class Clock;

// The recordings folder (<data folder>/recordings) and the names of new recordings in it.
// Records hold only bare file names; every name handed in is checked (BareNameError) before it
// becomes a path. New names are "<prefix><epoch ms>_<n><ext>", n counting from 0 per object.
// UI thread only; file work runs on workers. Failures (BareNameError, StorageError,
// FileWriteError) fail the returned task.
class AudioStorage
{
public:
    AudioStorage(QString dataDir, Clock& clock);
    explicit AudioStorage(QString dataDir);

    // The recordings folder, created with its parents on the first call and then remembered.
    QCoro::Task<QString> folder();
    // Full path of a recording; the file need not exist.
    QCoro::Task<QString> resolve(QString fileName);
    // Copies an outside file in as "imp_…" with the source's extension; answers the new name.
    QCoro::Task<QString> importFile(QString sourcePath);
    // Copies a recording to "dup_…"; when the source is missing nothing is copied and the new
    // name is still answered.
    QCoro::Task<QString> duplicate(QString fileName);
    // Writes bytes as a new "trim_….wav"; answers the name.
    QCoro::Task<QString> writeNew(QByteArray bytes);
    // Deletes the recording when it exists.
    QCoro::Task<> deleteFile(QString fileName);

private:
    QString newName(const QString& prefix, const QString& ext);

    QString m_dataDir;
    Clock* m_clock;
    std::optional<QString> m_folder;
    qint64 m_sequence = 0;
};

// The extension of a path's last component including its dot ("take.mp3" → ".mp3"), or empty
// when it has none; both "/" and "\" separate components, and a leading dot is no extension.
QString fileExtension(const QString& path);
