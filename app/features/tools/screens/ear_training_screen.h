#pragma once

#include "core/clock.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <random>

class Preferences;
class QGridLayout;
class SegmentedControl;
class TextLabel;
class ToolLookup;
class TonePlayer;
class Button;

// One answer of a game: its label and the semitones above the root that sound.
struct EarOption
{
    QString label;
    QList<int> semitones;
};

// Two ear games: name an interval (two notes 480 ms apart) or a chord's flavour. A right answer
// extends the streak, a wrong one ends it; each game's best streak is kept under
// "ear.best.intervals" / "ear.best.chords". 900 ms after an answer the next question plays.
// Parts: "ear.mode", "ear.streak", "ear.best", "ear.replay", "ear.question", "ear.answer.<i>".
class EarTrainingScreen final : public QWidget
{
    Q_OBJECT
public:
    enum class Game { intervals, chords };
    enum class AnswerState { idle, correct, wrong, dimmed };

    EarTrainingScreen(const ToolLookup& tools, Preferences& preferences, std::unique_ptr<TonePlayer> player,
        std::mt19937 random, QWidget* parent = nullptr);
    ~EarTrainingScreen() override;

    static const QList<EarOption>& options(Game game);
    Game game() const { return m_game; }
    void setGame(Game game);
    int streak() const { return m_streak; }
    int best() const;
    int answer() const { return m_answer; }
    int root() const { return m_root; }
    std::optional<int> picked() const { return m_picked; }
    AnswerState stateOf(int index) const;
    void pick(int index);
    void replay();

private:
    void next();
    void refresh();

    Preferences& m_preferences;
    std::unique_ptr<TonePlayer> m_player;
    std::mt19937 m_random;
    OneShotTimer m_wait;
    Game m_game = Game::intervals;
    int m_answer = 0;
    int m_root = 60;
    std::optional<int> m_picked;
    int m_streak = 0;
    int m_bestIntervals = 0;
    int m_bestChords = 0;
    SegmentedControl* m_mode;
    TextLabel* m_streakLabel;
    TextLabel* m_bestLabel;
    Button* m_replay;
    TextLabel* m_question;
    QGridLayout* m_grid;
    QList<QWidget*> m_answers;
};
