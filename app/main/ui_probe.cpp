/*
 * Writes a JSON snapshot of the visible interface to the path given in an environment variable,
 * for another program to read. An application-wide event filter notices changes to widgets and
 * starts a zero-length timer, so a burst of events ends in one snapshot. The snapshot gathers
 * windows, named widgets, navigator routes and the focus chain, and replaces the file only when
 * its bytes differ from the last successful write. While a finite animation runs, the probe keeps
 * scheduling itself again.
 */
#include "main/ui_probe.h"

#include "kit/ui/navigator.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Position in global coordinates, size from the widget itself: a child at (10, 20) in a window
// whose content starts at (100, 50) is reported at x 110, y 70.
QJsonObject rectOf(const QWidget* widget)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return {{"x", origin.x()}, {"y", origin.y()}, {"w", widget->width()}, {"h", widget->height()}};
}

// Other widget classes give an empty string, and the caller then leaves the "text" key out.
QString textOf(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->text();
    return {};
}

// The rows of a list that lie in its viewport: list rows have no widgets to name.
QJsonArray itemsOf(const QAbstractItemView* view)
{
    QJsonArray items;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return items;
    const QRect shown = view->viewport()->rect();
    // Only the first column of the rows directly under the view's root is read; children of a tree
    // row are not visited.
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        // Clips a partly scrolled row to what can be seen: in a viewport 200 high, a row at y 180
        // with height 40 is reported with height 20. A row wholly outside comes out empty and is
        // skipped.
        const QRect rect = view->visualRect(index).intersected(shown);
        if (rect.isEmpty())
            continue;
        const QPoint origin = view->viewport()->mapToGlobal(rect.topLeft());
        items.append(QJsonObject{{"text", index.data(Qt::DisplayRole).toString()}, {"x", origin.x()}, {"y", origin.y()},
            {"w", rect.width()}, {"h", rect.height()}});
    }
    return items;
}

// Counts the widget itself, so one without a parent has depth 1.
int depthOf(const QWidget* widget)
{
    int depth = 0;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        ++depth;
    return depth;
}

class UiProbe : public QObject
{
public:
    // The application object becomes the parent and deletes the probe, so it must exist before the
    // probe is made.
    explicit UiProbe(QString path)
        : QObject(qApp)
        , m_path(std::move(path))
    {
        m_settle.setSingleShot(true);
        // Zero still waits for the event loop, so the snapshot is taken after the current event
        // has been handled, not in the middle of it.
        m_settle.setInterval(0);
        connect(&m_settle, &QTimer::timeout, this, &UiProbe::write);
        qApp->installEventFilter(this);
    }

protected:
    // Sees the events of every object in the application's thread, hence the widget check. It only
    // observes: returning false lets each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::EnabledChange:
        case QEvent::UpdateRequest: // a repaint: a text may have changed
            // A pending snapshot will cover this event too, so the timer is not started again.
            if (watched->isWidgetType() && !m_settle.isActive())
                m_settle.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void write()
    {
        QJsonArray windows;
        QJsonArray widgets;
        QList<Navigator*> navigators;
        // Settling: a finite animation still runs, so a click aimed now could land where a widget
        // was a frame ago. Endless ones (spinners) never settle and do not count.
        bool settling = false;
        // Hidden windows are searched as well. totalDuration() is -1 for an endless loop, while
        // 200 ms repeated three times gives 600 and counts.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (const QAbstractAnimation* animation : top->findChildren<QAbstractAnimation*>())
                settling = settling ||
                           (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            QJsonObject window = rectOf(top);
            window.insert("name", top->objectName());
            window.insert("title", top->windowTitle());
            window.insert("active", top->isActiveWindow());
            // Menus and completion lists: they take the next click or key.
            window.insert("popup", top->windowType() == Qt::Popup);
            windows.append(window);
            for (QWidget* child : top->findChildren<QWidget*>()) {
                // False also when an ancestor is hidden, so pages that are not shown drop out with
                // their contents.
                if (!child->isVisible())
                    continue;
                // Collected before the name check below, so a navigator without an object name
                // still contributes its route.
                if (auto* navigator = qobject_cast<Navigator*>(child))
                    navigators.append(navigator);
                // Qt gives its internal helper widgets names with this prefix, such as a scroll
                // area's viewport.
                if (child->objectName().isEmpty() || child->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                QJsonObject entry = rectOf(child);
                entry.insert("name", child->objectName());
                entry.insert("class", QString::fromLatin1(child->metaObject()->className()));
                entry.insert("enabled", child->isEnabled());
                const QString text = textOf(child);
                if (!text.isEmpty())
                    entry.insert("text", text);
                if (const auto* view = qobject_cast<const QAbstractItemView*>(child))
                    entry.insert("items", itemsOf(view));
                widgets.append(entry);
            }
        }
        // Puts outer navigators before the ones nested in them, so the routes read from the
        // outside in; those of equal depth keep the order in which they were found.
        std::stable_sort(navigators.begin(), navigators.end(),
            [](const Navigator* a, const Navigator* b) { return depthOf(a) < depthOf(b); });
        QJsonArray routes;
        for (const Navigator* navigator : navigators)
            if (navigator->top())
                routes.append(navigator->top()->name());
        // The focus holder often has no name of its own: its named ancestors, innermost first.
        QJsonArray focus;
        for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (!w->objectName().isEmpty())
                focus.append(w->objectName());
        const QWidget* focused = QApplication::focusWidget();
        QJsonObject state{{"settling", settling}, {"windows", windows}, {"widgets", widgets}, {"routes", routes},
            {"focus", focus},
            {"focusClass", focused ? QString::fromLatin1(focused->metaObject()->className()) : QString()}};
        // An animation may end without a repaint: look again until none runs.
        if (settling)
            QTimer::singleShot(50, this, [this]() {
                if (!m_settle.isActive())
                    m_settle.start();
            });
        const QByteArray bytes = QJsonDocument(state).toJson(QJsonDocument::Compact);
        // QJsonObject keeps its keys sorted, so an equal state gives equal bytes and the file is
        // left untouched.
        if (bytes == m_written)
            return;
        // Writes to a temporary file that replaces the target on commit, so a reader finds the old
        // snapshot or the new one, not half of one.
        QSaveFile file(m_path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            m_written = bytes;
    }

    QString m_path;
    QTimer m_settle;
    QByteArray m_written;
};

} // namespace

// Does nothing when the variable is unset or empty. Call it once, after the QApplication exists;
// each call with a path adds another probe.
void installUiProbeFromEnvironment()
{
    const QString path = qEnvironmentVariable("MELVARRA_UI_PROBE");
    if (!path.isEmpty())
        new UiProbe(path);
}
