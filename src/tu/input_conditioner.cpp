/*
 * Routes each push through the channel chooser, the rate converter or both, so that only input
 * needing both stages passes through the scratch buffer.
 */
#include "tu/input_conditioner.h"

#include <algorithm>

namespace tu {

InputConditioner::InputConditioner(InputChannel channel, int channels, int fromRate, int toRate,
                                   bool dropDelay)
    : channels_(std::max(1, channels)),
      fromRate_(fromRate),
      chooser_(channel, channels_, fromRate),
      converter_(fromRate, toRate, dropDelay) {}

void InputConditioner::push(std::span<const float> frames, std::vector<float>& out) {
    // (the converter passes samples at the modem's rate as they are)
    if (channels_ == 1) {
        converter_.push(frames, out);
        return;
    }
    if (!converter_.converts()) {
        chooser_.push(frames, out);
        return;
    }
    // Emptied first because the chooser appends: samples left from the last push would be
    // converted again.
    mono_.clear();
    chooser_.push(frames, mono_);
    converter_.push(mono_, out);
}

}  // namespace tu
