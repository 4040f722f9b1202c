#include "host/backing_store_prefault.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <utility>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// The whole pages inside [bits, bits + bytes): the pages at its ends may belong to other memory.
std::pair<std::uintptr_t, std::uintptr_t> wholePages(const uchar* bits, std::size_t bytes)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(bits) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(bits) + bytes) & ~(page - 1);
    return {from, std::max(from, to)};
}

class BackingStorePrefault final : public QObject
{
public:
    explicit BackingStorePrefault(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window's own paint event comes before any of its children draw.
        if (watched == m_window && event->type() == QEvent::Paint)
            populateCurrentStore();
        return false;
    }

private:
    void populateCurrentStore()
    {
        QBackingStore* store = m_window->backingStore();
        const auto* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
        if (!image || image->isNull())
            return;
        const Store current{image->constBits(), std::size_t(image->sizeInBytes())};
        // Some platforms paint into two or three buffers in turn: each is populated once.
        if (std::find(m_populated.begin(), m_populated.end(), current) != m_populated.end())
            return;
        std::rotate(m_populated.rbegin(), m_populated.rbegin() + 1, m_populated.rend());
        m_populated.front() = current;
        const auto [from, to] = wholePages(current.bits, current.bytes);
        // Writes nothing where a page is present already. On a kernel without it the pages fault
        // in as they are drawn, as without this.
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }

    struct Store {
        const uchar* bits = nullptr;
        std::size_t bytes = 0;
        bool operator==(const Store&) const = default;
    };

    QWidget* m_window;
    std::array<Store, 3> m_populated{};
};

// Writes each page of a store that nothing has painted yet, on a worker that is joined before
// anything else can use the store: when the window shows (before its first paint) and when its
// surface is about to go (before the store is freed).
class StoreAhead final : public QObject
{
public:
    StoreAhead(QWidget* window, uchar* bits, std::size_t bytes) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        if (QWindow* surface = window->windowHandle())
            surface->installEventFilter(this);
        m_worker = std::thread([bits, bytes]() {
            const auto [from, to] = wholePages(bits, bytes);
            if (to == from)
                return;
            // The kernel first makes them present in one call, then each page takes its first write.
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
            const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
            // Each page's first byte written back as read: the store's content stays as it was.
            for (std::uintptr_t p = from; p < to; p += page)
                *reinterpret_cast<volatile uchar*>(p) = *reinterpret_cast<volatile uchar*>(p);
        });
    }

    ~StoreAhead() override { finishWriting(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            finishWriting();
            // The store has its size and no frame: without this the first expose would show it as
            // it is rather than paint the window into it.
            m_window->update();
            m_window->removeEventFilter(this);
        } else if (event->type() == QEvent::PlatformSurface
                   && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                          == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            finishWriting();
        }
        return false;
    }

private:
    void finishWriting()
    {
        if (m_worker.joinable())
            m_worker.join();
    }

    QPointer<QWidget> m_window;
    std::thread m_worker;
};

} // namespace

void makeBackingStoreAhead(QWidget* window)
{
    if (!window || !window->isWindow() || window->isVisible())
        return;
    window->winId();
    QBackingStore* store = window->backingStore();
    if (!store)
        return;
    store->resize(window->size());
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    if (!image || image->isNull())
        return;
    new StoreAhead(window, const_cast<uchar*>(image->constBits()), std::size_t(image->sizeInBytes()));
}

void prefaultBackingStoreOnPaint(QWidget* window)
{
    if (window)
        new BackingStorePrefault(window);
}
