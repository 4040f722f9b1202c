#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;
class SnackBarHost;
class SongsScope;

// The add-songs sheet of one album: every song with words or recordings; a tap puts it on the
// album or takes it back to where it was when the sheet opened (Singles when it was already on
// this album), each with an Undo shown inside the sheet. Parts: "albumPicker.title",
// "albumPicker.done", "albumPicker.empty", "albumPicker.song.<id>", "albumPicker.song.<id>.place".
class AlbumSongsPicker final : public QWidget
{
    Q_OBJECT
public:
    AlbumSongsPicker(SongsScope& scope, QString folderId, QWidget* parent = nullptr);
    SnackBarHost* messages() const { return m_messages; }
    void toggle(const QString& noteId);

private:
    void scheduleRebuild();
    void rebuild();

    SongsScope& m_scope;
    QString m_folderId;
    QHash<QString, std::optional<QString>> m_homeOnOpen; // taken once, when the sheet opens
    QVBoxLayout* m_rows;
    QWidget* m_list;
    SnackBarHost* m_messages;
    bool m_queued = false;
};

// Opens the sheet over page (most of the height, with a drag handle); completes when it closes.
QCoro::Task<> showAlbumSongsPicker(QWidget* page, SongsScope& scope, QString folderId);
