#include "kit/ui/cross_fade.h"

#include "kit/ui/made_ahead.h"
#include "kit/ui/motion.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QList>
#include <QMutex>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <cstring>
#include <utility>

namespace {

// Memory for old looks, kept from fades that ended and made ahead on a worker: a fresh picture
// the size of a window costs a page fault for every 4 KB on first touch, which on a loaded machine
// was most of the time taking it. Two, because a page left soon after it opened fades again while
// its first fade still holds one.
constexpr qsizetype kSpareLooks = 2;

// How long the old look may stay whole while the pictures of the new one are drawn on workers.
constexpr int kLongestHoldMs = 50;

struct SpareLooks {
    QMutex lock;
    QList<QImage> images;
    bool making = false;
};

SpareLooks& spareLooks()
{
    static SpareLooks spares;
    return spares;
}

qsizetype sparesLike(const QList<QImage>& images, QSize size, QImage::Format format)
{
    return std::count_if(images.begin(), images.end(),
        [&](const QImage& image) { return image.size() == size && image.format() == format; });
}

QImage takeSpareLook(QSize size, QImage::Format format)
{
    SpareLooks& spares = spareLooks();
    QMutexLocker locked(&spares.lock);
    for (qsizetype i = 0; i < spares.images.size(); ++i) {
        const QImage& image = spares.images[i];
        // A picture still shown by a fade being deleted is not free yet.
        if (image.size() == size && image.format() == format && image.isDetached())
            return spares.images.takeAt(i);
    }
    return {};
}

void keepSpareLook(QImage image)
{
    if (image.isNull())
        return;
    SpareLooks& spares = spareLooks();
    QMutexLocker locked(&spares.lock);
    if (spares.images.size() >= kSpareLooks)
        spares.images.removeFirst();
    spares.images.append(std::move(image));
}

// Fills the spares up with pictures of that size and format, touched on a worker.
void makeSpareLooks(QSize size, QImage::Format format)
{
    SpareLooks& spares = spareLooks();
    qsizetype missing = 0;
    {
        QMutexLocker locked(&spares.lock);
        missing = kSpareLooks - sparesLike(spares.images, size, format);
        if (spares.making || missing <= 0)
            return;
        spares.making = true;
    }
    QThreadPool::globalInstance()->start([size, format, missing] {
        for (qsizetype i = 0; i < missing; ++i) {
            QImage image(size, format);
            if (image.isNull())
                break;
            image.fill(0);
            keepSpareLook(std::move(image));
        }
        SpareLooks& spares = spareLooks();
        QMutexLocker locked(&spares.lock);
        spares.making = false;
    });
}

// The old look, painted over the target at a falling opacity.
class FadingPicture final : public QWidget
{
public:
    FadingPicture(QWidget* target, QPixmap picture) : QWidget(target), m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("crossFade"));
        setGeometry(target->rect());
        // Opaque while held: Qt paints nothing beneath it, so the new look's first paint, the
        // longest, waits for a turn of its own instead of adding to the one that built it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    ~FadingPicture() override { keepSpareLook(m_picture.toImage()); }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }
    // Shows the old look whole until ready answers true, then for at least one more turn of the
    // event loop (input and timers come first), and while the picture workers still draw for the
    // new look (at most kLongestHoldMs), then calls fade.
    void holdThen(std::function<bool()> ready, std::function<void()> fade)
    {
        auto* hold = new QTimer(this);
        hold->setTimerType(Qt::PreciseTimer);
        hold->setInterval(1);
        QElapsedTimer held;
        held.start();
        connect(hold, &QTimer::timeout, this, [this, hold, held, ready = std::move(ready), fade = std::move(fade)]() mutable {
            if (ready) {
                if (!ready())
                    return;
                ready = nullptr;
                held.restart();
                return;
            }
            if (pictureWorkersBusy() && held.elapsed() < kLongestHoldMs)
                return;
            hold->stop();
            hold->deleteLater();
            setAttribute(Qt::WA_OpaquePaintEvent, false);
            fade();
        });
        hold->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (testAttribute(Qt::WA_OpaquePaintEvent))
            p.setCompositionMode(QPainter::CompositionMode_Source);
        else
            p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1.0;
};

// Where the window's frame does not show the target as grab() would, in the target's
// coordinates: what its ancestors clip away, and what widgets stacked above it paint over (their
// mask when they have one, their effect's reach when they have one).
QRegion hiddenInFrame(const QWidget* target)
{
    const QRect own = target->rect();
    QRegion shown(own);
    QRegion covered;
    for (const QWidget* w = target; !w->isWindow(); w = w->parentWidget()) {
        // An effect or a mask on the way up changes how the frame shows everything beneath it.
        if (const QGraphicsEffect* effect = w->graphicsEffect(); (effect && effect->isEnabled()) || !w->mask().isEmpty())
            return own;
        const QWidget* parent = w->parentWidget();
        const QPoint toTarget = target->mapFrom(parent, QPoint(0, 0));
        shown &= parent->rect().translated(toTarget);
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            const auto* above = qobject_cast<const QWidget*>(siblings[i]);
            if (!above || above->isWindow() || !above->isVisible())
                continue;
            QRegion reach = above->mask().isEmpty() ? QRegion(above->rect()) : above->mask();
            if (const QGraphicsEffect* effect = above->graphicsEffect(); effect && effect->isEnabled())
                reach += effect->boundingRect().toAlignedRect();
            covered += reach.translated(above->pos() + toTarget);
        }
    }
    return (QRegion(own) - shown) + (covered & own);
}

