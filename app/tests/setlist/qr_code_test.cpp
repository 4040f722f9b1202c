/*
 * Follows a QR code from bytes to module matrix to pixels. encodeQr picks the version and fills
 * the matrix, qrImage turns that into a picture with a margin, and paintQr draws the bare matrix
 * through a painter at a given width. The checks sample single modules and pixels at positions
 * worked out from the module size.
 */
#include "features/setlist/qr_code.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(QrCode, EncodesBytesInTheSmallestVersionAtLevelLOrFails)
{
    // Byte-mode capacities at level L: version 1 holds 17 bytes, version 40 holds 2953.
    const struct {
        // 17 and 18 bytes sit on either side of the step from version 1 to 2. 1800 is the most
        // that qrPayload lets through; it needs version 31, a side of 17 + 4 * 31 = 141 modules.
        qsizetype bytes;
        int version;
    } cases[] = {{1, 1}, {17, 1}, {18, 2}, {1800, 31}, {2953, 40}};
    for (const auto& c : cases) {
        const std::optional<QrMatrix> m = encodeQr(QByteArray(c.bytes, 'a'));
        ASSERT_TRUE(m) << c.bytes;
        EXPECT_EQ(m->version, c.version) << c.bytes;
        EXPECT_EQ(m->size, 17 + 4 * c.version);
        EXPECT_EQ(m->dark.size(), std::size_t(m->size) * std::size_t(m->size));
    }
    EXPECT_EQ(encodeQr(QByteArray(2954, 'a')), std::nullopt) << "too long for any version";
    // Every byte value goes in as it is (one 8-bit segment, no text-mode guessing).
    QByteArray binary;
    for (int b = 0; b < 256; ++b)
        binary.append(char(b));
    EXPECT_TRUE(encodeQr(binary));
}

TEST(QrCode, FinderPatternsSitInThreeCorners)
{
    const QrMatrix m = *encodeQr("Friday");
    const int n = m.size;
    // A finder is 7 modules wide, so the far ones start at n - 7. Along its diagonal the border is
    // dark, the ring inside it light and the centre at 3, 3 dark.
    for (const auto& [r, c] : {std::pair{0, 0}, {0, n - 7}, {n - 7, 0}}) {
        EXPECT_TRUE(m.isDark(r, c));
        EXPECT_TRUE(m.isDark(r + 6, c + 6));
        EXPECT_FALSE(m.isDark(r + 1, c + 1));
        EXPECT_TRUE(m.isDark(r + 3, c + 3));
    }
}

TEST(QrCode, ImageHasEightPixelModulesAndAFourModuleQuietZone)
{
    const QrMatrix m = *encodeQr("Friday");
    const QImage image = qrImage(m);
    // Six bytes fit version 1, so the side is 21 modules and the image (21 + 8) * 8 = 232 pixels.
    // The margin ends at pixel 31, and the first module covers 32 to 39.
    EXPECT_EQ(image.width(), (m.size + 8) * 8);
    EXPECT_EQ(image.height(), image.width());
    EXPECT_EQ(image.pixelColor(31, 31), QColor(Qt::white)) << "quiet zone";
    EXPECT_EQ(image.pixelColor(32, 32), QColor(Qt::black)) << "first finder module";
    EXPECT_EQ(image.pixelColor(39, 39), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(40, 40), QColor(Qt::white)) << "the finder's light ring";
}

TEST(QrCode, PaintedModulesOverlapSoNoHairlinesShow)
{
    // Two dark modules side by side at a width that does not divide evenly.
    QrMatrix m{.size = 3, .version = 0, .dark = {true, true, false, false, false, false, false, false, true}};
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintQr(painter, m, 100);
    }
    // Each module is 33.3 pixels wide, so the two dark ones meet inside pixel 33 and end inside
    // pixel 66. The loop stops at 65, the last pixel they cover fully.
    for (int x = 0; x < 66; ++x)
        EXPECT_EQ(image.pixelColor(x, 10), QColor(Qt::black)) << "no gap at x " << x;
    EXPECT_EQ(image.pixelColor(80, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white)) << "light modules stay as they were";
    EXPECT_EQ(image.pixelColor(90, 90), QColor(Qt::black));
}

} // namespace
