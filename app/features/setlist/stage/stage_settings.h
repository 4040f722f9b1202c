#pragma once

#include <QObject>
#include <Qt>

class Preferences;

// Where the stage sheet aligns its lyric lines and section labels; stored by index.
enum class LyricPlacement { left = 0, center = 1, right = 2 };

Qt::Alignment lyricAlignment(LyricPlacement placement);

// How the stage and live practice views show lyrics, kept in the "stage.*" preferences: text
// size, chord size, placement, default scroll speed, dark stage and Nashville numbers. Read once
// from the (open) preferences when made; each setter clamps, does nothing for the present value,
// and otherwise stores, notifies (changed()) and then starts the preference write without
// waiting for it (a failed write is not reported; the value stays for the session). One per
// process, made on first use; UI thread only.
class StageSettings : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMinFontSize = 18, kMaxFontSize = 60, kDefaultFontSize = 30;
    static constexpr double kMinChordSize = 10, kMaxChordSize = 60, kChordSizePerScale = 15;

    explicit StageSettings(Preferences& preferences, QObject* parent = nullptr);

    double fontSize() const { return m_fontSize; }
    double chordSize() const { return m_chordSize; }
    LyricPlacement placement() const { return m_placement; }
    double scrollSpeed() const { return m_scrollSpeed; }
    bool darkStage() const { return m_darkStage; }
    bool nashville() const { return m_nashville; }

    void setFontSize(double value);
    void setChordSize(double value);
    void setPlacement(LyricPlacement placement);
    void setScrollSpeed(double value);
    void setDarkStage(bool on);
    void setNashville(bool on);

signals:
    void changed();

private:
    Preferences& m_preferences;
    double m_fontSize;
    double m_chordSize;
    LyricPlacement m_placement;
    double m_scrollSpeed;
    bool m_darkStage;
    bool m_nashville;
};
