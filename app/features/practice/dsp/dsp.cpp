/*
 * Takes one layer of 16-bit samples to doubles, runs it through the stages that are switched on
 * and brings it back to 16 bits. applyTrackEffects lengthens the buffer by the tail before the
 * first stage, so each stage can work in place over one span and ring out into the added silence.
 * Cleanup and tone become sections of a single Cascade; compress, modulate, delay and Freeverb
 * then rewrite the buffer in turn. Filter states, delay lines and envelopes are built anew in each
 * call, so nothing carries over from one layer to the next.
 */
#include "features/practice/dsp/dsp.h"

#include "core/audio/audio_units.h"
#include "core/audio/large_buffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>

namespace {

constexpr double kRate = kEngineRate;
constexpr double kPi = std::numbers::pi;

double dbToLin(double db) { return std::pow(10.0, db / 20.0); }

// A sample count from a real length, for tails and delay lines: never negative, and bounded far below
// the integer range so a wild setting ends in an allocation error rather than an undefined cast.
std::size_t countOf(double samples)
{
    // Written as a negated test so that NaN, which fails the comparison, also gives 0.
    if (!(samples > 0))
        return 0;
    return static_cast<std::size_t>(std::round(std::min(samples, 1e15)));
}

// One second-order section, transposed direct form II, RBJ cookbook coefficients normalised by a0.
class Biquad
{
public:
    Biquad() = default;

    static Biquad lowPass(double f, double q)
    {
        const Angle w(f, q);
        // Coefficients go in the order b0, b1, b2, a0, a1, a2, still undivided; the constructor
        // divides by a0.
        return {(1 - w.c) / 2, 1 - w.c, (1 - w.c) / 2, 1 + w.alpha, -2 * w.c, 1 - w.alpha};
    }
    static Biquad highPass(double f, double q)
    {
        const Angle w(f, q);
        return {(1 + w.c) / 2, -(1 + w.c), (1 + w.c) / 2, 1 + w.alpha, -2 * w.c, 1 - w.alpha};
    }
    static Biquad peaking(double f, double q, double gainDb)
    {
        // Divided by 40, not 20, because a acts twice, in the numerator and in the denominator:
        // 3.5 dB gives a = 1.223, and a * a = 1.496 is 3.5 dB at the centre.
        const double a = std::pow(10.0, gainDb / 40.0);
        const Angle w(f, q);
        return {1 + w.alpha * a, -2 * w.c, 1 - w.alpha * a, 1 + w.alpha / a, -2 * w.c, 1 - w.alpha / a};
    }
    static Biquad highShelf(double f, double gainDb)
    {
        const double a = std::pow(10.0, gainDb / 40.0);
        const Angle w(f, 0);
        const double k = 2 * std::sqrt(a) * w.shelfAlpha();
        return {a * ((a + 1) + (a - 1) * w.c + k), -2 * a * ((a - 1) + (a + 1) * w.c), a * ((a + 1) + (a - 1) * w.c - k),
                (a + 1) - (a - 1) * w.c + k,       2 * ((a - 1) - (a + 1) * w.c),      (a + 1) - (a - 1) * w.c - k};
    }
    // The warm tone's shelf: 200 Hz, +3 dB.
    static Biquad lowShelf()
    {
        const double a = std::pow(10.0, 0.075);
        const Angle w(200.0, 0);
        const double k = 2 * std::sqrt(a) * w.shelfAlpha();
        return {a * ((a + 1) - (a - 1) * w.c + k), 2 * a * ((a - 1) - (a + 1) * w.c), a * ((a + 1) - (a - 1) * w.c - k),
                (a + 1) + (a - 1) * w.c + k,       -2 * ((a - 1) + (a + 1) * w.c),    (a + 1) + (a - 1) * w.c - k};
    }

    struct State {
        double z1 = 0.0;
        double z2 = 0.0;
    };
    double step(double in, State& s) const
    {
        // The output needs z1 from the previous sample, and the new z1 needs the old z2, so the
        // three assignments must stay in this order.
        const double y = m_b0 * in + s.z1;
        s.z1 = m_b1 * in - m_a1 * y + s.z2;
        s.z2 = m_b2 * in - m_a2 * y;
        return y;
    }

private:
    // cos w and the cookbook's alpha for a Q (peaks and passes) or for shelf slope 1 (shelves).
    struct Angle {
        double c;
        double s;
        double alpha;
        Angle(double f, double q)
        {
            const double w = 2 * kPi * f / kRate;
            c = std::cos(w);
            s = std::sin(w);
            alpha = q > 0 ? s / (2 * q) : 0.0;
        }
        double shelfAlpha() const { return s / 2 * std::numbers::sqrt2; }
    };

    Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
        : m_b0(b0 / a0), m_b1(b1 / a0), m_b2(b2 / a0), m_a1(a1 / a0), m_a2(a2 / a0)
    {
    }

