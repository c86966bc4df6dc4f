#pragma once
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tu/power_transform.h"

namespace tu {

// Which channel of a stereo recording or device the terminal unit hears.
enum class InputChannel { automatic, left, right, mix };
// "auto", "left", "right", "mix"; nothing for another name.
std::optional<InputChannel> inputChannelNamed(std::string_view name);

// The input made mono: the channel forced, or, left to choose, the channel that carries tones
// standing clearly above its own noise (a signal), or both mixed where both or neither do.
// Until a choice is made (from the first second in which either channel holds a signal),
// both are mixed. Mono input passes as it is.
class ChannelChooser {
  public:
    ChannelChooser(InputChannel choice, int channels, int rate);
    ~ChannelChooser();
    ChannelChooser(const ChannelChooser&) = delete;
    ChannelChooser& operator=(const ChannelChooser&) = delete;

    // Looks at interleaved frames for the choice, and appends them made mono.
    void push(std::span<const float> frames, std::vector<float>& mono);
    // Looks only (a recording's opening, read ahead so that the choice holds from its start).
    void look(std::span<const float> frames);
    // Chooses on what has been looked at, if it is less than a second (a short recording).
    void lookedEnough();
    bool decided() const { return choice_ != InputChannel::automatic; }
    InputChannel choice() const { return choice_; }

  private:
    void judge();

    InputChannel choice_;
    int channels_;
    int rate_;
    std::unique_ptr<PowerTransform> transform_;
    // Per channel of the first two: the block being gathered, and the spectrum summed over
    // the blocks of this second.
    std::vector<std::vector<float>> blocks_, spectra_;
    std::vector<float> power_;
    std::size_t inBlock_ = 0;
    int blocksSummed_ = 0;
};

}  // namespace tu
