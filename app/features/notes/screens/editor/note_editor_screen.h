#pragma once

#include "core/clock.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/notes/screens/editor/song_hero_header.h"
#include "kit/furniture/text_controller.h"
#include "models/note.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

class AudioPlayerTile;
class Button;
class SongHeroHeader;
class IconButton;
class QTextEdit;
class ChordSheet;
class LyricsChordEditor;
class QScrollArea;
class QVBoxLayout;
class RecorderSheet;
class SectionCard;
class Surface;
class VerseMeterView;
class StatsLine;
class SongEditorScope;
class PageAppBar;
class ReorderableList;
class TextLabel;
class MediaPlayer;

// The song editor. There is no save button: the six text fields are written 900 ms after the last
// change that leaves them different from what was saved, every other change at once, and leaving
// writes what is still unsaved (or trashes a song that was emptied). Opened on a held song, on a
// song made by the caller (a prompt: it counts as existing), or on none (a new song in folderId).
class NoteEditorScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kAutosaveMs = 900;
    static constexpr qint64 kSavedBadgeMs = 2000;
    static constexpr qint64 kMeterDelayMs = 150;

    NoteEditorScreen(SongEditorScope& scope, std::shared_ptr<Note> note, std::optional<QString> folderId = std::nullopt,
        bool record = false, QWidget* parent = nullptr);
    ~NoteEditorScreen() override;

    // Every editor still open runs its leave step (a take being recorded is stopped and attached
    // first); completes when their writes are done.
    static QCoro::Task<> flushOpenEditors();

    const std::shared_ptr<Note>& note() const { return m_note; }
    bool isExistingOrSaved() const { return m_isExisting || m_savedOnce; }
    bool showsSavedBadge() const { return m_showSavedBadge; }
    bool isEditingLyrics() const { return m_editingLyrics; }
    bool isAutosavePending() const { return m_autosaveTimer != 0; }

    TextController& titleController() { return m_title; }
    TextController& bodyController() { return m_body; }
    ChordHighlightController& lyricsController() { return m_lyrics; }
    TextController& keyController() { return m_key; }
    TextController& capoController() { return m_capo; }
    TextController& timeSignatureController() { return m_timeSig; }
    QList<AudioPlayerTile*> tiles() const;

    // The menu's entries as it would show them now ("duplicate", "delete").
    QStringList menuValues() const;
    QCoro::Task<> runMenuValue(QString value);

    // The detail actions.
    QCoro::Task<> pickKey();
    QCoro::Task<> pickCapo();
    QCoro::Task<> capoFromTool();
    QCoro::Task<> pickTimeSignature();
    QCoro::Task<> pickFolder();
    QCoro::Task<> setFolder(std::optional<QString> folderId);
    QCoro::Task<> editTags();
    void addTag(const QString& text);
    void removeTag(const QString& tag);
    QCoro::Task<> changeAppearance();
    QCoro::Task<> togglePin();
    QCoro::Task<> toggleFinished();

    // The recordings.
    QCoro::Task<> addRecording();
    QCoro::Task<> importAudio();
    void renameAttachment(const QString& id, const QString& label);
    void removeAttachment(const QString& id);
    QCoro::Task<> trimRecording(QString id);
    QPointer<RecorderSheet> recorder() const { return m_recorder; }

    QCoro::Task<> confirmDelete();
    QCoro::Task<> duplicate();

    // The lyrics tools.
    QCoro::Task<> pickChordFromTool();
    QCoro::Task<> pickRhyme();
    QCoro::Task<> showLyricsHistory();
    void insertSection(const QString& word);
    void setEditingLyrics(bool editing);

    // Versions, arrangement, writers, sharing and the studio.
    QCoro::Task<> snapshotVersion();
    QCoro::Task<> showVersions();
    QCoro::Task<> arrangeSections();
    QCoro::Task<> editWriters();
    QCoro::Task<> shareIdea();
    QCoro::Task<> sendToStudio();
    QString lyricsStatsText() const;
    VerseMeterView* verseMeter() const { return m_verseMeter; }


