#include "host/backing_store_prefault.h"

#include "kernel_populates.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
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

// Notes, at each paint of the window, how much of its backing store is resident. Installed
// before the prefault, so its filter runs after the prefault's and before any child draws.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QWidget* window) : m_window(window) { window->installEventFilter(this); }

    std::vector<Residency> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint) {
            const auto* image = dynamic_cast<const QImage*>(m_window->backingStore()->paintDevice());
            seen.push_back(image ? residencyOf(*image) : Residency{});
        }
        return false;
    }

private:
    QWidget* m_window;
};

void paintUntil(const PaintWatch& watch, std::size_t paints)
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
    PaintWatch watch(&window);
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
