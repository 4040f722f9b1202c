#pragma once

#include <QWidget>

// A layer that fills its parent and takes pointer input only where one of its visible children
// is; everywhere else input reaches the widgets below. Hidden while it has nothing to show.
// Whoever composes the window stacks it (raise()).
class PassThroughLayer : public QWidget
{
    Q_OBJECT
public:
    explicit PassThroughLayer(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

    // Recomputes the input mask from the visible children; shows or hides the layer.
    void refresh();
    // False keeps the layer hidden even with visible children.
    virtual bool wantsToShow() const { return true; }

private:
    bool m_refreshQueued = false;
};

// The nearest layer of type T for a widget: the first ancestor (or the widget itself) that has
// a T among its direct children; nullptr when none has.
template<class T>
T* nearestLayer(const QWidget* from)
{
    for (const QWidget* w = from; w; w = w->parentWidget()) {
        if (auto* found = w->findChild<T*>(QString(), Qt::FindDirectChildrenOnly))
            return found;
    }
    return nullptr;
}
