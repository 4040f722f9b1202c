#pragma once

#include "features/setlist/stage/stage_settings.h"

#include <QWidget>

class SegmentedControl;
class Slider;
class SwitchRow;
class TextLabel;

// What the stage text will look like: a "G" chord chip at the chord size over a two-line sample
// at the text size (weight 600, line height 1.4), both placed as the lyrics will be.
// Part: "stageSettings.preview".
class StageSettingsPreview final : public QWidget
{
    Q_OBJECT
public:
    explicit StageSettingsPreview(QWidget* parent = nullptr);

    void setValues(double fontSize, double chordSize, LyricPlacement placement);
    double fontSize() const { return m_fontSize; }
    double chordSize() const { return m_chordSize; }
    LyricPlacement placement() const { return m_placement; }
    // Where the chip and each sample line are painted, in widget coordinates.
    QRectF chipRect() const;
    QList<QRectF> lineRects() const;

    static const QString& sample();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont sampleFont() const;
    // The sample's lines laid out in width, as (text, rect) relative to the text's top.
    QList<QPair<QString, QRectF>> layoutLines(double width) const;
    QRectF contentRect() const;

    double m_fontSize = StageSettings::kDefaultFontSize;
    double m_chordSize = 15;
    LyricPlacement m_placement = LyricPlacement::center;
};

// The Stage settings page: placement, dark stage, Nashville numbers, text size, a preview, chord
// size, default scroll speed and the pedal keys. Every control acts on StageSettings at once, and
// the page follows each change, wherever it came from.
// Parts: stageSettings.{placement, dark, nashville, fontSize, fontSizeValue, preview, chordSize,
// chordSizeValue, scrollSpeed, scrollSpeedValue, key.<n>, key.<n>.action} and headings
// stageSettings.heading.<n>.
class StageSettingsScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit StageSettingsScreen(StageSettings& settings, QWidget* parent = nullptr);

    // A section heading: the text in capitals, small, weight 700, spacing 0.6, muted.
    static TextLabel* _label(const QString& text);

    struct KeyHelp {
        QString key;
        QString action;
    };
    // The stage view's keys as the pedal card lists them.
    static const QList<KeyHelp>& keyRows();

private:
    void sync();

    StageSettings& m_settings;
    SegmentedControl* m_placement;
    SwitchRow* m_dark;
    SwitchRow* m_nashville;
    Slider* m_fontSize;
    TextLabel* m_fontSizeValue;
    StageSettingsPreview* m_preview;
    Slider* m_chordSize;
    TextLabel* m_chordSizeValue;
    Slider* m_scrollSpeed;
    TextLabel* m_scrollSpeedValue;
};
