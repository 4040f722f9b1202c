#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// A QR code's modules: size × size, row by row, true for dark.
struct QrMatrix {
    int size = 0;
    int version = 0;
    std::vector<bool> dark;

    bool isDark(int row, int column) const { return dark[std::size_t(row) * std::size_t(size) + std::size_t(column)]; }
    bool operator==(const QrMatrix&) const = default;
};

// The bytes as one 8-bit segment at error-correction level L in the smallest version that
// holds them; none when the encoder fails (too long, out of memory).
std::optional<QrMatrix> encodeQr(const QByteArray& bytes);

// An encoder as the QR dialog takes it, so tests can make it fail.
using QrEncoder = std::function<std::optional<QrMatrix>(const QByteArray&)>;

// Fills each dark module at (c·w/n, r·w/n) with a black square of side w/n + 0.4, so neighbours
// overlap and no hairline gaps show; light modules are left as they are.
void paintQr(QPainter& painter, const QrMatrix& matrix, double width);

// The code as an image for scanners: pixelsPerModule per module and a white quiet zone of
// marginModules on every side.
QImage qrImage(const QrMatrix& matrix, int pixelsPerModule = 8, int marginModules = 4);
