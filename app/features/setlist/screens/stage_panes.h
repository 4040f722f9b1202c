#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AutoScroller;
class IconButton;
class PracticeMetronome;
class Chip;
class TextLabel;
struct Song;

// 58 px across in the primary colour with a 30-px icon; a press ticks, then runs the action.
class SpeedButton final : public QAbstractButton
{
    Q_OBJECT
public:
    SpeedButton(const QString& icon, const QString& toolTip, std::function<void()> onPress, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
};

// Faster, the speed over "speed", slower, and the song-length chip; redrawn on every scroller
// change. Each press is the user taking the pace over, so it marks the song engaged first.
// Parts: stage.speed.{up, value, down, length}.
class SpeedControls final : public QWidget
{
    Q_OBJECT
public:
    SpeedControls(AutoScroller& scroller, std::shared_ptr<const Song> song, std::function<void()> openLength,
        std::function<void()> engage, QWidget* parent = nullptr);

    // After the song's length or own speed changed.
    void sync();

private:

    QPointer<AutoScroller> m_scroller;
    std::shared_ptr<const Song> m_song;
    TextLabel* m_value;
    Chip* m_length;
};

// A cue pill on stage: an 18-px icon and the text (18 px bold, centred, at most three lines) on
// the primary container at 90 %, at most maxWidth wide; tappable when onTap is given.
class StageCue final : public QWidget
{
    Q_OBJECT
public:
    StageCue(const QString& icon, const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);
    void setMaxWidth(int width);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TextLabel* m_text;
    std::function<void()> m_onTap;
};

// Starts and stops the stage click; its tool tip names the tempo. Usable only once the click is
// ready, drawn in the primary colour while it runs; a press counts as working the stage.
// Part: stage.metronome.
class MetronomeButton final : public QWidget
{
    Q_OBJECT
public:
    MetronomeButton(PracticeMetronome& metronome, std::function<void()> engage, QWidget* parent = nullptr);

private:
    void sync();

    QPointer<PracticeMetronome> m_metronome;
    IconButton* m_button;
};

// The whole stage of a single song without lyrics. Parts: stage.noLyrics, stage.noLyrics.back.
QWidget* makeNoLyricsStage(std::function<void()> back);
// The sheet's place for a set song without lyrics. Part: stage.instrumental.
QWidget* makeInstrumentalStage();
