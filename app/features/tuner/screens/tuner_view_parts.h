#pragma once

#include "features/tuner/tuner_engine_types.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class TextLabel;

// A colour that follows its target over a duration through the kit's animate().
class ColourTween
{
public:
    ColourTween(QWidget* owner, int durationMs) : m_owner(owner), m_ms(durationMs) {}
    void setTarget(const QColor& colour);
    QColor value() const { return m_value; }
    QColor target() const { return m_target; }

private:
    QWidget* m_owner;
    int m_ms;
    QColor m_value;
    QColor m_target;
    QPointer<QVariantAnimation> m_animation;
};

// What the status pill says for a reading: the first matching row of paused, input lost, no
// note, in tune, sharp (cents ≥ 0), flat.
struct TunerStatusLine {
    QString icon;
    QString text;
    enum class Tone { muted, inTune, accent } tone = Tone::muted;
};
TunerStatusLine tunerStatusLine(const std::optional<TunerReadingData>& reading, bool paused, bool inputLost);

// "TARGET A4 · 432.0 Hz · ↑↓ MOVE · TAP TO RELEASE"
QString lockChipText(int midi, double a4);
// "+0¢", "-12¢": the sign of the cents, none for a negative value that rounds to 0 but "-".
QString centsBadgeText(double cents);

// The state above the note ("tunerView.status"): tinted in its colour at 0.14 with a note.
class TunerStatusPill final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    explicit TunerStatusPill(QWidget* parent = nullptr);
    void setInputs(const TunerStatusLine& line, const QColor& colour, bool tinted);
    QString text() const { return m_line.text; }
    QColor colour() const { return m_colour.target(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TunerStatusLine m_line;
    ColourTween m_colour;
    ColourTween m_tint;
};

// The target the engine is locked onto ("tunerView.lockChip"); a tap releases it.
class LockChip final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    explicit LockChip(QWidget* parent = nullptr);
    void setInputs(int midi, double a4);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
};

// A flat or sharp sign beside the note: the accent when lit, else muted at 0.22.
class AccidentalGlyph final : public QWidget
{
    Q_OBJECT
public:
    AccidentalGlyph(const QString& glyph, QWidget* parent = nullptr);
    void setInputs(bool lit, const QColor& litColour);
    bool isLit() const { return m_lit; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_glyph;
    bool m_lit = false;
    ColourTween m_colour;
};

// The note letter, a small sharp and the octave, between the flat and sharp signs
// ("tunerView.note", "tunerView.octave").
class NoteDisplay final : public QWidget
{
    Q_OBJECT
public:
    explicit NoteDisplay(QWidget* parent = nullptr);
    void setInputs(const std::optional<TunerReadingData>& reading, bool inTune, const QColor& accent,
        const QColor& inTuneColour);
    AccidentalGlyph* flat() const { return m_flat; }
    AccidentalGlyph* sharp() const { return m_sharp; }

private:
    AccidentalGlyph* m_flat;
    AccidentalGlyph* m_sharp;
    TextLabel* m_letter;
    TextLabel* m_sharpSign;
    TextLabel* m_octave;
};

// "440.0 → 440.0 Hz" and the cents badge, or "Listening…" ("tunerView.readout", "tunerView.badge").
class HzReadout final : public QWidget
{
    Q_OBJECT
public:
    explicit HzReadout(QWidget* parent = nullptr);
    void setInputs(const std::optional<TunerReadingData>& reading, const QColor& accent);

private:
    TextLabel* m_text;
    TextLabel* m_badge;
};

// The input level as a thin bar ("tunerView.level"): green, amber above 0.6, red above 0.85 or
// when clipped.
class LevelMeter final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double fraction READ fraction)
public:
    explicit LevelMeter(QWidget* parent = nullptr);
    void setInputs(double level, bool clipped);
    // The meter position the bar moves to.
    double fraction() const { return m_target; }
    QColor fillColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_target = 0.0;
    double m_shown = 0.0;
    bool m_clipped = false;
    QPointer<QVariantAnimation> m_animation;
};
