#pragma once

#include "core/clock.h"
#include "models/song.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class ChordHighlightController;
class IconButton;
class LyricsChordEditor;
class QScrollArea;
class SetlistScope;
class TextField;

// Edits one song of the gigs-side library (a cover, or an own song mirrored from the Songs
// space): title, artist, BPM, length, key and the lyrics with inline chords. Saves 900 ms after
// the last change and once more when left; a song left empty is deleted with an undo. The
// fingerprint and the lyrics baseline are taken as the editor opens, so the first edit is saved
// and the lyrics as opened reach the history. Parts: libraryEditor.{title, artist, bpm, length,
// key, heading, lyrics, editOriginal, preview, more}.
class SongEditorScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kAutosaveMs = 900;
    static constexpr qint64 kEmptiedUndoMs = 7000;

    // song null: a new song of category, which exists only once it is saved.
    SongEditorScreen(SetlistScope& scope, std::shared_ptr<Song> song, SongCategory category,
        QWidget* parent = nullptr);
    ~SongEditorScreen() override;

    // The working copy as of the last copy of the fields.
    const Song& song() const { return *m_song; }
    bool savedOnce() const { return m_savedOnce; }
    // The title, artist, BPM, length, key and lyrics texts joined with U+0000.
    QString fieldsFingerprint() const;
    // The menu's values, in order.
    QStringList menuValues() const;
    QCoro::Task<> runMenuValue(QString value);
    QCoro::Task<> preview();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void fitContent();
    void syncText();
    // The song as it should be stored: the held record's other fields (speed, transpose, last
    // performance: the stage writes those) under the fields of this editor.
    std::shared_ptr<Song> recordToStore() const;
    void scheduleAutosave();
    QCoro::Task<> autosaveNow();
    QCoro::Task<> persist();
    // A quit inside the autosave delay: what was typed is written before the window goes.
    QCoro::Task<> flushForClose();
    void normaliseKey();
    void refreshEditOriginal();
    void openOriginal();
    void showMenu();
    QCoro::Task<> showHistory();
    QCoro::Task<> shareChordSheet();
    QCoro::Task<> exportChordPro();
    QCoro::Task<> confirmDelete();
    void notify(const QString& text);
    bool isExistingOrSaved() const { return m_isExisting || m_savedOnce; }

    SetlistScope& m_scope;
    std::shared_ptr<Song> m_song;
    bool m_isExisting;
    bool m_savedOnce = false;
    bool m_deleted = false;
    bool m_left = false;
    bool m_shownOnce = false;

    TextField* m_title = nullptr;
    TextField* m_artist = nullptr;
    TextField* m_bpm = nullptr;
    TextField* m_length = nullptr;
    TextField* m_key = nullptr;
    ChordHighlightController* m_lyrics = nullptr;
    LyricsChordEditor* m_editor = nullptr;
    IconButton* m_editOriginal = nullptr;
    IconButton* m_more = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;

    QString m_lyricsBaseline;
    QString m_savedFields;
    OneShotTimer m_autosave;
};
