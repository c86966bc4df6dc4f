/*
 * Produces a transmission by driving the real terminal program with a written scenario. The
 * scenario starts the terminal, types the text, ends the transmission and stops the run, while a
 * sink in memory gathers the samples.
 */
#include "own_transmitter.h"

#include <stdexcept>

#include "machine_decode.h"
#include "pc/type_ahead.h"
#include "tu/sample_clock.h"
#include "typed_keys.h"

namespace channel {

namespace {

// The transmitter's audio kept in memory.
class MemorySink : public tu::SampleSink {
  public:
    // Holds only a reference: the vector must outlive the sink, which the run takes over.
    explicit MemorySink(std::vector<float>& audio) : audio_(audio) {}
    int rate() const override { return tu::modemRate; }
    void write(std::span<const float> samples) override {
        audio_.insert(audio_.end(), samples.begin(), samples.end());
    }

  private:
    std::vector<float>& audio_;
};

}  // namespace

std::vector<float> ownTransmission(const std::string& text, const tu::Settings& settings,
                                   const OwnTyping& typing) {
    std::string keys = "0.5 key F1\n1 key F5\n";
    double end = 0;
    if (typing.keysMax > 0) {
        const TypedKeys typed = typedKeys(text, 2, typing.keysMin, typing.keysMax, typing.seed);
        keys += typed.lines;
        end = typed.lastSeconds + 2;
    } else {
        // More keys than wait beyond the keyboard's buffer would be refused, as from a typist.
        if (text.size() >= pc::TypeAhead::limit)
            throw std::invalid_argument("typed at once: " + std::to_string(text.size()) +
                                        " keys, above the type-ahead's " +
                                        std::to_string(pc::TypeAhead::limit));
        std::string line;
        // A line end becomes the two characters \r, so that the text stays on one line of the
        // scenario.
        for (const char c : text)
            line += c == '\n' ? "\\r" : std::string(1, c);
        keys += "2 type " + line + "\n";
        // Time for every character at 45 baud, and some.
        end = static_cast<double>(text.size()) * 7.5 / 45 * 1.1 + 4;
    }
    // For 90 characters typed at once, 90 * 7.5 / 45 * 1.1 + 4 puts F10 at 20.5 s and the end at
    // 21.5 s.
    keys += std::to_string(end) + " key F10\n" + std::to_string(end + 1) + " end\n";
    std::vector<float> audio;
    runTerminal(settings, nullptr, std::make_unique<MemorySink>(audio), keys);
    return audio;
}

}  // namespace channel
