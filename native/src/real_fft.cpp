#include "real_fft.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace pitchwell {

namespace {

std::atomic<RealFftBackendFactory> g_backendFactory{nullptr};

} // namespace

void setRealFftBackendFactory(RealFftBackendFactory factory) { g_backendFactory.store(factory); }

void RealFft::prepare(int size)
{
    if (size == m_size)
        return;
    m_size = size;
    if (const RealFftBackendFactory factory = g_backendFactory.load(std::memory_order_relaxed)) {
        m_backend = factory(size);
        m_half = size / 2;
        return;
    }
    m_backend.reset();
    m_half = size / 2;
    const int half = m_half;

    m_reverse.assign(half, 0);
    int bits = 0;
    while ((1 << bits) < half)
        ++bits;
    for (int i = 0; i < half; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        m_reverse[i] = r;
    }

    // Twiddles come from the angle directly, never by repeated rotation, so their error stays at
    // one rounding whatever the size.
    m_stageCos.assign(half > 4 ? half - 4 : 0, 0.0);
    m_stageSin.assign(m_stageCos.size(), 0.0);
    for (int h = 4; h < half; h <<= 1) {
        for (int j = 0; j < h; ++j) {
            const double angle = -std::numbers::pi * j / h;
            m_stageCos[h - 4 + j] = std::cos(angle);
            m_stageSin[h - 4 + j] = std::sin(angle);
        }
    }
    m_splitCos.assign(half, 0.0);
    m_splitSin.assign(half, 0.0);
    for (int k = 0; k < half; ++k) {
        const double angle = -2.0 * std::numbers::pi * k / size;
        m_splitCos[k] = std::cos(angle);
        m_splitSin[k] = std::sin(angle);
    }
    m_re.assign(half, 0.0);
    m_im.assign(half, 0.0);
    m_zRe.assign(half, 0.0);
    m_zIm.assign(half, 0.0);
}

