#pragma once
// FFTW (double, single thread) behind the native library's FFT seam: the oracle of the transform
// tests and the reference of the take benchmark. Plans are made with FFTW_ESTIMATE once per size
// and kept; prepareFftwPlans() makes them ahead, so that a timed run never plans.

#include "real_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace fftw_oracle {

struct Plans {
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
};

inline std::mutex& planMutex()
{
    static std::mutex m;
    return m;
}

// Plans for out-of-place transforms of `size` on fftw_malloc'd arrays, which every backend uses.
inline Plans plansFor(int size)
{
    static std::map<int, Plans> cache;
    std::lock_guard lock(planMutex());
    Plans& p = cache[size];
    if (!p.forward) {
        double* real = fftw_alloc_real(static_cast<std::size_t>(size));
        fftw_complex* spectrum = fftw_alloc_complex(static_cast<std::size_t>(size / 2 + 1));
        p.forward = fftw_plan_dft_r2c_1d(size, real, spectrum, FFTW_ESTIMATE);
        p.inverse = fftw_plan_dft_c2r_1d(size, spectrum, real, FFTW_ESTIMATE);
        fftw_free(real);
        fftw_free(spectrum);
    }
    return p;
}

class FftwRealFft final : public pitchwell::RealFftBackend {
public:
    explicit FftwRealFft(int size)
        : m_size(size)
        , m_bins(size / 2 + 1)
        , m_plans(plansFor(size))
        , m_real(fftw_alloc_real(static_cast<std::size_t>(size)))
        , m_spectrum(fftw_alloc_complex(static_cast<std::size_t>(m_bins)))
    {
    }
    ~FftwRealFft() override
    {
        fftw_free(m_real);
        fftw_free(m_spectrum);
    }

    void forward(const double* in, double* re, double* im) override
    {
        std::copy_n(in, m_size, m_real);
        fftw_execute_dft_r2c(m_plans.forward, m_real, m_spectrum);
        for (int k = 0; k < m_bins; ++k) {
            re[k] = m_spectrum[k][0];
            im[k] = m_spectrum[k][1];
        }
    }

    void inverse(const double* re, const double* im, double* out) override
    {
        for (int k = 0; k < m_bins; ++k) {
            m_spectrum[k][0] = re[k];
            m_spectrum[k][1] = im[k];
        }
        fftw_execute_dft_c2r(m_plans.inverse, m_spectrum, m_real);
        const double scale = 1.0 / m_size;
        for (int i = 0; i < m_size; ++i)
            out[i] = m_real[i] * scale;
    }

    static std::unique_ptr<pitchwell::RealFftBackend> make(int size) { return std::make_unique<FftwRealFft>(size); }

private:
    int m_size;
    int m_bins;
    Plans m_plans;
    double* m_real;
    fftw_complex* m_spectrum;
};

// Plans for every power of two from 4 to `largest`.
inline void prepareFftwPlans(int largest)
{
    for (int size = 4; size <= largest; size <<= 1)
        plansFor(size);
}

// Installs FFTW behind the seam for its lifetime.
class ScopedFftw {
public:
    ScopedFftw() { pitchwell::setRealFftBackendFactory(&FftwRealFft::make); }
    ~ScopedFftw() { pitchwell::setRealFftBackendFactory(nullptr); }
    ScopedFftw(const ScopedFftw&) = delete;
    ScopedFftw& operator=(const ScopedFftw&) = delete;
};

} // namespace fftw_oracle