signals:
    // A recorder sheet opened by this editor has answered and its take, if any, is written.
    void recordingSettled();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList fieldsFingerprint() const;
    void syncText();
    void scheduleAutosave();
    QCoro::Task<> autosaveNow();
    // The leave step; answers the write it started, if any.
    QCoro::Task<> persist();
    void cancelAutosave();
    void showSavedBadge();
    void showSaveFailure(const std::exception& error);
    // Starts a write of the song without waiting; a failure shows the snack bar.
    void saveInBackground();
    QCoro::Task<> saveAwaited();
    // Writes the song as it stands now; a failure shows the snack bar and keeps the change.
    QCoro::Task<> saveNow();
    void showMessage(const QString& text, int ms);

    void buildPage();
    QWidget* buildConceptsBlock();
    QWidget* buildLyricsBlock();
    QWidget* buildRecordingsBlock();
    QWidget* buildFurtherBlock();
    void refreshHeader();
    void refreshPills();
    void refreshMarks();
    void refreshRecordings();
    void buildTilesWhenNear();
    void onRecordingsReordered(int from, int to);
    void refreshLinks();
    void refreshLyricsMode();
    void refreshLyricsStats();
    void cancelMeterUpdate();
    void ensureLyricsEditor();
    void refreshRailGutter();
    void finishLyrics();
    QCoro::Task<> changeChordInView(int index, QString chord);
    QCoro::Task<> addChordInView(qsizetype offset);
    void refreshAppBar();
    void onLibraryChanged();
    void onCoveredChanged(bool covered);
    std::unique_ptr<MediaPlayer> makePlayer() const;

    SongEditorScope& m_scope;
    std::shared_ptr<Note> m_note;
    bool m_isExisting;
    bool m_savedOnce = false;
    TextController m_title;
    TextController m_body;
    ChordHighlightController m_lyrics;
    TextController m_key;
    TextController m_capo;
    TextController m_timeSig;
    QString m_lyricsBaseline;
    bool m_editingLyrics;
    bool m_editingConcepts = false;
    Clock::TimerId m_autosaveTimer = 0;
    Clock::TimerId m_badgeTimer = 0;
    Clock::TimerId m_meterTimer = 0;
    bool m_showSavedBadge = false;
    bool m_deleting = false;
    bool m_replaced = false;
    bool m_left = false;
    bool m_record;
    bool m_shownOnce = false;
    bool m_addingRecording = false;
    QStringList m_savedFields;
    // The change time of the song as this editor last wrote or read it.
    LocalDateTime m_seenUpdatedAt;
    QPointer<RecorderSheet> m_recorder;

    PageAppBar* m_bar = nullptr;
    QWidget* m_badge = nullptr;
    IconButton* m_finishedButton = nullptr;
    IconButton* m_pinButton = nullptr;
    SongHeroHeader* m_header = nullptr;
    QWidget* m_conceptsCompact = nullptr;
    TextLabel* m_conceptsPreview = nullptr;
    SectionCard* m_conceptsCard = nullptr;
    QTextEdit* m_conceptsEdit = nullptr;
    SectionCard* m_lyricsCard = nullptr;
    QWidget* m_lyricsEditActions = nullptr;
    QWidget* m_lyricsViewActions = nullptr;
    QWidget* m_lyricsDone = nullptr;
    QWidget* m_sectionChips = nullptr;
    LyricsChordEditor* m_lyricsEditor = nullptr;
    int m_lyricsEditorAt = 0; // its place in the lyrics card
    QWidget* m_railGutter = nullptr;
    ChordSheet* m_lyricsView = nullptr;
    QWidget* m_lyricsViewBox = nullptr;
    QWidget* m_writeLyrics = nullptr;
    QWidget* m_lyricsHint = nullptr;
    StatsLine* m_lyricsStats = nullptr;
    VerseMeterView* m_verseMeter = nullptr;
    SectionCard* m_recordingsCard = nullptr;
    ReorderableList* m_order = nullptr;
    std::map<QString, AudioPlayerTile*> m_tiles;
    bool m_tilesBuilt = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_links = nullptr;
    // Demo and gig, worked out from the library when it changes, not on every key.
    JourneyMarks m_linkMarks;
};
