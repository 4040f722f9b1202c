#pragma once

// Level tools of the offline renders: the export polish, the take lift, the channel-linked
// look-ahead limiter and the triangular dither used wherever limited reals become 16-bit samples.

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

// Triangular (TPDF) dither over −1..1 LSB from a generator seeded with 24301. Each job makes its own,
// so every job starts the same sequence and its output depends on its inputs alone (a thread-local
// generator would carry the sequence from one pooled job into the next).
class TpdfDither
{
public:
    double next()
    {
        const double u1 = uniform();
        const double u2 = uniform();
        return u1 - u2;
    }

private:
    // Own mapping to 0..1: the standard distributions differ between libraries.
    double uniform() { return static_cast<double>(m_rng()) / 4294967296.0; }

    std::mt19937 m_rng{24301};
};

// The first count values of a fresh TpdfDither, drawn on a thread of their own from construction on:
// the sequence is serial, so it is made while the caller works on the signal. One dropped unused
// stops drawing.
class DitherAhead
{
public:
    explicit DitherAhead(std::size_t count);
    // Waits for the values.
    std::span<const double> values();

private:
    std::size_t m_count;
    std::unique_ptr<double[]> m_values;
    std::jthread m_maker;
};

// out[i] = the 16-bit sample of x[i] × scale + dither[i], on every core; the same numbers as one pass.
void ditherTo16(std::span<const double> x, double scale, std::span<const double> dither, std::span<std::int16_t> out);

// Limits interleaved reals in place so no frame's peak exceeds ceiling: a 1.5 ms linear look-ahead
// ramp down ahead of every peak, an immediate drop, a 50 ms release, one gain for all channels of a frame.
void limitLinkedInPlace(std::span<double> samples, int channels, int sampleRate, double ceiling);

// Export polish: the file lifted towards RMS 0.17 (gain 1..4), limited and held under a 0.891 true
// peak, re-dithered at the 32,767 scale. False, with the file untouched, when it is missing, not a
// usable 16-bit WAV, holds no whole frame or is digital silence. A write error throws.
bool masterWavInPlace(const std::string& path);
// The take lift: the same with RMS 0.11 and gain 1..6.5.
bool liftTakeLevelInPlace(const std::string& path);
