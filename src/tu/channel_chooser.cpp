/*
 * Turns interleaved input frames into mono, from one channel or from the average of them. While
 * the choice is open, push() first passes its frames to look(), which gathers blocks of the first
 * two channels and sums their spectra. After about a second of blocks, judge() compares the
 * channels and either settles the choice or clears the sums for another try. Once settled, the
 * choice stays for the object's life.
 */
#include "tu/channel_chooser.h"

#include <algorithm>
#include <bit>

#include "tu/tone_finder.h"
#include "tu/tone_plan.h"

namespace tu {

namespace {
// Blocks of about 12-16 Hz resolution, whatever the rate: a tone's band stands apart.
constexpr int blockHz = 16;
// A second of blocks is judged at once.
constexpr int judgedSeconds = 1;
// A channel carries a signal where its strongest band of a tone's width holds this many times
// the median band's power: noise alone gives about 2, a keyed pair at 0 dB in 3 kHz some 30.
constexpr double signalOverNoise = 10;
// The strongest band and the median band are both this wide, so their powers compare directly.
constexpr double toneBandHz = 45;
}  // namespace

std::optional<InputChannel> inputChannelNamed(std::string_view name) {
    if (name == "auto") return InputChannel::automatic;
    if (name == "left") return InputChannel::left;
    if (name == "right") return InputChannel::right;
    if (name == "mix") return InputChannel::mix;
    return std::nullopt;
}

// Mono input becomes a forced left, which counts as decided, so no transform or buffers are set up
// for it.
ChannelChooser::ChannelChooser(InputChannel choice, int channels, int rate)
    : choice_(channels < 2 ? InputChannel::left : choice), channels_(channels), rate_(rate) {
    if (decided()) return;
    // At 8000 samples a second, 500 rounds up to 512, giving bins of 15.6 Hz.
    const auto size = std::bit_ceil(static_cast<unsigned>(rate / blockHz));
    transform_ = std::make_unique<PowerTransform>(size);
    blocks_.assign(2, std::vector<float>(size));
    spectra_.assign(2, std::vector<float>(size / 2));
    power_.resize(size / 2);
}

ChannelChooser::~ChannelChooser() = default;

void ChannelChooser::push(std::span<const float> frames, std::vector<float>& mono) {
    // Looking comes first, so a choice made within these frames already holds for all of them.
    if (!decided()) look(frames);
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t count = frames.size() / channels;
    const std::size_t start = mono.size();
    mono.resize(start + count);
    float* const out = mono.data() + start;
    if (choice_ == InputChannel::left || choice_ == InputChannel::right) {
        const std::size_t c = choice_ == InputChannel::left ? 0 : 1;
        for (std::size_t i = 0; i < count; ++i)
            out[i] = frames[i * channels + c];
        return;
    }
    // Still undecided input is averaged here too, over every channel and not only the two judged.
    const float share = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < count; ++i) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += frames[i * channels + c];
        out[i] = sum * share;
    }
}

void ChannelChooser::look(std::span<const float> frames) {
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t size = blocks_[0].size();
    for (std::size_t i = 0; i + channels <= frames.size() && !decided(); i += channels) {
        blocks_[0][inBlock_] = frames[i];
        blocks_[1][inBlock_] = frames[i + 1];
        if (++inBlock_ < size) continue;
        inBlock_ = 0;
        for (std::size_t c = 0; c < 2; ++c) {
            std::copy(blocks_[c].begin(), blocks_[c].end(), transform_->input().begin());
            transform_->transform(power_);
            for (std::size_t k = 0; k < power_.size(); ++k)
                spectra_[c][k] += power_[k];
        }
        // At 8000 a second, the sixteenth block of 512 reaches 8192 samples and brings the
        // judgement.
        if (++blocksSummed_ * static_cast<int>(size) >= judgedSeconds * rate_) judge();
    }
}

void ChannelChooser::lookedEnough() {
    // A block still being filled does not count; with none complete, the choice stays open.
    if (!decided() && blocksSummed_ > 0) judge();
}

void ChannelChooser::judge() {
    bool carries[2];
    const double binHz = static_cast<double>(rate_) / static_cast<double>(blocks_[0].size());
    for (std::size_t c = 0; c < 2; ++c) {
        const PowerSpectrum spectrum(spectra_[c], binHz);
        const double noise = spectrum.medianBand(lowestToneHz, highestToneHz, toneBandHz);
        double strongest = 0;
        // Steps of a quarter band keep a tone from being split evenly between two neighbouring
        // bands.
        for (double hz = lowestToneHz; hz + toneBandHz <= highestToneHz; hz += toneBandHz / 4)
            strongest = std::max(strongest, spectrum.band(hz, hz + toneBandHz));
        carries[c] = strongest > signalOverNoise * noise && strongest > 0;
        std::fill(spectra_[c].begin(), spectra_[c].end(), 0.0f);
    }
    blocksSummed_ = 0;
    // Where neither channel carries a signal, the choice stays automatic and the next second is
    // judged afresh.
    if (carries[0] != carries[1]) {
        choice_ = carries[0] ? InputChannel::left : InputChannel::right;
    } else if (carries[0]) {
        choice_ = InputChannel::mix;
    }
}

}  // namespace tu