// The window's frame when it is a plain image the size of the window, else nullptr.
const QImage* frameImage(QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    QBackingStore* store = window->backingStore();
    if (!handle || !handle->isExposed() || !store)
        return nullptr;
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    const auto* frame = static_cast<const QImage*>(device);
    const double ratio = window->devicePixelRatioF();
    if (frame->isNull() || frame->devicePixelRatio() != ratio
        || !QRect(QPoint(0, 0), frame->size()).contains(QRect(QPoint(0, 0), window->size() * ratio)))
        return nullptr;
    return frame;
}

// The window's painted frame when it is a plain image that is up to date, else nullptr.
const QImage* paintedFrame(QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (!handle || !handle->isExposed() || !window->backingStore())
        return nullptr;
    // Paint what is waiting to be painted, as the event loop would next.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    return frameImage(window);
}

// rect of frame, copied into the spare memory when it fits.
QImage copyOf(const QImage& frame, const QRect& rect)
{
    if (!frame.rect().contains(rect) || frame.depth() % 8 != 0)
        return frame.copy(rect);
    QImage out = takeSpareLook(rect.size(), frame.format());
    if (out.isNull())
        out = QImage(rect.size(), frame.format());
    if (out.isNull())
        return frame.copy(rect);
    const int pixelBytes = frame.depth() / 8;
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(out.scanLine(y), frame.constScanLine(rect.y() + y) + qsizetype(rect.x()) * pixelBytes,
            std::size_t(rect.width()) * pixelBytes);
    return out;
}

} // namespace

QPixmap shownLook(QWidget* target)
{
    QWidget* window = target->window();
    const QRegion hidden = hiddenInFrame(target);
    const QImage* frame = (QRegion(target->rect()) - hidden).isEmpty() ? nullptr : paintedFrame(window);
    if (!frame)
        return target->grab();
    const double ratio = frame->devicePixelRatio();
    const QRect inWindow(target->mapTo(window, QPoint(0, 0)), target->size());
    const QRect device((QPointF(inWindow.topLeft()) * ratio).toPoint(), (QSizeF(inWindow.size()) * ratio).toSize());
    QImage look = copyOf(*frame, device);
    look.setDevicePixelRatio(ratio);
    if (!hidden.isEmpty())
        target->render(&look, hidden.boundingRect().topLeft(), hidden);
    return QPixmap::fromImage(std::move(look));
}

void keepCrossFadeOnTop(QWidget* target)
{
    for (QWidget* picture : target->findChildren<QWidget*>(QStringLiteral("crossFade"), Qt::FindDirectChildrenOnly))
        picture->raise();
}

void prepareCrossFades(QWidget* target)
{
    if (reducedMotion())
        return;
    if (const QImage* frame = frameImage(target->window()))
        makeSpareLooks((QSizeF(target->size()) * frame->devicePixelRatio()).toSize(), frame->format());
}

CrossFade::CrossFade(QWidget* target) : m_target(target)
{
    if (!reducedMotion() && target && target->isVisible() && !target->size().isEmpty())
        m_before = shownLook(target);
}

void CrossFade::run(int durationMs, std::function<bool()> ready)
{
    if (!m_target || m_before.isNull())
        return;
    // An older fade still running is part of the picture just taken.
    for (QWidget* old : m_target->findChildren<QWidget*>(QStringLiteral("crossFade"), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    // The next fade, perhaps before this one ends, finds its memory ready.
    const QImage::Format format = m_before.toImage().format();
    makeSpareLooks(m_before.size(), format);
    auto* picture = new FadingPicture(m_target, std::move(m_before));
    picture->show();
    picture->raise();
    picture->holdThen(std::move(ready), [picture, durationMs]() {
        animate(picture, durationMs, QEasingCurve::OutCubic, [picture](double t) { picture->setOpacity(1.0 - t); },
            [picture]() { picture->deleteLater(); });
    });
}