namespace {

// Two doubles: one SSE2 register, the x86-64 baseline.
using Pair = double __attribute__((vector_size(16)));

inline Pair load(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

inline Pair swapped(Pair v) { return Pair{v[1], v[0]}; }

} // namespace

template <typename Get>
void RealFft::transform(Get get)
{
    const int n = m_half;
    double* re = m_re.data();
    double* im = m_im.data();
    const int* reverse = m_reverse.data();
    if (n == 2) {
        const auto [r0, i0] = get(0);
        const auto [r1, i1] = get(1);
        re[0] = r0 + r1;
        im[0] = i0 + i1;
        re[1] = r0 - r1;
        im[1] = i0 - i1;
        return;
    }
    // The first two stages at once (their twiddles are 1 and −i), reading the points in
    // bit-reversed order, so that no separate reordering pass is needed.
    for (int g = 0; g < n; g += 4) {
        const auto [x0r, x0i] = get(reverse[g]);
        const auto [x1r, x1i] = get(reverse[g + 1]);
        const auto [x2r, x2i] = get(reverse[g + 2]);
        const auto [x3r, x3i] = get(reverse[g + 3]);
        const double s0r = x0r + x1r, s0i = x0i + x1i;
        const double s1r = x0r - x1r, s1i = x0i - x1i;
        const double s2r = x2r + x3r, s2i = x2i + x3i;
        const double s3r = x2r - x3r, s3i = x2i - x3i;
        re[g] = s0r + s2r;
        im[g] = s0i + s2i;
        re[g + 2] = s0r - s2r;
        im[g + 2] = s0i - s2i;
        re[g + 1] = s1r + s3i;
        im[g + 1] = s1i - s3r;
        re[g + 3] = s1r - s3i;
        im[g + 3] = s1i + s3r;
    }
    laterStages();
}

void RealFft::laterStages()
{
    const int n = m_half;
    double* re = m_re.data();
    double* im = m_im.data();
    // Stages h and 2h together (half the passes over the data, three twiddle products per four
    // points instead of four), two butterflies per step.
    int h = 4;
    for (; 4 * h <= n; h *= 4) {
        const double* c1 = m_stageCos.data() + (h - 4);
        const double* s1 = m_stageSin.data() + (h - 4);
        const double* c2 = m_stageCos.data() + (2 * h - 4);
        const double* s2 = m_stageSin.data() + (2 * h - 4);
        for (int g = 0; g < n; g += 4 * h) {
            for (int j = 0; j < h; j += 2) {
                const int i0 = g + j, i1 = i0 + h, i2 = i1 + h, i3 = i2 + h;
                const Pair w1r = load(c1 + j), w1i = load(s1 + j);
                const Pair w2r = load(c2 + j), w2i = load(s2 + j);
                const Pair x0r = load(re + i0), x0i = load(im + i0);
                const Pair x1r = load(re + i1), x1i = load(im + i1);
                const Pair x2r = load(re + i2), x2i = load(im + i2);
                const Pair x3r = load(re + i3), x3i = load(im + i3);
                const Pair t1r = x1r * w1r - x1i * w1i, t1i = x1r * w1i + x1i * w1r;
                const Pair t3r = x3r * w1r - x3i * w1i, t3i = x3r * w1i + x3i * w1r;
                const Pair a0r = x0r + t1r, a0i = x0i + t1i;
                const Pair a1r = x0r - t1r, a1i = x0i - t1i;
                const Pair a2r = x2r + t3r, a2i = x2i + t3i;
                const Pair a3r = x2r - t3r, a3i = x2i - t3i;
                const Pair u2r = a2r * w2r - a2i * w2i, u2i = a2r * w2i + a2i * w2r;
                // a3 · w2 · (−i)
                const Pair u3r = a3r * w2i + a3i * w2r, u3i = a3i * w2i - a3r * w2r;
                store(re + i0, a0r + u2r);
                store(im + i0, a0i + u2i);
                store(re + i2, a0r - u2r);
                store(im + i2, a0i - u2i);
                store(re + i1, a1r + u3r);
                store(im + i1, a1i + u3i);
                store(re + i3, a1r - u3r);
                store(im + i3, a1i - u3i);
            }
        }
    }
    // One stage left over when the count of stages after the first two is odd.
    if (h < n) {
        const double* c = m_stageCos.data() + (h - 4);
        const double* s = m_stageSin.data() + (h - 4);
        for (int g = 0; g < n; g += 2 * h) {
            for (int j = 0; j < h; j += 2) {
                const int i0 = g + j, i1 = i0 + h;
                const Pair wr = load(c + j), wi = load(s + j);
                const Pair xr = load(re + i1), xi = load(im + i1);
                const Pair vr = xr * wr - xi * wi, vi = xr * wi + xi * wr;
                const Pair ur = load(re + i0), ui = load(im + i0);
                store(re + i0, ur + vr);
                store(im + i0, ui + vi);
                store(re + i1, ur - vr);
                store(im + i1, ui - vi);
            }
        }
    }
}

void RealFft::forward(const double* in, double* re, double* im)
{
    if (m_backend)
        return m_backend->forward(in, re, im);
    const int half = m_half;
    // Even samples as real parts, odd ones as imaginary parts.
    transform([in](int i) { return std::pair{in[2 * i], in[2 * i + 1]}; });
    const double* zr = m_re.data();
    const double* zi = m_im.data();

    re[0] = zr[0] + zi[0];
    im[0] = 0.0;
    re[half] = zr[0] - zi[0];
    im[half] = 0.0;
    // Bins k and k + 1 at once; their partners half − k and half − k − 1 come reversed.
    const auto split = [&](int k, Pair ar, Pair ai, Pair cr, Pair ci) {
        const Pair er = 0.5 * (ar + cr), ei = 0.5 * (ai - ci);   // spectrum of the even samples
        const Pair orr = 0.5 * (ai + ci), oi = 0.5 * (cr - ar);  // spectrum of the odd samples
        const Pair wr = load(m_splitCos.data() + k), wi = load(m_splitSin.data() + k);
        store(re + k, er + wr * orr - wi * oi);
        store(im + k, ei + wr * oi + wi * orr);
    };
    int k = 1;
    for (; k + 1 < half; k += 2)
        split(k, load(zr + k), load(zi + k), swapped(load(zr + half - k - 1)), swapped(load(zi + half - k - 1)));
    for (; k < half; ++k) {
        const double ar = zr[k], ai = zi[k];
        const double cr = zr[half - k], ci = zi[half - k];
        const double er = 0.5 * (ar + cr), ei = 0.5 * (ai - ci);
        const double orr = 0.5 * (ai + ci), oi = 0.5 * (cr - ar);
        const double wr = m_splitCos[k], wi = m_splitSin[k];
        re[k] = er + wr * orr - wi * oi;
        im[k] = ei + wr * oi + wi * orr;
    }
}

void RealFft::inverse(const double* re, const double* im, double* out)
{
    if (m_backend)
        return m_backend->inverse(re, im, out);
    const int half = m_half;
    double* zr = m_zRe.data();
    double* zi = m_zIm.data();
    // The half-size spectrum whose inverse holds the even samples in its real parts and the odd
    // ones in its imaginary parts.
    zr[0] = 0.5 * (re[0] + re[half]);
    zi[0] = 0.5 * (re[0] - re[half]);
    const auto join = [&](int k, Pair xr, Pair xi, Pair yr, Pair yi) {
        // y is the conjugate of bin half − k.
        const Pair er = 0.5 * (xr + yr), ei = 0.5 * (xi + yi);
        const Pair dr = 0.5 * (xr - yr), di = 0.5 * (xi - yi);
        const Pair wr = load(m_splitCos.data() + k), wi = load(m_splitSin.data() + k);
        const Pair orr = wr * dr + wi * di;
        const Pair oi = wr * di - wi * dr;
        store(zr + k, er - oi);
        store(zi + k, ei + orr);
    };
    int k = 1;
    for (; k + 1 < half; k += 2)
        join(k, load(re + k), load(im + k), swapped(load(re + half - k - 1)), -swapped(load(im + half - k - 1)));
    for (; k < half; ++k) {
        const double xr = re[k], xi = im[k];
        const double yr = re[half - k], yi = -im[half - k];
        const double er = 0.5 * (xr + yr), ei = 0.5 * (xi + yi);
        const double dr = 0.5 * (xr - yr), di = 0.5 * (xi - yi);
        const double wr = m_splitCos[k], wi = m_splitSin[k];
        zr[k] = er - (wr * di - wi * dr);
        zi[k] = ei + (wr * dr + wi * di);
    }
    // The forward transform of the spectrum with real and imaginary parts exchanged is the
    // inverse transform with its parts exchanged.
    transform([zr, zi](int i) { return std::pair{zi[i], zr[i]}; });
    const double scale = 1.0 / half;
    const double* tr = m_re.data();
    const double* ti = m_im.data();
    for (int n = 0; n < half; ++n) {
        out[2 * n] = ti[n] * scale;
        out[2 * n + 1] = tr[n] * scale;
    }
}

} // namespace pitchwell
