#pragma once

#include "core/clock.h"
#include "models/audio_attachment.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class Button;
class QPlainTextEdit;
class QVBoxLayout;
class SetlistScope;
struct Setlist;
struct SetlistItem;

// How one song of a gig went: notes and the night's recordings, kept on the gig's row. Every
// write names the song the row held when the sheet opened, so a row deleted or moved meanwhile
// never receives another song's notes. Notes typed just before closing are still stored.
// Parts: liveSheet.{title, subtitle, notes, add, empty, gone}; tiles liveSheet.tile.<recordingId>.
class LivePerformanceSheet final : public QWidget
{
    Q_OBJECT
public:
    LivePerformanceSheet(SetlistScope& scope, QString setlistId, int index, QString title, QWidget* parent = nullptr);
    ~LivePerformanceSheet() override;

    // Files above this many bytes are copied only after the user agrees.
    static constexpr qint64 kBigFileBytes = 52'428'800;

    QCoro::Task<> addRecording();

private:
    std::shared_ptr<Setlist> setlist() const;
    const SetlistItem* item() const;
    void rebuild();
    void scheduleSave();
    void saveNotes();
    QCoro::Task<> trim(AudioAttachment recording);
    QCoro::Task<> remove(AudioAttachment recording);

    SetlistScope& m_scope;
    QString m_setlistId;
    int m_index;
    QString m_title;
    std::optional<QString> m_songId;
    QPlainTextEdit* m_notes = nullptr;
    Button* m_add = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_recordings = nullptr;
    QWidget* m_gone = nullptr;
    QStringList m_shownRecordings;
    OneShotTimer m_saveTimer;
    bool m_adding = false;
};

// Opens the live sheet of row index of the gig over context's page; completes when it closes.
QCoro::Task<> showLivePerformanceSheet(QWidget* context, SetlistScope& scope, QString setlistId, int index,
    QString title);
