#pragma once
#include <cstddef>
#include <span>

// FFTW's plan, kept out of this header.
struct fftwf_plan_s;

namespace tu {

// The power spectrum of a frame of real samples: FFTW's real transform, planned without SIMD
// codelets so that every machine rounds the same way and headless runs stay deterministic.
class PowerTransform {
  public:
    explicit PowerTransform(std::size_t size);
    ~PowerTransform();
    PowerTransform(const PowerTransform&) = delete;
    PowerTransform& operator=(const PowerTransform&) = delete;

    std::size_t size() const { return size_; }
    // The frame to transform: size() samples, written in place before each transform.
    std::span<float> input() { return {input_, size_}; }
    // Transforms the input; power[i], i < size()/2, becomes the power in bin i.
    void transform(std::span<float> power);

  private:
    std::size_t size_;
    float* input_;
    float* output_;  // size()/2 + 1 complex values
    fftwf_plan_s* plan_;
};

}  // namespace tu
