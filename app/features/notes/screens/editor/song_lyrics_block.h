#pragma once

#include "core/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class ChordHighlightController;
class ChordSheet;
class LyricsChordEditor;
class QEvent;
class QObject;
class QWidget;
class SectionCard;
class SongEditorScope;
class StatsLine;
class TextController;
class VerseMeterView;

// The song editor's "Lyrics & chords" card. Editing, it shows the section chips and the lyrics
// editor (made on the first edit), with the chord and rhyme tools and Done; reading, the chord
// sheet in its box, where a tap edits, a tap on a chord changes it and a held word takes one.
// Under either: the stats line and, by the caret, the verse meter. It also keeps the strip beside
// the page that holds the writing rail.
class SongLyricsBlock final
{
public:
    static constexpr qint64 kMeterDelayMs = 150;

    struct Actions {
        std::function<void()> pickChordFromTool;
        std::function<void()> pickRhyme;
        std::function<void()> showLyricsHistory;
        // The mode has changed: the header shows it.
        std::function<void()> modeChanged;
    };

    // page: the editor, which the connections live by and which filters the lyrics field and the
    // rail (see watch). editing: the mode it opens in; autofocus: whether the editor, once made,
    // takes the focus.
    SongLyricsBlock(SongEditorScope& scope, ChordHighlightController& lyrics, TextController& key, QWidget* page,
        bool editing, bool autofocus, Actions actions);
    ~SongLyricsBlock();

    SectionCard* build();
    // The strip beside the page for the writing rail; hidden until the rail needs it.
    QWidget* buildRailGutter();

    bool isEditing() const { return m_editingLyrics; }
    void setEditing(bool editing);
    void refreshMode();
    void insertSection(const QString& word);
    QString statsText() const;
    VerseMeterView* verseMeter() const { return m_verseMeter; }
    // From the page's event filter: follows the rail's size and the field's focus.
    void watch(QObject* watched, QEvent* event);

private:
    void ensureEditor();
    void finish();
    void refreshStats();
    void cancelMeterUpdate();
    void refreshRailGutter();
    QCoro::Task<> changeChordInView(int index, QString chord);
    QCoro::Task<> addChordInView(qsizetype offset);

    SongEditorScope& m_scope;
    ChordHighlightController& m_lyrics;
    TextController& m_key;
    QWidget* m_page;
    bool m_editingLyrics;
    bool m_autofocus;
    Actions m_actions;
    Clock::TimerId m_meterTimer = 0;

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
};
