/*
 * Copies a cached picture of a widget's backdrop to the screen, running the paint callback again
 * when the key, the size or the pixel ratio differs from last time.
 */
#include "features/lyrics/ui/editor/painted_once.h"

#include <QPainter>
#include <QWidget>

#include <iterator>

void PaintedOnce::draw(QPainter& painter, const QWidget& widget, const QByteArray& key,
                       const std::function<void(QPainter&)>& paint)
{
    const qreal ratio = widget.devicePixelRatioF();
    const QSize size = widget.size() * ratio;
    if (m_key != key || m_pixmap.size() != size || m_pixmap.devicePixelRatio() != ratio) {
        m_pixmap = QPixmap(size);
        m_pixmap.setDevicePixelRatio(ratio);
        m_pixmap.fill(Qt::transparent);
        QPainter onPixmap(&m_pixmap);
        paint(onPixmap);
        m_key = key;
    }
    painter.drawPixmap(0, 0, m_pixmap);
}

QByteArray paintKey(std::initializer_list<double> parts)
{
    // The bytes are copied, so three numbers make a 24-byte key.
    return QByteArray(reinterpret_cast<const char*>(std::data(parts)), qsizetype(parts.size() * sizeof(double)));
}