    // A default section passes its input through.
    double m_b0 = 1.0, m_b1 = 0.0, m_b2 = 0.0, m_a1 = 0.0, m_a2 = 0.0;
};

// Up to four sections run one after another over the buffer, each from fresh state (the chain never
// needs more: cleanup plus the three of "radio"). Running them sample by sample in one loop gives exactly
// the numbers of one pass per section, but lets the processor overlap the sections' dependency chains.
class Cascade
{
public:
    void add(const Biquad& section)
    {
        if (m_count == m_sections.size())
            throw std::logic_error("filter cascade full");
        m_sections[m_count++] = section;
    }

    void processInPlace(std::span<double> buffer) const
    {
        // The count becomes a template argument so that the inner loop has a fixed length. The
        // default case stands for exactly 4, since add throws before a fifth section.
        switch (m_count) {
        case 0:
            return;
        case 1:
            return run<1>(buffer);
        case 2:
            return run<2>(buffer);
        case 3:
            return run<3>(buffer);
        default:
            return run<4>(buffer);
        }
    }

private:
    template<std::size_t N>
    void run(std::span<double> buffer) const
    {
        std::array<Biquad::State, N> states{};
        for (double& x : buffer) {
            double v = x;
            for (std::size_t k = 0; k < N; ++k)
                v = m_sections[k].step(v, states[k]);
            x = v;
        }
    }

