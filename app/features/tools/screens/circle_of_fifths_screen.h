#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QVBoxLayout;
class TextLabel;
class ToolLookup;
class TonePlayer;
struct DiatonicChord;

// The wheel of the twelve major keys with their relative minors, clockwise from C at the top;
// the selected segment is filled with the primary colour.
class CircleWheel final : public QWidget
{
    Q_OBJECT
public:
    explicit CircleWheel(QWidget* parent = nullptr);
    int selected() const { return m_selected; }
    void setSelected(int position);
    // The position a point of a square of width w selects; -1 for the empty middle and the corners.
    static int positionAt(const QPointF& point, double width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {440, 440}; }

signals:
    void tapped(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_selected = 0;
};

// The circle of fifths: choosing a key plays its tonic chord and shows its signature and its
// six chords; a chord chip plays the chord, holding it copies "[chord]" for the lyrics.
// Parts: "circle.wheel", "circle.title", "circle.signature", "circle.chord.<name>".
class CircleOfFifthsScreen final : public QWidget
{
    Q_OBJECT
public:
    // piano plays the chords; the page disposes of it.
    CircleOfFifthsScreen(const ToolLookup& tools, std::unique_ptr<TonePlayer> piano, QWidget* parent = nullptr);
    ~CircleOfFifthsScreen() override;

    int selected() const;
    void select(int position);
    static QString signature(int position);
    static QString keyAt(int position);
    static QString minorAt(int position);
    void play(const DiatonicChord& chord);

private:
    void refresh();
    void copy(const QString& name);

    std::unique_ptr<TonePlayer> m_player;
    CircleWheel* m_wheel;
    TextLabel* m_title;
    TextLabel* m_signature;
    QWidget* m_chips;
};
