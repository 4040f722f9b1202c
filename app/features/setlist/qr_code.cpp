/*
 * Turns bytes into a square matrix of dark and light modules and draws it in two ways. encodeQr()
 * copies the encoder's result into a plain QrMatrix, so nothing from libqrencode outlives the
 * call. From that matrix paintQr() draws scaled squares through a painter, while qrImage() writes
 * whole pixels into an image of its own.
 */
#include "features/setlist/qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

std::optional<QrMatrix> encodeQr(const QByteArray& bytes)
{
    // The deleter frees the code on both return paths and is not called for a null result.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_L),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    QrMatrix matrix{.size = code->width, .version = code->version, .dark = {}};
    const std::size_t n = std::size_t(code->width) * std::size_t(code->width);
    matrix.dark.resize(n);
    // Bit 0 of each byte is the module's colour; the other bits describe its role.
    for (std::size_t i = 0; i < n; ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    return matrix;
}

void paintQr(QPainter& painter, const QrMatrix& matrix, double width)
{
    // A default-constructed matrix has size 0, which the division below could not take.
    if (matrix.size <= 0)
        return;
    const double module = width / matrix.size;
    for (int r = 0; r < matrix.size; ++r) {
        for (int c = 0; c < matrix.size; ++c) {
            if (matrix.isDark(r, c))
                painter.fillRect(QRectF(c * width / matrix.size, r * width / matrix.size, module + 0.4, module + 0.4),
                                 Qt::black);
        }
    }
}

QImage qrImage(const QrMatrix& matrix, int pixelsPerModule, int marginModules)
{
    // A 21-module code with 8 pixels and margin 4 gives (21 + 8) * 8 = 232 pixels a side, its
    // first module starting at pixel 32.
    const int side = (matrix.size + 2 * marginModules) * pixelsPerModule;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int r = 0; r < matrix.size; ++r) {
        for (int c = 0; c < matrix.size; ++c) {
            if (!matrix.isDark(r, c))
                continue;
            const int x0 = (c + marginModules) * pixelsPerModule;
            const int y0 = (r + marginModules) * pixelsPerModule;
            // Grayscale8 holds one byte per pixel, so offsets within a line are pixel counts;
            // scanLine() accounts for padding between lines.
            for (int y = y0; y < y0 + pixelsPerModule; ++y)
                std::fill_n(image.scanLine(y) + x0, pixelsPerModule, uchar(0));
        }
    }
    return image;
}
