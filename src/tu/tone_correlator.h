#pragma once
#include <complex>
#include <vector>

namespace tu {

// The filter matched to one bit of a tone: the input's correlation with the tone over the last
// `length` samples, slid along sample by sample. The window's sum is kept by adding the newest
// product and taking away the oldest, so each sample costs the same whatever the bit length.
class ToneCorrelator {
  public:
    ToneCorrelator(double hz, int rate, int length);

    // Moves the tone (for frequency tracking); the window's contents keep their phase.
    void setFrequency(double hz);
    double frequency() const { return hz_; }

    // Takes the next input sample; gives the correlation's magnitude, on the scale of the
    // tone's amplitude (a steady tone of amplitude A filling the window gives about A).
    float push(float sample) {
        const std::complex<float> product = sample * rotor_;
        rotor_ *= step_;
        if (++sinceNormalised_ == 1024) normaliseRotor();
        sum_ += std::complex<double>(product) - std::complex<double>(window_[next_]);
        window_[next_] = product;
        if (++next_ == window_.size()) next_ = 0;
        return static_cast<float>(std::abs(sum_) * scale_);
    }

  private:
    void normaliseRotor();

    double hz_;
    int rate_;
    std::complex<float> rotor_{1, 0}, step_;
    int sinceNormalised_ = 0;
    std::vector<std::complex<float>> window_;
    std::size_t next_ = 0;
    std::complex<double> sum_{0, 0};
    double scale_;
};

}  // namespace tu
