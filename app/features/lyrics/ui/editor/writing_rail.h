#pragma once

#include "kit/ui/pass_through_layer.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// The floating toolbar beside the lyrics: a column of one-tap chord tiles and a 56-px rail of
// buttons (done, chord, section, rhyme, speak/stop, more/less). Buttons are named
// "writingRail.<label>", tiles "writingRail.tile.<chord>".
class WritingRail final : public QWidget
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onChord;
        std::function<void()> onSection;
        std::function<void(const QString&)> onRecent;
        std::function<void()> onRhyme;
        std::function<void()> onDictate; // none: no dictation button
        std::function<void()> onDone;    // none: no "done"
        std::function<void()> onToggleExpanded;
    };
    struct State {
        bool dictating = false;
        bool expanded = false;
        bool rhymeOpen = false;
        QStringList tiles;
    };

    // The tiles: the chords that stand last in the text, then the key's quick-pick chords (case
    // ignored for repeats); at most four.
    static QStringList tilesFor(const QString& text, const QString& songKey);

    explicit WritingRail(Actions actions, QWidget* parent = nullptr);

    // False when the rail already showed that state.
    bool setState(const State& state);
    const State& state() const { return m_state; }
    // The labels of the buttons shown, top to bottom.
    QStringList buttonLabels() const;
    // The part that drags (the rail, not the tiles).
    QWidget* rail() const { return m_rail; }

private:
    void rebuild();

    Actions m_actions;
    State m_state;
    QWidget* m_tiles = nullptr;
    QWidget* m_rail = nullptr;
    QStringList m_labels;
    bool m_built = false;
};

// The layer over the editor's page that carries the rail (and the rhyme panel left of it): the
// row sits at fractions (x, y) of the area inset 6 px left and right, at the middle of the right
// edge without a position. Moves take 200 ms (none while dragging or with reduced motion).
class RailLayer final : public PassThroughLayer
{
    Q_OBJECT
public:
    explicit RailLayer(QWidget* page);

    void setContent(WritingRail* rail, QWidget* panel);
    void setPosition(std::optional<QPointF> position);
    // The area the fractions are taken of.
    QRect area() const;
    QWidget* row() const { return m_row; }
    // Shows or hides the layer (it also stays hidden while it has nothing to show).
    void setWanted(bool wanted);
    bool isWanted() const { return m_wanted; }

    // A drag of the rail moved by delta within the area; the drag ended.
    std::function<void(const QPointF& delta, const QSize& area)> onDrag;
    std::function<void()> onDragEnd;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool wantsToShow() const override { return m_wanted; }

private:
    void place(bool animated);
    void watchDrags(QWidget* root);

    QWidget* m_row = nullptr;
    QPointer<WritingRail> m_rail;
    QPointer<QWidget> m_panel;
    std::optional<QPointF> m_position;
    bool m_wanted = true;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_lastGlobal;
    QPointF m_pressGlobal;
};
