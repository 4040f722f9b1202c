#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "features/lyrics/ui/chord_diagram_card.h"
class QPainter;

// How a chord chip looks: the chord in the primary colour at weight 800 on a 14 % primary tint
// with a 45 % primary border, padded 0.64 × the font size left and right and 0.08 × above and
// below, corners of 0.64 × the font size. The chord sheets paint their chips through these, so a
// sheet of hundreds of chords has no widget per chip.
namespace chord_chip {
QFont font(double fontSize);
QSizeF size(const QString& chord, double fontSize);
// The same from a chord text already measured in font(fontSize) (width and line height).
QSizeF sizeFor(double textWidth, double lineHeight, double fontSize);
// primary: the colour of the page painted on (an invalid one: the process theme's).
void paint(QPainter& painter, const QRectF& box, const QString& chord, double fontSize, QColor primary = {});
} // namespace chord_chip

// The floating diagram card of one chip: shown over the window's root overlay while the pointer
// rests on the chip, placed after the chip's rectangle, removed on leave or with its owner.
class ChordDiagramHover final
{
public:
    ChordDiagramHover() = default;
    ~ChordDiagramHover() { remove(); }
    ChordDiagramHover(const ChordDiagramHover&) = delete;
    ChordDiagramHover& operator=(const ChordDiagramHover&) = delete;

    // Shows the card of chord for the chip at chipRect (in owner's coordinates), unless one is
    // shown; nothing while owner has no window overlay.
    void show(QWidget* owner, QRect chipRect, QString chord);
    void remove();
    ChordDiagramCard* card() const { return m_card; }

private:
    QPointer<ChordDiagramCard> m_card;
};

// One chord as a chip. A tap calls onTap when given (only then the pointer turns into a hand);
// with showDiagram, resting the pointer on it shows the chord's diagram card.
class ChordChip final : public QWidget
{
    Q_OBJECT
public:
    ChordChip(const QString& chord, std::function<void()> onTap, bool showDiagram, double fontSize,
              QWidget* parent = nullptr);

    const QString& chord() const { return m_chord; }
    ChordDiagramCard* diagramCard() const { return m_hover.card(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_chord;
    std::function<void()> m_onTap;
    bool m_showDiagram;
    double m_fontSize;
    ChordDiagramHover m_hover;
};
