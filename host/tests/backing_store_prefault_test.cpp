#include "host/backing_store_prefault.h"

#include "kernel_populates.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Of the whole pages inside the image, how many are resident.
struct Residency {
    std::size_t pages = 0;
    std::size_t resident = 0;
};

Residency residencyOf(const QImage& image)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(image.constBits());
    const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t to = (begin + std::uintptr_t(image.sizeInBytes())) & ~(page - 1);
    Residency r;
    if (to <= from)
        return r;
    std::vector<unsigned char> flags((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, flags.data()) != 0)
        return r;
    r.pages = flags.size();
    for (unsigned char f : flags)
        r.resident += f & 1;
    return r;
}

// Notes, at each event of the given type to the window, how much of its backing store is resident.
// Installed before the code under test, so its filter runs after that code's filter.
class StoreWatch final : public QObject
{
public:
    StoreWatch(QWidget* window, QEvent::Type when) : m_window(window), m_when(when) { window->installEventFilter(this); }

    std::vector<Residency> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == m_when) {
            const auto* image = dynamic_cast<const QImage*>(m_window->backingStore()->paintDevice());
            seen.push_back(image ? residencyOf(*image) : Residency{});
        }
        return false;
    }

private:
    QWidget* m_window;
    QEvent::Type m_when;
};

void paintUntil(const StoreWatch& watch, std::size_t paints)
{
    for (int i = 0; i < 200 && watch.seen.size() < paints; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(BackingStorePrefault, EachNewStoreIsResidentBeforeTheWidgetsInItDraw)
{
    if (!kernelPopulates())
        GTEST_SKIP() << "this kernel cannot populate a range in one call";
    QWidget window;
    window.resize(1280, 720);
    // An opaque child over all but a strip: the window's own background then covers only the
    // strip, and most of the store is untouched when the window's paint event comes.
    auto* content = new QWidget(&window);
    content->setAutoFillBackground(true);
    content->setGeometry(0, 16, 1280, 704);
    // Its paints seen after the prefault's filter, before any child draws.
    StoreWatch watch(&window, QEvent::Paint);
    prefaultBackingStoreOnPaint(&window);

    struct Step {
        const char* what;
        QSize size;
    };
    const Step steps[] = {{"the first frame", QSize(1280, 720)}, {"the first frame after growing", QSize(1600, 900)}};
    for (const Step& step : steps) {
        const std::size_t before = watch.seen.size();
        if (before == 0) {
            window.show();
        } else {
            window.resize(step.size);
            content->resize(step.size.width(), step.size.height() - 16);
            window.update();
        }
        paintUntil(watch, before + 1);
        ASSERT_GT(watch.seen.size(), before) << step.what << " was never painted";
        const Residency r = watch.seen[before];
        ASSERT_GT(r.pages, std::size_t(step.size.width() * step.size.height() * 4 / 8192)) << step.what;
        EXPECT_EQ(r.resident, r.pages) << step.what << ": part of the store was still to fault in";
    }
}

namespace {

class RedPanel final : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::red);
    }
};

} // namespace

TEST(BackingStoreAhead, TheStoreIsMadeAndWrittenBeforeShowingAndTheFirstFramePaintsTheWholeWindow)
{
    QWidget window;
    window.resize(1280, 720);
    auto* content = new RedPanel(&window);
    content->setGeometry(window.rect());
    // Its Show seen after the filter that waits for the worker.
    StoreWatch watch(&window, QEvent::Show);
    makeBackingStoreAhead(&window);

    ASSERT_NE(window.backingStore(), nullptr);
    EXPECT_EQ(window.backingStore()->size(), window.size()) << "the store waits for the first paint";
    window.show();
    ASSERT_EQ(watch.seen.size(), 1u);
    ASSERT_GT(watch.seen[0].pages, std::size_t(1280 * 720 * 4 / 8192));
    EXPECT_EQ(watch.seen[0].resident, watch.seen[0].pages) << "part of the store was left for the first frame to fault in";

    for (int i = 0; i < 200 && content->paints == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GT(content->paints, 0) << "the first frame showed the store as made, unpainted";
    const auto* image = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
    ASSERT_NE(image, nullptr);
    const double ratio = image->devicePixelRatio();
    for (const QPoint corner : {QPoint(0, 0), QPoint(1279, 719), QPoint(640, 360)})
        EXPECT_EQ(image->pixelColor((QPointF(corner) * ratio).toPoint()), QColor(Qt::red)) << corner.x() << "," << corner.y();
}

TEST(BackingStoreAhead, AWindowGoneBeforeShowingWaitsForTheWorkerFirst)
{
    // A store large enough that the worker is still writing when the window goes.
    for (int round = 0; round < 3; ++round) {
        auto* window = new QWidget;
        window->resize(6000, 4000);
        makeBackingStoreAhead(window);
        delete window;
    }
}
