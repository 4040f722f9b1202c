#include "kit/ui/blurred_coverage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One box blur of radius r over rows (horizontal) or columns of an 8-bit image; outside is 0. It
// walks the image in memory order: columns are summed side by side, a row at a time, with the same
// sums as one column after another. copy is scratch memory kept across the passes of one blur:
// fresh memory that large costs a page fault per 4 KB.
void boxBlur(QImage& image, int r, bool horizontal, std::vector<uchar>& copy)
{
    if (r <= 0)
        return;
    const int w = image.width(), h = image.height();
    const qsizetype stride = image.bytesPerLine();
    uchar* bits = image.bits();
    const int window = 2 * r + 1;
    if (horizontal) {
        std::vector<int> line(w);
        for (int y = 0; y < h; ++y) {
            uchar* row = bits + y * stride;
            std::copy(row, row + w, line.begin());
            int sum = 0;
            for (int i = 0; i <= std::min(r, w - 1); ++i)
                sum += line[i];
            for (int i = 0; i < w; ++i) {
                row[i] = uchar((sum + window / 2) / window);
                const int add = i + r + 1, drop = i - r;
                if (add < w)
                    sum += line[add];
                if (drop >= 0)
                    sum -= line[drop];
            }
        }
        return;
    }
    std::vector<uchar>& source = copy;
    source.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        std::copy(bits + y * stride, bits + y * stride + w, source.begin() + std::ptrdiff_t(y) * w);
    const auto sourceRow = [&](int y) { return source.data() + std::ptrdiff_t(y) * w; };
    std::vector<int> sums(w, 0);
    for (int y = 0; y <= std::min(r, h - 1); ++y) {
        const uchar* in = sourceRow(y);
        for (int x = 0; x < w; ++x)
            sums[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        uchar* row = bits + y * stride;
        for (int x = 0; x < w; ++x)
            row[x] = uchar((sums[x] + window / 2) / window);
        const int add = y + r + 1, drop = y - r;
        if (add < h) {
            const uchar* in = sourceRow(add);
            for (int x = 0; x < w; ++x)
                sums[x] += in[x];
        }
        if (drop >= 0) {
            const uchar* in = sourceRow(drop);
            for (int x = 0; x < w; ++x)
                sums[x] -= in[x];
        }
    }
}

// The widest run of columns around the middle that are equal to it in every row: [first, last].
std::pair<int, int> straightColumns(const QImage& image)
{
    const int w = image.width();
    const int middle = w / 2;
    int first = 0, last = w - 1;
    for (int y = 0; y < image.height() && first < last; ++y) {
        const uchar* row = image.constScanLine(y);
        const uchar value = row[middle];
        int a = middle, b = middle;
        while (a > first && row[a - 1] == value)
            --a;
        while (b < last && row[b + 1] == value)
            ++b;
        first = a;
        last = b;
    }
    return {first, last};
}

// The same for rows: the widest run of rows around the middle equal to it.
std::pair<int, int> straightRows(const QImage& image)
{
    const int h = image.height();
    const int middle = h / 2;
    const qsizetype bytes = image.width();
    const uchar* value = image.constScanLine(middle);
    int first = middle, last = middle;
    while (first > 0 && std::memcmp(image.constScanLine(first - 1), value, bytes) == 0)
        --first;
    while (last < h - 1 && std::memcmp(image.constScanLine(last + 1), value, bytes) == 0)
        ++last;
    return {first, last};
}

// The image without columns (or rows) kept + 1 … kept + cut.
QImage withoutColumns(const QImage& image, int kept, int cut)
{
    QImage out(image.width() - cut, image.height(), image.format());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* in = image.constScanLine(y);
        uchar* o = out.scanLine(y);
        std::memcpy(o, in, std::size_t(kept) + 1);
        std::memcpy(o + kept + 1, in + kept + 1 + cut, std::size_t(image.width() - kept - 1 - cut));
    }
    return out;
}

QImage withoutRows(const QImage& image, int kept, int cut)
{
    QImage out(image.width(), image.height() - cut, image.format());
    for (int y = 0; y < out.height(); ++y)
        std::memcpy(out.scanLine(y), image.constScanLine(y <= kept ? y : y + cut), std::size_t(image.width()));
    return out;
}

} // namespace

BlurredCoverage::BlurredCoverage(QImage filled, const std::array<int, 3>& boxes, Runs runs)
    : m_mask(std::move(filled)), m_size(m_mask.size())
{
    if (m_mask.isNull())
        return;
    if (runs == Runs::shortened) {
        // Across, a column sees the columns within the boxes' radii together: one whose every
        // neighbour that far lies in the straight run blurs like the run's middle.
        int reach = 0;
        for (int size : boxes)
            reach += std::max(0, (size - 1) / 2);
        const auto [left, right] = straightColumns(m_mask);
        if (right - left - 2 * reach > 1) {
            m_columns = Cut{left + reach, right - left - 2 * reach};
            m_mask = withoutColumns(m_mask, m_columns.kept, m_columns.cut);
        }
        const auto [top, bottom] = straightRows(m_mask);
        if (bottom - top - 2 * reach > 1) {
            m_rows = Cut{top + reach, bottom - top - 2 * reach};
            m_mask = withoutRows(m_mask, m_rows.kept, m_rows.cut);
        }
    }
    std::vector<uchar> copy;
    for (int size : boxes) {
        boxBlur(m_mask, (size - 1) / 2, true, copy);
        boxBlur(m_mask, (size - 1) / 2, false, copy);
    }
}

void BlurredCoverage::row(int y, uchar* out) const
{
    const uchar* in = storedLine(y);
    const int kept = m_columns.kept, cut = m_columns.cut, w = m_size.width();
    if (cut == 0) {
        std::memcpy(out, in, std::size_t(w));
        return;
    }
    std::memcpy(out, in, std::size_t(kept) + 1);
    std::memset(out + kept + 1, in[kept], std::size_t(cut));
    std::memcpy(out + kept + 1 + cut, in + kept + 1, std::size_t(w - kept - 1 - cut));
}

QImage BlurredCoverage::toImage() const
{
    QImage out(m_size, QImage::Format_Alpha8);
    for (int y = 0; y < m_size.height(); ++y)
        row(y, out.scanLine(y));
    return out;
}
