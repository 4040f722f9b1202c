#include "kit/ui/cross_fade.h"

#include "kit/ui/made_ahead.h"
#include "kit/ui/motion.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QList>
#include <QMutex>
#include <QPaintEvent>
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

// Memory for the looks of a fade (the old one and the new one), kept from fades that ended and
// made ahead on a worker: a fresh picture the size of a window costs a page fault for every 4 KB
// on first touch, which on a loaded machine was most of the time taking it.
constexpr qsizetype kSpareLooks = 2;

// How long the old look may stay whole while the pictures of the new one are drawn on workers.
constexpr int kLongestHoldMs = 50;

// The height of a band of the new look drawn in one turn before the fade begins.
constexpr int kBandHeight = 192;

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

const QImage* frameImage(QWidget* window);

// Copies the pixels of from at fromAt into the rect `to` of into: both images have one format
// with whole bytes to a pixel, and both rects lie inside their images.
void copyPixels(const QImage& from, QPoint fromAt, QImage& into, const QRect& to)
{
    const int pixelBytes = from.depth() / 8;
    for (int y = 0; y < to.height(); ++y)
        std::memcpy(into.scanLine(to.y() + y) + qsizetype(to.x()) * pixelBytes,
            from.constScanLine(fromAt.y() + y) + qsizetype(fromAt.x()) * pixelBytes, std::size_t(to.width()) * pixelBytes);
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
        // The memory for the new look, taken now while a spare is there.
        const QImage old = m_picture.toImage();
        m_newLook = takeSpareLook(old.size(), old.format());
    }
    ~FadingPicture() override
    {
        keepSpareLook(m_picture.toImage());
        keepSpareLook(std::move(m_newLook));
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        if (!m_keepsNewLook) {
            update();
            return;
        }
        // What changed beneath is painted first, in a frame of its own and as Qt paints it. The
        // frame painted here is then only the new opacity: opaque for it, the picture keeps Qt from
        // painting anything beneath (and, opaque, would keep a change beneath from being painted,
        // so it is opaque for its own frames only).
        if (QWidget* top = window(); top && top != this)
            QCoreApplication::sendPostedEvents(top, QEvent::UpdateRequest);
        m_ownFrame = true;
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        repaint();
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        m_ownFrame = false;
    }
    // Shows the old look whole until ready answers true, then for at least one more turn of the
    // event loop (input and timers come first), and while the picture workers still draw for the
    // new look (at most kLongestHoldMs); then draws the new look, a band a turn, and calls fade.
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
            if (!m_composing) {
                if (pictureWorkersBusy() && held.elapsed() < kLongestHoldMs)
                    return;
                if (takeNewLook())
                    return;
            } else if (!m_bands.isEmpty()) {
                drawBeneath(QRegion(m_bands.takeFirst()));
                if (!m_bands.isEmpty())
                    return;
                m_keepsNewLook = true;
            }
            hold->stop();
            hold->deleteLater();
            fade();
        });
        hold->start();
    }

    // Goes once the fade has ended. When its last frame showed the new look whole, the window's
    // frame already shows what lies beneath, so Qt is kept from painting the whole target again
    // (a full page took 7-10 ms, one block at the end of every page change).
    void leave()
    {
        if (m_shownClear) {
            setUpdatesEnabled(false);
            hide();
            setParent(nullptr);
        }
        deleteLater();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Only a paint of the whole picture at no opacity leaves the frame showing just what is beneath.
        m_shownClear = m_opacity <= 0.0 && event->region().contains(rect());
        QPainter p(this);
        if (m_keepsNewLook && m_ownFrame) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, m_newLook);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setOpacity(m_opacity);
        } else if (testAttribute(Qt::WA_OpaquePaintEvent)) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
        } else {
            // Something beneath changed (or the window was exposed), and Qt has just painted it
            // into the frame: the kept look takes the change for the frames to come.
            if (m_composing) {
                keepBeneath(event->region());
                m_keepsNewLook = m_keepsNewLook || (QRegion(rect()) - event->region()).isEmpty();
            }
            p.setOpacity(m_opacity);
        }
        p.drawPixmap(0, 0, m_picture);
    }

