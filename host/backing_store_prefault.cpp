#include "host/backing_store_prefault.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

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
        const uchar* bits = current.bits;
        const std::size_t bytes = current.bytes;
        // Whole pages inside the image only: the pages at its ends may belong to other memory.
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(bits) + page - 1) & ~(page - 1);
        const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(bits) + bytes) & ~(page - 1);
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

} // namespace

void prefaultBackingStoreOnPaint(QWidget* window)
{
    if (window)
        new BackingStorePrefault(window);
}
