#pragma once

#include <QObject>

// How many open pages have asked to hide the floating navigation button. Pages pair every hide()
// with exactly one unhide(); the count has no floor. The root application shows the button's
// layer only while hiddenBy() is 0. Process-wide, UI thread only.
class GlobalNavButton final : public QObject
{
    Q_OBJECT
public:
    // The round button, kept this far inside the window; by default it sits in the bottom-right
    // corner.
    static constexpr int size = 56;
    static constexpr int margin = 12;
    // The square at the bottom-right corner of the window that the button takes by default: bars
    // along the bottom of a page keep their controls out of it (BottomDock does).
    static constexpr int cornerClearance = size + 2 * margin;

    static GlobalNavButton& instance();

    static int hiddenBy();
    static void hide();
    static void unhide();

signals:
    void hiddenByChanged(int hiddenBy);

private:
    GlobalNavButton() = default;
    void publish(int count);

    int m_hiddenBy = 0;
};
