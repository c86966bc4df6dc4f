#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "tu/channel_chooser.h"
#include "tu/rate_converter.h"

namespace tu {

// A recording's or a capture device's frames as the modem hears them: made mono (the channel
// that ChannelChooser hears) and brought to the modem's rate (RateConverter), in that order.
// Files and devices take this one path.
class InputConditioner {
  public:
    // `channels` interleaved at `fromRate`; with `dropDelay`, the rate converter's delay is
    // taken off the front (a recording), else kept (a live device).
    InputConditioner(InputChannel channel, int channels, int fromRate, int toRate, bool dropDelay);

    int channels() const { return channels_; }
    int fromRate() const { return fromRate_; }
    bool converts() const { return converter_.converts(); }
    // Mono at the modem's rate: the frames are the output as they are.
    bool passesAsItIs() const { return channels_ == 1 && !converter_.converts(); }
    // The output samples that `frames` give in all.
    std::int64_t outputLength(std::int64_t frames) const { return converter_.outputLength(frames); }
    // The chooser, for a recording's opening looked at before it is read.
    ChannelChooser& chooser() { return chooser_; }
    const ChannelChooser& chooser() const { return chooser_; }

    // Appends the output for the interleaved frames that follow what came before.
    void push(std::span<const float> frames, std::vector<float>& out);

  private:
    int channels_;
    int fromRate_;
    ChannelChooser chooser_;
    RateConverter converter_;
    std::vector<float> mono_;
};

}  // namespace tu
