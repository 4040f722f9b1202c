#pragma once

#include "features/chords/instruments.h"

#include <QString>
#include <QWidget>

// One diagram of a chord in a rounded, outlined card: the position tag ("Open / position 1",
// "Position 2" …) and an enlarge icon over the chord box. A click enlarges it in a dialog.
// Part: "chords.card.<index>".
class ChordPositionCard final : public QWidget
{
    Q_OBJECT
public:
    ChordPositionCard(QString chordName, DiagramPosition position, int strings, int index, QWidget* parent = nullptr);

    static QString positionLabel(int index);
    QString label() const { return positionLabel(m_index); }
    const DiagramPosition& position() const { return m_position; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void zoom();

    QString m_chordName;
    DiagramPosition m_position;
    int m_strings;
    int m_index;
};

// A chord box widget in the theme's colours, filling its rect.
class ChordBox final : public QWidget
{
    Q_OBJECT
public:
    ChordBox(DiagramPosition position, int strings, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DiagramPosition m_position;
    int m_strings;
};

// Paints a chord box in the theme's colours (on-surface lines, primary dots with on-primary
// numbers, on-surface-variant marks).
void paintThemedChordBox(QPainter& painter, const QRectF& box, const DiagramPosition& position, int strings);
