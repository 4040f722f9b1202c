#pragma once
// Forward and inverse FFT of real signals of a power-of-two size, in double precision, through a
// complex FFT of half the size. prepare() builds the tables; forward() and inverse() never allocate.

#include <memory>
#include <vector>

namespace pitchwell {

// The seam behind which another library can compute the same transforms: the benchmark installs
// one to time the take analysis with a reference FFT doing the same work. The product never does.
class RealFftBackend {
public:
    virtual ~RealFftBackend() = default;
    // As RealFft::forward and RealFft::inverse for the size the backend was made for.
    virtual void forward(const double* in, double* re, double* im) = 0;
    virtual void inverse(const double* re, const double* im, double* out) = 0;
};

// Makes a backend for one size. Null (the default) means our own transform.
using RealFftBackendFactory = std::unique_ptr<RealFftBackend> (*)(int size);
// Benchmarks only, never while transforms run: RealFft objects prepared afterwards use `factory`.
void setRealFftBackendFactory(RealFftBackendFactory factory);

class RealFft {
public:
    // `size` is a power of two of at least 4. Allocates only when the size changes.
    void prepare(int size);

    int size() const { return m_size; }
    // Bins of a spectrum: 0 to size / 2.
    int bins() const { return m_size / 2 + 1; }

    // X[k] = Σ in[n]·e^(−2πi·k·n/size) for k = 0 … size / 2; `in` holds size() values, `re` and
    // `im` receive bins() values each.
    void forward(const double* in, double* re, double* im);

    // The real signal of a spectrum given by its bins 0 … size / 2 (the rest taken as their
    // conjugates), scaled by 1/size, so that inverse(forward(x)) is x. `out` receives size() values.
    void inverse(const double* re, const double* im, double* out);

private:
    // Complex FFT of m_half points into m_re/m_im (natural order). `get(i)` gives point i as
    // {real, imaginary}; the first pass reads the points in bit-reversed order through it.
    template <typename Get>
    void transform(Get get);
    // The stages after the first two, in place over m_re/m_im.
    void laterStages();

    std::unique_ptr<RealFftBackend> m_backend; // set only when a factory is installed
    int m_size = 0;
    int m_half = 0;
    std::vector<int> m_reverse;      // bit reversal of 0 … m_half − 1
    std::vector<double> m_stageCos;  // twiddles e^(−2πi·j/(2h)) of the stages with h ≥ 4, stage
    std::vector<double> m_stageSin;  //   after stage (stage h starts at h − 4)
    std::vector<double> m_splitCos;  // e^(−2πi·k/size) for k < m_half, to split the half-size
    std::vector<double> m_splitSin;  //   transform into the real one
    std::vector<double> m_re;        // transform output
    std::vector<double> m_im;
    std::vector<double> m_zRe;       // inverse: the half-size spectrum before its transform
    std::vector<double> m_zIm;
};

} // namespace pitchwell
