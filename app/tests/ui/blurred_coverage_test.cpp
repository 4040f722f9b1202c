#include "ui_fixture.h"

#include "kit/ui/blurred_coverage.h"
#include "kit/ui/corner_radii.h"

#include <QPainter>

namespace {

class BlurredCoverageTest : public UiTest
{
};

// The coverage of a rounded box drawn as a shadow's mask is: pad pixels of nothing around it, the
// box scaled by the pixel ratio.
QImage roundedBox(const QSizeF& box, const CornerRadii& radii, int pad, double dpr)
{
    QImage mask(int(std::ceil((box.width() + 2 * pad) * dpr)), int(std::ceil((box.height() + 2 * pad) * dpr)),
        QImage::Format_Alpha8);
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    p.fillPath(roundedPath(QRectF(QPointF(pad, pad), box), radii), QColor(0, 0, 0, 255));
    return mask;
}

// Blurring a straight run as a few columns or rows must give the very pixels of blurring all of it:
// shadows are compared byte for byte in the review pictures.
TEST_F(BlurredCoverageTest, AShortenedRunBlursToTheSamePixelsAsTheWholeMask)
{
    struct Case {
        const char* name;
        QImage filled;
        std::array<int, 3> boxes;
        bool shorter; // whether the shortened blur holds less than the whole one
    };
    QImage notched = roundedBox({600, 120}, CornerRadii::all(12), 30, 1.0);
    // A hole off the middle of the straight run: the run must end before it.
    notched.scanLine(80)[200] = 0;
    QImage ragged = roundedBox({400, 300}, CornerRadii::all(20), 30, 1.0);
    for (int y = 0; y < ragged.height(); y += 7)
        ragged.scanLine(y)[ragged.width() / 2 + y % 40] = uchar(y);
    const Case cases[] = {
        {"window-wide header", roundedBox({1280, 206}, CornerRadii{0, 0, 24, 24}, 34, 1.0), {19, 21, 21}, true},
        {"tall panel", roundedBox({120, 900}, CornerRadii::all(16), 20, 1.0), {11, 11, 13}, true},
        {"fractional box at 1.25", roundedBox({517.3, 240.6}, CornerRadii::all(18.5), 34, 1.25), {23, 23, 25}, true},
        {"box at 2", roundedBox({300, 300}, CornerRadii{8, 30, 0, 12}, 20, 2.0), {21, 23, 23}, true},
        {"small chip", roundedBox({40, 24}, CornerRadii::all(12), 20, 1.0), {19, 21, 21}, false},
        {"circle", roundedBox({200, 200}, CornerRadii::all(100), 20, 1.0), {9, 9, 11}, false},
        {"notched", notched, {5, 5, 7}, true},
        {"ragged middle", ragged, {5, 5, 7}, false},
        {"no blur", roundedBox({300, 90}, CornerRadii::all(6), 4, 1.0), {1, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlurredCoverage whole(c.filled, c.boxes, BlurredCoverage::Runs::whole);
        const BlurredCoverage shortened(c.filled, c.boxes);
        ASSERT_EQ(shortened.size(), c.filled.size());
        const QImage expected = whole.toImage();
        const QImage got = shortened.toImage();
        for (int y = 0; y < expected.height(); ++y)
            ASSERT_EQ(std::memcmp(got.constScanLine(y), expected.constScanLine(y), std::size_t(expected.width())), 0)
                << "row " << y;
        EXPECT_EQ(shortened.bytes() < whole.bytes(), c.shorter);
    }
}

} // namespace
