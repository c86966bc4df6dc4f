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
    if (channels_ > 1 && !converter_.converts()) {
        chooser_.push(frames, out);
        return;
    }
    std::span<const float> mono = frames;
    if (channels_ > 1) {
        mono_.clear();
        chooser_.push(frames, mono_);
        mono = mono_;
    }
    if (converter_.converts()) {
        converter_.push(mono, out);
    } else {
        out.insert(out.end(), mono.begin(), mono.end());
    }
}

}  // namespace tu
