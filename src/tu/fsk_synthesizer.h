#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "tu/line_keying.h"

namespace tu {

struct SynthesizerSettings {
    double markHz = 2125;
    double spaceHz = 2295;
    int rate = 8000;
    // Each change of tone glides over this time along a raised cosine, and keying the
    // transmitter on or off ramps the amplitude over rampSeconds: both keep the signal narrow.
    double transitionSeconds = 0.010;
    double rampSeconds = 0.005;
    double amplitude = 0.5;  // of the full scale
};

// Phase-continuous FSK from the transmitter's state changes.
class FskSynthesizer {
  public:
    explicit FskSynthesizer(const SynthesizerSettings& settings);

    // Renders the samples from `firstSample` on (consecutive calls continue where the last
    // ended), applying each change at its exact time; a change before the first sample is
    // applied at once.
    void render(std::int64_t firstSample, std::span<const KeyingChange> changes,
                std::span<float> out);
    void setTransitionSeconds(double seconds) { settings_.transitionSeconds = seconds; }

  private:
    // A quantity that glides along a raised cosine from one value to the next.
    struct Glide {
        double from = 0, to = 0, start = 0;
        double at(double t, double length) const;
    };

    SynthesizerSettings settings_;
    Glide tone_{1, 1, 0};  // +1 mark, -1 space
    Glide level_{0, 0, 0};
    double phase_ = 0;  // in cycles
};

}  // namespace tu
