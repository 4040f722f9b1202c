#pragma once

#include "core/clock.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class ChordHighlightController;
class ChordSheet;
class LyricsChordEditor;
class PracticeScope;
class QVBoxLayout;
class Button;
struct PerformanceProject;

// The "Lyrics" section of a demo's page: a chord sheet to tap into, or the lyrics-and-chords
// editor while typing. Saves by itself 900 ms after the last change and on closing; the text it
// replaces goes to the lyrics history once, when it closes.
class InlineLyricsEditor final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kSaveDelayMs = 900;

    InlineLyricsEditor(PracticeScope& scope, std::shared_ptr<PerformanceProject> project, QWidget* parent = nullptr);
    ~InlineLyricsEditor() override;

    bool isEditing() const { return m_editing; }
    ChordHighlightController& controller() const { return *m_ctrl; }
    ChordSheet* sheet() const { return m_sheet; }

    void setEditing(bool editing);
    // Leaves typing mode.
    void fold();
    void addChordInView(qsizetype offset);
    void changeChordInView(int index, const QString& chord);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onChanged();
    void onProjectsChanged();
    // Puts the typed text into the demo; true when it has to be saved.
    bool takeTypedText();
    void flush();
    // A quit inside the save delay: what was typed is written before the window goes.
    QCoro::Task<> flushForClose();
    void rebuild();
    void refreshSheet();

    PracticeScope& m_scope;
    std::shared_ptr<PerformanceProject> m_project;
    std::unique_ptr<ChordHighlightController> m_ctrl;
    // The lyrics when the editor opened (or last took over lyrics saved elsewhere): what the
    // history receives when the editor closes having changed them.
    QString m_baseline;
    // The text this editor last took from the demo or saved to it. Lyrics that differ from it
    // came from elsewhere and are taken in while the editor holds no edit of its own.
    QString m_taken;
    OneShotTimer m_saveTimer;
    bool m_editing = false;

    Button* m_toggle = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_sheetBox = nullptr;
    ChordSheet* m_sheet = nullptr;
    LyricsChordEditor* m_editor = nullptr;
};
