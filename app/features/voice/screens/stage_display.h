#pragma once

#include "features/voice/warmup_exercise.h"

#include <QWidget>

#include <optional>

class IconLabel;
class QLabel;
class TextLabel;

// What to sing now, large enough to read from a step back: the exercise (and the key while a
// routine plays), the note or the breathing countdown, a cue line and a dot per note of the phrase.
// Parts: "warmup.stage.title", "warmup.stage.big", "warmup.stage.line", "warmup.stage.mic".
class StageDisplay final : public QWidget
{
    Q_OBJECT
public:
    explicit StageDisplay(QWidget* parent = nullptr);

    // step: the beat played last; none before the first beat and while idle.
    void show(bool playing, const std::optional<WarmupStep>& step, const WarmupExercise& exercise);

    QColor accent() const;
    int dotCount() const { return m_dots; }
    // The highlighted dot, if any.
    std::optional<int> activeDot() const { return m_activeDot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();

    TextLabel* m_title;
    QLabel* m_big;
    IconLabel* m_mic;
    TextLabel* m_line;
    QWidget* m_dotRow;
    bool m_playing = false;
    bool m_rest = false;
    int m_dots = 0;
    std::optional<int> m_activeDot;
};
