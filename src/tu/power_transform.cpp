/*
 * Computes power spectra with a plan and two buffers that each object makes once and reuses. The
 * caller fills the input, then transform runs the plan and squares the magnitudes, unscaled.
 * Making and destroying plans takes a lock shared by the objects; running them does not.
 */
#include "tu/power_transform.h"

#include <mutex>
#include <new>

#include <fftw3.h>

namespace tu {

namespace {
// FFTW's planner is not reentrant; transforms with a plan are.
std::mutex planning;
}  // namespace

PowerTransform::PowerTransform(std::size_t size)
    : size_(size), input_(fftwf_alloc_real(size)), output_(fftwf_alloc_real(2 * (size / 2 + 1))) {
    {
        const std::lock_guard lock(planning);
        plan_ = input_ && output_ ? fftwf_plan_dft_r2c_1d(static_cast<int>(size), input_,
                                                          reinterpret_cast<fftwf_complex*>(output_),
                                                          FFTW_ESTIMATE | FFTW_NO_SIMD)
                                  : nullptr;
    }
    // The destructor does not run when a constructor throws, so the buffers are freed here.
    if (plan_ == nullptr) {
        fftwf_free(output_);
        fftwf_free(input_);
        throw std::bad_alloc();
    }
}

PowerTransform::~PowerTransform() {
    {
        const std::lock_guard lock(planning);
        fftwf_destroy_plan(plan_);
    }
    fftwf_free(output_);
    fftwf_free(input_);
}

void PowerTransform::transform(std::span<float> power) {
    fftwf_execute(plan_);
    // Bins run from 0 to size/2 inclusive; further entries of `power` are left as they were.
    for (std::size_t i = 0; i < power.size() && i <= size_ / 2; ++i) {
        const float re = output_[2 * i], im = output_[2 * i + 1];
        power[i] = re * re + im * im;
    }
}

}  // namespace tu
