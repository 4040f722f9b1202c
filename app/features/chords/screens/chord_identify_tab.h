#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <set>

class Button;
class IconButton;
class QAbstractButton;
class QStackedWidget;
class QVBoxLayout;
class SegmentedControl;
class TextLabel;

// Names the chord of a guitar shape (one fret per string, a four-fret window from 1–4 to 15–18)
// or of piano keys within one octave, with up to three other readings; both inputs stay while
// the other mode shows. Parts: "identify.mode", "identify.mic", "identify.windowDown",
// "identify.windowUp", "identify.window", "identify.fret.<string>.<value>" (value x, 0 or the
// fret), "identify.note.<string>", "identify.key.<pc>", "identify.headline", "identify.line",
// "identify.use", "identify.reset".
class ChordIdentifyTab final : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { guitar, piano };
    explicit ChordIdentifyTab(bool pick, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    int windowStart() const { return m_windowStart; }
    const std::array<int, 6>& frets() const { return m_frets; }
    const std::set<int>& notes() const { return m_notes; }
    // The matches' names for the current mode's input.
    QStringList matchNames() const;

    void tapFret(int string, int value);
    void tapKey(int pitchClass);
    void moveWindow(int by);
    void reset();

signals:
    void picked(const QString& chordName);

private:
    void refresh();
    QWidget* guitarInput();
    QWidget* pianoInput();
    bool hasInput() const;

    bool m_pick;
    Mode m_mode = Mode::guitar;
    int m_windowStart = 1;
    std::array<int, 6> m_frets{-1, -1, -1, -1, -1, -1};
    std::set<int> m_notes;

    SegmentedControl* m_modeSwitch;
    QStackedWidget* m_inputs;
    IconButton* m_down;
    IconButton* m_up;
    TextLabel* m_windowLabel;
    std::array<QList<QAbstractButton*>, 6> m_fretButtons;
    std::array<TextLabel*, 6> m_noteLabels{};
    QList<QAbstractButton*> m_keys;
    QWidget* m_card;
    TextLabel* m_headline;
    TextLabel* m_line;
    Button* m_use = nullptr;
    IconButton* m_reset;
};
