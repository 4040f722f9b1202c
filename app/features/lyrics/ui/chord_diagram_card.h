#pragma once

#include <QWidget>

#include <memory>

struct DiagramPosition;

// The floating card with a chord's guitar diagram (its first position in the dataset), or "No
// diagram" when the chord does not resolve or the dataset lacks it. The box is 220 wide; the
// widget is larger by its shadow. It lets the pointer through.
class ChordDiagramCard final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 220;

    explicit ChordDiagramCard(const QString& chord, QWidget* parent = nullptr);
    ~ChordDiagramCard() override;

    bool hasDiagram() const;
    // The card's box (without the shadow) in the parent's coordinates.
    QRect box() const;
    // Puts the box centred over the chip, 286 above its top, or 6 below it when that leaves less
    // than 8 at the top; 8 from the sides of an area of areaSize.
    void placeFor(const QRect& chip, const QSize& areaSize);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize boxSize() const;
    QMargins shadowMargins() const;

    QString m_chord;
    std::unique_ptr<DiagramPosition> m_position;
};
