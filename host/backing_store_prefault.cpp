#include "host/backing_store_prefault.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QWidget>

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
        const uchar* bits = image->constBits();
        const std::size_t bytes = std::size_t(image->sizeInBytes());
        if (bits == m_populated && bytes == m_populatedBytes)
            return;
        m_populated = bits;
        m_populatedBytes = bytes;
        // Whole pages inside the image only: the pages at its ends may belong to other memory.
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(bits) + page - 1) & ~(page - 1);
        const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(bits) + bytes) & ~(page - 1);
        // Writes nothing where a page is present already. On a kernel without it the pages fault
        // in as they are drawn, as without this.
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }

    QWidget* m_window;
    const uchar* m_populated = nullptr;
    std::size_t m_populatedBytes = 0;
};

} // namespace

void prefaultBackingStoreOnPaint(QWidget* window)
{
    if (window)
        new BackingStorePrefault(window);
}
