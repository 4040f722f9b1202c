#pragma once

#include <QByteArray>
#include <QPixmap>

#include <functional>
#include <initializer_list>

class QPainter;
class QWidget;

// A widget's unchanging backdrop (a rounded, outlined, translucent card) painted once into a
// pixmap and copied after: the floating rail and rhyme panel lie over the lyrics, so every line
// typed under them paints them again, and stroking their outlines each time cost more than the
// keystroke. The key names what the backdrop depends on besides the widget's size.
class PaintedOnce
{
public:
    void draw(QPainter& painter, const QWidget& widget, const QByteArray& key,
              const std::function<void(QPainter&)>& paint);

private:
    QPixmap m_pixmap;
    QByteArray m_key;
};

// A key from colours and numbers.
QByteArray paintKey(std::initializer_list<double> parts);