private:
    // Every frame of the fade painted the whole target beneath the picture again, several
    // milliseconds a frame for a full page. The new look is kept instead: drawn in bands, one a
    // turn (its first paint, the longest, was one block of its own), then taken again from the
    // frame wherever something beneath changes; each frame of the fade lays the old look over
    // it. Answers whether there are bands to draw; without memory for the new look, or once the
    // target's size no longer matches, Qt paints beneath every frame as it would.
    bool takeNewLook()
    {
        // What is still waiting to be painted beneath was covered by the old look until now;
        // from here on a change beneath is painted (and kept) as it comes.
        if (QWidget* top = window(); top && top != this)
            QCoreApplication::sendPostedEvents(top, QEvent::UpdateRequest);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        const QImage old = m_picture.toImage();
        const auto* target = parentWidget();
        if (!target || target->size() != size() || old.isNull())
            return false;
        if (m_newLook.size() != old.size() || m_newLook.format() != old.format())
            m_newLook = QImage(old.size(), old.format());
        if (m_newLook.isNull())
            return false;
        m_newLook.setDevicePixelRatio(old.devicePixelRatio());
        m_composing = true;
        const int bands = std::max(1, (height() + kBandHeight - 1) / kBandHeight);
        for (int i = 0; i < bands; ++i) {
            const int top = height() * i / bands;
            m_bands.append(QRect(0, top, width(), height() * (i + 1) / bands - top));
        }
        return true;
    }

    // Copies region of the window's frame, which holds what Qt has just painted beneath this
    // picture, into the new look; draws it again where the frame cannot be read.
    void keepBeneath(const QRegion& region)
    {
        const QImage* frame = frameImage(window());
        if (!frame || frame->format() != m_newLook.format() || frame->devicePixelRatio() != m_newLook.devicePixelRatio()
            || frame->depth() % 8 != 0) {
            drawBeneath(region);
            return;
        }
        const double ratio = frame->devicePixelRatio();
        const QPoint origin = mapTo(window(), QPoint(0, 0));
        for (const QRect& r : region) {
            const QRect to = QRectF(QRectF(r).topLeft() * ratio, QSizeF(r.size()) * ratio).toAlignedRect() & m_newLook.rect();
            const QRect from = to.translated((QPointF(origin) * ratio).toPoint());
            if (frame->rect().contains(from))
                copyPixels(*frame, from.topLeft(), m_newLook, to);
            else
                drawBeneath(QRegion(r));
        }
    }

    // The target's own paint and its children below this picture, as grab() draws them, into
    // the new look within region.
    void drawBeneath(const QRegion& region)
    {
        QWidget* target = parentWidget();
        {
            QPainter clear(&m_newLook);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : region)
                clear.fillRect(r, Qt::transparent);
        }
        target->render(&m_newLook, region.boundingRect().topLeft(), region, QWidget::DrawWindowBackground);
        for (QObject* child : target->children()) {
            if (child == this)
                break;
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->isWindow() || !w->isVisible())
                continue;
            const QRegion part = region & w->geometry();
            if (part.isEmpty())
                continue;
            w->render(&m_newLook, part.boundingRect().topLeft(), part.translated(-w->pos()),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }

    QPixmap m_picture;
    QImage m_newLook;
    double m_opacity = 1.0;
    // Whether the new look is kept, the bands of it still to draw, and whether it is whole.
    bool m_composing = false;
    QList<QRect> m_bands;
    bool m_keepsNewLook = false;
    bool m_ownFrame = false;
    bool m_shownClear = false;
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
    copyPixels(frame, rect.topLeft(), out, out.rect());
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
    for (QWidget* old : m_target->findChildren<QWidget*>(QStringLiteral("crossFade"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    const QSize size = m_before.size();
    const QImage::Format format = m_before.toImage().format();
    auto* picture = new FadingPicture(m_target, std::move(m_before));
    // The next fade, perhaps before this one ends, finds its memory ready.
    makeSpareLooks(size, format);
    picture->show();
    picture->raise();
    picture->holdThen(std::move(ready), [picture, durationMs]() {
        animate(picture, durationMs, QEasingCurve::OutCubic, [picture](double t) { picture->setOpacity(1.0 - t); },
            [picture]() { picture->leave(); });
    });
}