    std::array<Biquad, 4> m_sections{};
    std::size_t m_count = 0;
};

// Compressor steered by one amount. From 0 to 1 the threshold falls from -6 to -24 dB, the ratio
// rises from 2 to 8 and the make-up gain from 3 to 9 dB; 0.5 gives -15 dB, 5 and 6 dB.
void compress(std::span<double> buffer, double amount)
{
    const double threshold = std::pow(10.0, (-6.0 - 18.0 * amount) / 20.0);
    const double ratio = 2.0 + 6.0 * amount;
    const double makeUp = dbToLin(6.0 * amount + 3.0);
    const double attack = std::exp(-1.0 / (0.005 * kRate));
    const double release = std::exp(-1.0 / (0.15 * kRate));
    // Scaling by (env / threshold) to this power brings the level to threshold * (env /
    // threshold)^(1 / ratio). With ratio 2, an envelope at 4 times the threshold gives a gain of
    // 0.5, so 2 times the threshold before make-up.
    const double exponent = 1.0 / ratio - 1.0;
    double env = 0.0;
    for (double& x : buffer) {
        const double level = std::abs(x);
        env = level > env ? env * attack + level * (1.0 - attack) : env * release;
        const double gain = env > threshold ? std::pow(env / threshold, exponent) : 1.0;
        x = x * gain * makeUp;
    }
}

// Reads a delay line at a point swept by a sine and mixes it with the input: at amount 1 the
// chorus moves between 22 and 28 ms, the flanger between 3 and 5.5 ms.
void modulate(std::span<double> buffer, double baseMs, double depthMs, double feedback, double mix, double rateHz)
{
    const double base = baseMs / 1000.0 * kRate;
    const double depth = depthMs / 1000.0 * kRate;
    // Four spare slots keep the longest delay and its interpolation neighbour inside the ring: 22
    // + 6 ms is 1,234.8 samples, so 1,239 slots.
    const std::size_t ringSize = std::max<std::size_t>(1, countOf(std::ceil(base + depth + 4)));
    std::vector<double> ring(ringSize, 0.0);
    const double size = static_cast<double>(ringSize);
    // Below 1, so what goes round the ring shrinks on each pass.
    feedback = std::clamp(feedback, 0.0, 0.85);
    const double phaseStep = 2 * kPi * rateHz / kRate;
    double phase = 0.0;
    std::size_t write = 0;
    for (double& x : buffer) {
        const double delay = base + depth * (0.5 + 0.5 * std::sin(phase));
        double pos = static_cast<double>(write) - delay;
        while (pos < 0)
            pos += size;
        const double floorPos = std::floor(pos);
        const double frac = pos - floorPos;
        // Adding size to a tiny negative pos can round to size itself, hence the extra modulo.
        const auto i0 = static_cast<std::size_t>(floorPos) % ringSize;
        const std::size_t i1 = (i0 + 1) % ringSize;
        const double w = ring[i0] + (ring[i1] - ring[i0]) * frac;
        ring[write] = w * feedback + x;
        x = x * (1.0 - mix) + w * mix;
        write = (write + 1) % ringSize;
        phase += phaseStep;
        if (phase > 2 * kPi)
            phase -= 2 * kPi;
    }
}

void delay(std::span<double> buffer, double delayMs, double feedback, double mix)
{
    // The ring length is itself the delay: 250 ms gives 11,025 slots, and a slot is read again
    // just when it is that old. At least one slot must exist, or ring[i] would be out of range.
    std::vector<double> ring(std::max<std::size_t>(1, countOf(delayMs / 1000.0 * kRate)), 0.0);
    feedback = std::clamp(feedback, 0.0, 0.85);
    std::size_t i = 0;
    for (double& x : buffer) {
        const double d = ring[i];
        ring[i] = d * feedback + x;
        x = x * (1.0 - mix) + d * mix;
        if (++i == ring.size())
            i = 0;
    }
}

// Mono Schroeder–Moorer reverb with the classic comb and allpass tuning.
class Freeverb
{
public:
    // For a size from 0 to 1 the comb feedback runs from 0.72 to 0.98, the damping from 0.2 to
    // 0.55 and the pre-delay from 10 to 25 ms. The feedback has to stay below 1 for the room to
    // die away.
    Freeverb(double size, double wet)
        : m_roomSize(0.26 * size + 0.72), m_damp(0.35 * size + 0.2), m_wet(wet),
          m_preDelay(countOf((0.015 * size + 0.01) * kRate))
    {
        constexpr std::array<std::size_t, 8> combLengths{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        constexpr std::array<std::size_t, 4> allpassLengths{556, 441, 341, 225};
        for (std::size_t i = 0; i < combLengths.size(); ++i)
            m_combs[i].buffer.assign(combLengths[i], 0.0);
        for (std::size_t i = 0; i < allpassLengths.size(); ++i)
            m_allpass[i].buffer.assign(allpassLengths[i], 0.0);
    }

    void processInPlace(std::span<double> buffer)
    {
        // The room is fed from a filtered copy: the loops overwrite buffer while later samples
        // still need the earlier input, and the dry part must not go through the send filter.
        std::vector<double> send;
        reserveLarge(send, buffer.size());
        send.assign(buffer.begin(), buffer.end());
        Cascade sendFilter;
        sendFilter.add(Biquad::highPass(140.0, 0.707));
        sendFilter.add(Biquad::lowPass(7200.0, 0.707));
        sendFilter.processInPlace(send);
        const double dry = 1.0 - 0.35 * m_wet;
        const double wet = m_wet * 3.0;
        // The send enters after the pre-delay: the samples before it get silence, so the loop over
        // the rest has no pre-delay test per sample.
        const std::size_t silentUntil = std::min(m_preDelay, buffer.size());
        for (std::size_t i = 0; i < silentUntil; ++i)
            buffer[i] = buffer[i] * dry + roomStep(0.0) * wet;
        // Eight combs with a feedback of 0.85 (size 0.5) build a steady input up by 8 / 0.15,
        // about 53 times; the factor 0.015 brings that to about 0.8. If the buffer is shorter than
        // the pre-delay, this loop does not run, so the index cannot go below 0.
        for (std::size_t i = silentUntil; i < buffer.size(); ++i)
            buffer[i] = buffer[i] * dry + roomStep(send[i - m_preDelay] * 0.015) * wet;
    }

private:
    // One sample of the room: the combs in parallel, then the allpasses in series.
    double roomStep(double in)
    {
        double sum = 0.0;
        for (Comb& c : m_combs) {
            const double o = c.buffer[c.index];
            c.state = o * (1.0 - m_damp) + c.state * m_damp;
            c.buffer[c.index] = in + c.state * m_roomSize;
            if (++c.index == c.buffer.size())
                c.index = 0;
            sum += o;
        }
        for (Allpass& a : m_allpass) {
            const double o = a.buffer[a.index];
            // Stores the input plus half the old value, then passes on the old value minus the
            // input; the store must come first, because sum is replaced below.
            a.buffer[a.index] = sum + o * 0.5;
            if (++a.index == a.buffer.size())
                a.index = 0;
            sum = o - sum;
        }
        return sum;
    }

    struct Comb {
        std::vector<double> buffer;
        std::size_t index = 0;
        double state = 0.0;
    };
    struct Allpass {
        std::vector<double> buffer;
        std::size_t index = 0;
    };

    std::array<Comb, 8> m_combs;
    std::array<Allpass, 4> m_allpass;
    double m_roomSize;
    double m_damp;
    double m_wet;
    std::size_t m_preDelay;
};

// Four echo periods or the reverb's size plus 1.2 seconds, whichever is longer, not their sum. A
// 250 ms echo asks for 44,100 samples and a reverb of size 0.5 for 74,970, so 74,970 are added.
std::size_t tailLength(const EffectSettings& fx)
{
    std::size_t tail = 0;
    if (fx.delayMs > 0)
        tail = countOf(fx.delayMs / 1000.0 * kRate * 4.0);
    if (fx.reverb > 0)
        tail = std::max(tail, countOf((fx.reverbSize + 1.2) * kRate));
    return tail;
}

// The tone colours as filter sections; any other text adds none.
void addTone(Cascade& filters, const std::string& tone)
{
    if (tone == "warm") {
        filters.add(Biquad::lowShelf());
        filters.add(Biquad::highShelf(6000.0, -2.5));
    } else if (tone == "bright") {
        filters.add(Biquad::peaking(4000.0, 1.0, 3.5));
        filters.add(Biquad::highShelf(8000.0, 2.5));
    } else if (tone == "radio") {
        filters.add(Biquad::highPass(400.0, 0.9));
        filters.add(Biquad::lowPass(3200.0, 0.9));
        filters.add(Biquad::peaking(1500.0, 1.2, 4.0));
    }
}

// Leaves magnitudes up to 0.88 alone and bends the rest towards 1, with slope 1 at the knee so
// there is no corner: 1.0 becomes about 0.956. NaN comes back unchanged.
double softClip(double x)
{
    const double m = std::abs(x);
    if (!(m > 0.88))
        return x;
    const double shaped = 0.88 + 0.12 * (1.0 - std::exp(-(m - 0.88) / 0.12));
    return x < 0 ? -shaped : shaped;
}

} // namespace

std::vector<std::int16_t> applyTrackEffects(std::vector<std::int16_t> samples, const EffectSettings& fx)
{
    if (!fx.isActive() || samples.empty())
        return samples;

    const std::size_t inputLength = samples.size();
    std::vector<double> buffer = largeBuffer<double>(inputLength + tailLength(fx));
    for (std::size_t i = 0; i < inputLength; ++i)
        buffer[i] = samples[i] / 32768.0;

    Cascade filters;
    if (fx.cleanup)
        filters.add(Biquad::highPass(80.0, 0.707));
    addTone(filters, fx.tone);
    filters.processInPlace(buffer);
    if (fx.compress > 0)
        compress(buffer, fx.compress);
    const double m = fx.modAmount;
    if (fx.modType == "chorus")
        modulate(buffer, 22.0, 6.0 * m, 0.0, 0.5 * m, 0.6);
    else if (fx.modType == "flanger")
        modulate(buffer, 3.0, 2.5 * m, 0.5 * m, 0.6 * m, 0.25);
    if (fx.delayMs > 0)
        delay(buffer, fx.delayMs, fx.delayFeedback, fx.delayMix);
    if (fx.reverb > 0)
        Freeverb(fx.reverbSize, fx.reverb).processInPlace(buffer);

    // Walks back from the end while samples are below 0.0003, stopping at inputLength, so the
    // result is never shorter than the input, even if that ends in silence.
    std::size_t length = buffer.size();
    while (length > inputLength && std::abs(buffer[length - 1]) < 0.0003)
        --length;

    // The input list is reused for the result when it is long enough; otherwise it grows once.
    reserveLarge(samples, length);
    samples.resize(length);
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = toSample16(softClip(buffer[i]) * 32767.0);
    return samples;
}
