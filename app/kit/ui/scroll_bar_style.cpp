#include "kit/ui/scroll_bar_style.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// Qt splits a fill of 96 device rows or more; a band stays under that.
constexpr int kBandRows = 90;

bool opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}
} // namespace

ScrollBarStyle::ScrollBarStyle(QStyle* base) : QProxyStyle(base) {}

void ScrollBarStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    if (control != CC_ScrollBar || !painter || !option || !drawInBands(option, painter, widget))
        QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// Each band is drawn whole into a picture of its own rather than clipped on the painter: the style
// replaces the clip for a part of the groove, which would then be drawn once per band. Only an
// opaque bar is copied this way, since a picture blended afterwards may round differently.
bool ScrollBarStyle::drawInBands(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const QTransform device = painter->deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0
        || painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const double ratio = device.m11();
    if (ratio != std::floor(ratio))
        return false; // band edges would fall between device rows
    const QRect area = option->rect;
    const int band = std::max(1, int(kBandRows / ratio));
    if (area.height() <= band || area.isEmpty())
        return false;
    // A page opened again, or another list at the top, shows a bar exactly as before.
    const QString key = pictureKey(option, ratio, painter->renderHints());
    if (const Bands* cached = m_pictures.object(key)) {
        for (const auto& [offset, picture] : *cached)
            painter->drawImage(QPoint(area.left(), area.top() + offset), picture);
        return true;
    }
    auto bands = std::make_unique<Bands>();
    qint64 bytes = 0;
    for (int top = area.top(); top <= area.bottom(); top += band) {
        const int rows = std::min(band, area.bottom() + 1 - top);
        QImage picture(QSize(area.width(), rows) * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHints(painter->renderHints());
            p.translate(-area.left(), -top);
            QProxyStyle::drawComplexControl(CC_ScrollBar, option, &p, widget);
        }
        if (!opaque(picture))
            return false;
        bytes += picture.sizeInBytes();
        bands->emplace_back(top - area.top(), std::move(picture));
    }
    for (const auto& [offset, picture] : *bands)
        painter->drawImage(QPoint(area.left(), area.top() + offset), picture);
    m_pictures.insert(key, bands.release(), int(bytes / 1024 + 1));
    return true;
}

// Everything the bar is drawn from, apart from where it lies.
QString ScrollBarStyle::pictureKey(const QStyleOptionComplex* option, double ratio, QPainter::RenderHints hints) const
{
    QString key = QStringLiteral("%1x%2@%3 h%4 s%5 d%6 c%7 a%8")
                      .arg(option->rect.width())
                      .arg(option->rect.height())
                      .arg(ratio)
                      .arg(int(hints))
                      .arg(int(option->state))
                      .arg(int(option->direction))
                      .arg(int(option->subControls))
                      .arg(int(option->activeSubControls));
    if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option))
        key += QStringLiteral(" o%1 %2-%3 p%4 v%5 %6/%7 u%8")
                   .arg(int(slider->orientation))
                   .arg(slider->minimum)
                   .arg(slider->maximum)
                   .arg(slider->sliderPosition)
                   .arg(slider->sliderValue)
                   .arg(slider->singleStep)
                   .arg(slider->pageStep)
                   .arg(slider->upsideDown);
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            key += u' ' + QString::number(option->palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)).rgba(), 16);
    return key;
}

void installScrollBarStyle()
{
    // Under a style sheet the application's style is a wrapper around this one, so it is looked
    // for by its own pointer, which goes with the application.
    static QPointer<ScrollBarStyle> installed;
    if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // A fresh copy of the style in use: the one the application holds is deleted when replaced.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (!base)
        return;
    installed = new ScrollBarStyle(base);
    QApplication::setStyle(installed);
}
