#pragma once

#include <QObject>

// How many open pages have asked to hide the floating navigation button. Pages pair every hide()
// with exactly one unhide(); the count has no floor. The root application shows the button's
// layer only while hiddenBy() is 0. Process-wide, UI thread only.
class GlobalNavButton final : public QObject
{
    Q_OBJECT
public:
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
