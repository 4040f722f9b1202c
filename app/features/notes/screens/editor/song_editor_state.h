#pragma once

#include "core/clock.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "kit/furniture/text_controller.h"
#include "models/note.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
class SongEditorScope;

// The song the editor works on, its six text fields and what of them was last written, and the
// writes. The fields are written kAutosaveMs after the last change that leaves them different from
// what was saved; leaving writes what is still unsaved, or trashes a stored song that was emptied.
// A song made by the caller (a prompt) counts as existing; none makes a new song in folderId.
class SongEditorState final
{
public:
    static constexpr qint64 kAutosaveMs = 900;

    struct Hooks {
        // A write failed; the change stays in memory for the next one.
        std::function<void(const std::exception&)> failed;
        // The autosave has written the fields.
        std::function<void()> autosaved;
    };

    // page: the editor; the writes answer to it only while it is there, and autosave only while
    // it shows.
    SongEditorState(SongEditorScope& scope, std::shared_ptr<Note> note, std::optional<QString> folderId, QWidget* page,
        Hooks hooks);
    ~SongEditorState();

    const std::shared_ptr<Note>& note() const { return m_note; }
    bool isExisting() const { return m_isExisting; }
    bool isExistingOrSaved() const { return m_isExisting || m_savedOnce; }
    // Written once by this editor (a new song is stored from now on).
    void markSaved() { m_savedOnce = true; }
    bool isAutosavePending() const { return m_autosaveTimer != 0; }
    // The fields differ from what was last written.
    bool isUnsaved() const { return fieldsFingerprint() != m_savedFields; }
    void markFieldsSaved() { m_savedFields = fieldsFingerprint(); }
    // While the song is being deleted nothing is written.
    bool isDeleting() const { return m_deleting; }
    void setDeleting(bool deleting) { m_deleting = deleting; }
    // The lyrics the history last took; a write of other lyrics snapshots these first.
    void setLyricsBaseline(const QString& lyrics) { m_lyricsBaseline = lyrics; }

    TextController& title() { return m_title; }
    TextController& body() { return m_body; }
    ChordHighlightController& lyrics() { return m_lyrics; }
    TextController& key() { return m_key; }
    TextController& capo() { return m_capo; }
    TextController& timeSignature() { return m_timeSig; }
    const TextController& title() const { return m_title; }
    const TextController& body() const { return m_body; }
    const ChordHighlightController& lyrics() const { return m_lyrics; }
    const TextController& key() const { return m_key; }
    const TextController& capo() const { return m_capo; }
    const TextController& timeSignature() const { return m_timeSig; }

    // Copies the fields into the song.
    void syncText();
    void cancelAutosave();
    QCoro::Task<> autosaveNow();
    // The leave step, once; answers the write it started, if any.
    QCoro::Task<> persist();
    QCoro::Task<> saveAwaited();
    // Starts a write of the song without waiting; a failure is reported.
    void saveInBackground();
    // Writes the song as it stands now; a failure is reported and keeps the change.
    QCoro::Task<> saveNow();
    // Shown again after another page: takes the song as written there when it was and nothing
    // here is unsaved. Answers whether it did.
    bool reloadIfWrittenElsewhere();

private:
    QStringList fieldsFingerprint() const;
    void loadFields();
    void scheduleAutosave();

    SongEditorScope& m_scope;
    std::shared_ptr<Note> m_note;
    QWidget* m_page;
    Hooks m_hooks;
    bool m_isExisting;
    bool m_savedOnce = false;
    TextController m_title;
    TextController m_body;
    ChordHighlightController m_lyrics;
    TextController m_key;
    TextController m_capo;
    TextController m_timeSig;
    QString m_lyricsBaseline;
    Clock::TimerId m_autosaveTimer = 0;
    bool m_deleting = false;
    bool m_left = false;
    QStringList m_savedFields;
    // The change time of the song as this editor last wrote or read it.
    LocalDateTime m_seenUpdatedAt;
};
