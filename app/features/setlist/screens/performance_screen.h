#pragma once

#include "core/clock.h"
#include "features/lyrics/chord_markup.h"
#include "features/setlist/stage/frame_ticker.h"
#include "features/setlist/stage/set_navigation.h"
#include "models/setlist.h"
#include "models/song.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AutoScroller;
class BlackoutLayer;
class CountOffScrim;
class NextSongButton;
class PracticeMetronome;
class QScrollArea;
class QtScrollPosition;
class RoundStageButton;
class ScrollProgressBar;
class SectionedSheet;
class SetClock;
class SetlistScope;
class SpeedControls;
class StageCue;
class TextLabel;
class TransposeControl;

// The stage view: one library song as a large chord sheet that scrolls by itself, for playing it
// live from a keyboard or a page-turner pedal. Opened for a single song or for a song of a set;
// within a set it moves from song to song by replacing itself, so every song starts fresh. What
// it holds while open (the floating button hidden, the screen kept awake) is given back however
// it closes.
class PerformanceScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTransposeLimit = 11;

    using TickerFactory = std::function<std::unique_ptr<FrameTicker>()>;
    // Where every stage view gets its frame source; nullptr puts the Qt timer back.
    static void setTickerFactory(TickerFactory factory);

    PerformanceScreen(SetlistScope& scope, std::shared_ptr<Song> song, std::shared_ptr<Setlist> setlist,
        bool rehearsal, QStringList cues, QWidget* parent = nullptr);
    ~PerformanceScreen() override;

    AutoScroller& scroller() { return *m_scroller; }
    PracticeMetronome& metronome() { return *m_metro; }
    const Song& song() const { return *m_song; }
    int transpose() const { return m_transpose; }
    bool isBlackout() const { return m_blackout; }
    int countOffBeat() const { return m_countOff; }
    bool controlsShown() const { return m_controlsShown; }
    // Engaged, or 25 s on screen while the application was in front.
    bool wasPerformed() const;
    std::optional<SetStep> upNext() const;

    // Leaves the view; a played mark (with its undo) first when the song was performed in a show.
    QCoro::Task<> back();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Gesture;

    bool onKey(QKeyEvent* event);
    void build();
    void buildBar();
    void buildBody();
    void placeBody();
    void rebuildSheet();
    void applyStageTheme();
    void afterFirstFrame();
    void scheduleAutoFit();
    void applyAutoFit();
    // Stores the fields the stage changed (pinned speed, transposition) when they differ.
    void persistSong();
    // Applies change to the stage's copy and saves it onto the library's record as held now;
    // shown: the view is on screen and reports a failed write.
    void saveChange(const std::function<void(Song&)>& change, bool shown);
    void markEngaged() { m_engaged = true; }
    void setTranspose(int step);
    void setBlackout(bool on);
    void refreshBlackout();
    void startCountOff();
    void countOffTick(qint64 beatMs);
    void toggleControls();
    void armControlsTimer();
    void showPanel(bool shown);
    void jumpToSection(int index);
    bool jumpToLabelled(int n);
    void showSections();
    void showFullCue(const QString& text);
    void showChordDiagram(const QString& chord);
    void openTuner();
    void openSongSearch();
    void openDisplaySheet();
    QCoro::Task<> openLengthSheet();
    void runStageMenu(QWidget* anchor);
    void nextSong(const SetStep& step, bool markCurrent);
    void goPrevious();
    void handleSwipe(double velocity, double distance);
    void toTopOrPrevious();
    std::shared_ptr<Setlist> currentSet() const;
    std::shared_ptr<Song> librarySong(const QString& id) const;
    void replaceWith(std::shared_ptr<Song> song, QStringList cues);
    qint64 onScreenMicroseconds() const;
    bool hasLyrics() const;
    bool hasChords() const;
    std::optional<QString> nashvilleKey() const;
    bool narrow() const;
    bool hasSections() const;
    int metronomeBpm() const;

    SetlistScope& m_scope;
    std::shared_ptr<Song> m_song;
    std::shared_ptr<Setlist> m_setlist;
    bool m_rehearsal;
    QStringList m_cues;

    std::unique_ptr<AutoScroller> m_scroller;
    PracticeMetronome* m_metro = nullptr;
    QtScrollPosition* m_position = nullptr;
    int m_transpose = 0;
    QList<LyricSection> m_sections;
    QStringList m_sectionKeys;
    bool m_blackout = false;
    bool m_controlsShown = false;
    int m_countOff = 0;
    bool m_leaving = false;
    bool m_engaged = false;
    bool m_firstFrameDone = false;
    bool m_autoFitQueued = false;
    std::optional<bool> m_wasNarrow;
    // The on-screen stopwatch: time banked plus the running stretch while in front.
    qint64 m_watchBanked = 0;
    std::optional<qint64> m_watchSince;
    OneShotTimer m_controlsTimer;
    OneShotTimer m_countOffTimer;
    OneShotTimer m_blackoutTimer;
    std::unique_ptr<Gesture> m_gesture;

    QWidget* m_bar = nullptr;
    TextLabel* m_title = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_area = nullptr;
    QWidget* m_sheetHolder = nullptr;
    SectionedSheet* m_sheet = nullptr;
    QWidget* m_instrumental = nullptr;
    ScrollProgressBar* m_progress = nullptr;
    SetClock* m_setClock = nullptr;
    StageCue* m_leadCue = nullptr;
    StageCue* m_rowCue = nullptr;
    QWidget* m_tapHint = nullptr;
    QWidget* m_panel = nullptr;
    SpeedControls* m_speedControls = nullptr;
    RoundStageButton* m_blackoutButton = nullptr;
    RoundStageButton* m_panelButton = nullptr;
    NextSongButton* m_next = nullptr;
    CountOffScrim* m_countOffScrim = nullptr;
    BlackoutLayer* m_blackoutLayer = nullptr;
    TransposeControl* m_transposeControl = nullptr;
    QWidget* m_countOffButton = nullptr;
};
