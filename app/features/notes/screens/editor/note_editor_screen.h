#pragma once

#include "core/clock.h"
#include "features/notes/screens/editor/song_editor_state.h"
#include "features/notes/screens/editor/song_lyrics_block.h"
#include "features/notes/screens/editor/song_hero_header.h"
#include "models/note.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

class AudioPlayerTile;
class SongHeroHeader;
class IconButton;
class QScrollArea;
class RecorderSheet;
class VerseMeterView;
class SongConceptsBlock;
class SongDetailActions;
class SongEditorAppBar;
class SongEditorScope;
class SongFurtherBlock;
class SongMoreActions;
class SongRecordingsBlock;

// The song editor. There is no save button: the six text fields are written 900 ms after the last
// change that leaves them different from what was saved, every other change at once, and leaving
// writes what is still unsaved (or trashes a song that was emptied). Opened on a held song, on a
// song made by the caller (a prompt: it counts as existing), or on none (a new song in folderId).
class NoteEditorScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kAutosaveMs = SongEditorState::kAutosaveMs;
    static constexpr qint64 kSavedBadgeMs = 2000;
    static constexpr qint64 kMeterDelayMs = SongLyricsBlock::kMeterDelayMs;

    NoteEditorScreen(SongEditorScope& scope, std::shared_ptr<Note> note, std::optional<QString> folderId = std::nullopt,
        bool record = false, QWidget* parent = nullptr);
    ~NoteEditorScreen() override;

    // Every editor still open runs its leave step (a take being recorded is stopped and attached
    // first); completes when their writes are done.
    static QCoro::Task<> flushOpenEditors();

    const std::shared_ptr<Note>& note() const { return m_state.note(); }
    bool isExistingOrSaved() const { return m_state.isExistingOrSaved(); }
    bool showsSavedBadge() const { return m_showSavedBadge; }
    bool isEditingLyrics() const;
    bool isAutosavePending() const { return m_state.isAutosavePending(); }

    TextController& titleController() { return m_state.title(); }
    TextController& bodyController() { return m_state.body(); }
    ChordHighlightController& lyricsController() { return m_state.lyrics(); }
    TextController& keyController() { return m_state.key(); }
    TextController& capoController() { return m_state.capo(); }
    TextController& timeSignatureController() { return m_state.timeSignature(); }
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
    VerseMeterView* verseMeter() const;


signals:
    // A recorder sheet opened by this editor has answered and its take, if any, is written.
    void recordingSettled();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSavedBadge();
    void showSaveFailure(const std::exception& error);

    void buildPage();
    void openMenu(IconButton* more);
    void refreshHeader();
    void refreshPills();
    void refreshMarks();
    void refreshRecordings();
    void buildTilesWhenNear();
    void onRecordingsReordered(int from, int to);
    void refreshLinks();
    void refreshAppBar();
    void onLibraryChanged();
    void onCoveredChanged(bool covered);

    SongEditorScope& m_scope;
    SongEditorState m_state;
    std::unique_ptr<SongDetailActions> m_details;
    std::unique_ptr<SongMoreActions> m_more;
    Clock::TimerId m_badgeTimer = 0;
    bool m_showSavedBadge = false;
    bool m_replaced = false;
    bool m_record;
    bool m_shownOnce = false;
    bool m_addingRecording = false;
    QPointer<RecorderSheet> m_recorder;

    std::unique_ptr<SongEditorAppBar> m_appBar;
    SongHeroHeader* m_header = nullptr;
    std::unique_ptr<SongConceptsBlock> m_concepts;
    std::unique_ptr<SongLyricsBlock> m_lyricsBlock;
    std::unique_ptr<SongRecordingsBlock> m_recordings;
    std::unique_ptr<SongFurtherBlock> m_further;
    QScrollArea* m_scroll = nullptr;
    // Demo and gig, worked out from the library when it changes, not on every key.
    JourneyMarks m_linkMarks;
};
