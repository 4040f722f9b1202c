#pragma once

#include "features/lyrics/chord_conversion.h"
#include "features/lyrics/ui/editor/editor_dictation.h"
#include "features/lyrics/ui/editor/lyrics_editor_services.h"
#include "features/lyrics/ui/editor/rhyme_panel.h"
#include "features/lyrics/ui/editor/writing_rail.h"

#include "kit/ui/snack_bar_host.h"

#include "core/clock.h"

#include <QPointer>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

class Button;
class ChordHighlightController;
class ChordSheet;
class LyricsField;
class QVBoxLayout;

// Where lyrics with inline chords are written: the lyrics box, the Chord / Skeleton / Dictate
// buttons, and a foldable chord sheet of the text (tap a chord to change it, hold a word to give
// it one). A pasted chords-over-lyrics sheet is offered for conversion in a banner. The host owns
// the controller and saves when it changes; the editor stores only its own view preferences.
class LyricsChordEditor final : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        bool autofocus = false;
        // Told after a pasted sheet was converted.
        std::function<void(const ConvertedSheet&)> onSheetConverted;
        // When given, the writing rail offers "done", which calls it.
        std::function<void()> onDone;
        // The song's key for the picker; missing or empty counts as no key.
        std::function<std::optional<QString>()> songKey;
    };

    static constexpr const char* kSheetOpenKey = "lyrics.chordSheetOpen";
    static constexpr const char* kRailXKey = "rail.fx";
    static constexpr const char* kRailYKey = "rail.fy";
    static constexpr const char* kRailExpandedKey = "rail.expanded";

    LyricsChordEditor(ChordHighlightController& controller, Options options, LyricsEditorServices services,
                      QWidget* parent = nullptr);
    ~LyricsChordEditor() override;

    LyricsField* field() const { return m_field; }
    // The chord sheet under the buttons; nullptr while the text has no chord or the panel is folded.
    ChordSheet* chordSheet() const;
    bool sheetOpen() const { return m_sheetOpen.value_or(false); }

    // The actions behind the buttons, the sheet and the context menu.
    void addChord();
    void addChordAtWord(qsizetype offset);
    void changeChord(int index, const QString& chord);
    void insertRecent(const QString& chord);
    void pickSection();
    void insertSkeleton();
    void toggleSheet();
    // The writing rail and the rhyme panel.
    void dragRail(const QPointF& delta, const QSize& area);
    void saveRailPos();
    void toggleRailExpanded();
    void toggleRhyme();
    void insertRhymeWord(const QString& word);

    // The rail's layer while it shows (nullptr otherwise), its rail and the rhyme panel.
    RailLayer* railLayer() const;
    WritingRail* writingRail() const { return m_rail; }
    RhymePanel* rhymePanel() const { return m_rhymePanel; }
    std::optional<QPointF> railPosition() const { return m_railPos; }
    EditorDictation* dictation() const { return m_dictation; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFocusChanged(bool focused);
    void showRail();
    void hideRail();
    void rebuildRail();
    QString songKey() const;
    void refocus();
    void rebuildButtons();
    void rebuildSheet();
    void syncConvertBanner();
    void hideBanner();
    void convertPastedSheet();
    void showContextMenu(const QPoint& pos);
    void rebuildDictation();
    void readViewPreferences();

    ChordHighlightController& m_controller;
    Options m_options;
    LyricsEditorServices m_services;

    LyricsField* m_field = nullptr;
    QWidget* m_buttons = nullptr;
    Button* m_skeleton = nullptr;
    Button* m_dictate = nullptr;
    QWidget* m_hint = nullptr;
    Button* m_language = nullptr;
    EditorDictation* m_dictation = nullptr;
    QWidget* m_panel = nullptr;
    QWidget* m_panelHeader = nullptr;
    ChordSheet* m_sheet = nullptr;

    std::optional<bool> m_sheetOpen;
    bool m_bannerShown = false;
    bool m_bannerDismissed = false;
    SnackBarHandle m_bannerHandle;

    QPointer<RailLayer> m_railLayer;
    QPointer<WritingRail> m_rail;
    QPointer<RhymePanel> m_rhymePanel;
    std::optional<QPointF> m_railPos;
    // What the layer was last given.
    QPointer<RailLayer> m_filledLayer;
    QPointer<QWidget> m_filledPanel;
    std::optional<QPointF> m_filledPos;
    bool m_railExpanded = false;
    bool m_rhymeOpen = false;
    ChordsOverLyricsCheck m_sheetCheck;
    OneShotTimer m_hideTimer;
};
