#pragma once

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>

#include <utility>
#include <vector>

// The application's style, with scroll bars painted band by band. Qt's raster painter hands any
// gradient or blended fill taller than about a hundred rows to its thread pool and waits for the
// parts; a scroll bar's groove, outline and handle are such fills, so every repaint of a long
// scroll bar paid for that hand-off. The bands hold the same pixels as the bar drawn at once.
class ScrollBarStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    // Takes base over, as QProxyStyle does.
    explicit ScrollBarStyle(QStyle* base);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;

private:
    // False when the bar is better drawn at once (short, translucent or painted transformed).
    bool drawInBands(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    QString pictureKey(const QStyleOptionComplex* option, double ratio, QPainter::RenderHints hints) const;

    // A bar's bands, each with its first row below the bar's top; the last bars drawn, up to 2 MiB.
    using Bands = std::vector<std::pair<int, QImage>>;
    mutable QCache<QString, Bands> m_pictures{2048};
};

// Puts ScrollBarStyle over the application's current style; once, later calls change nothing.
void installScrollBarStyle();
