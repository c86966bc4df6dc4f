#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tu/frame.h"
#include "tu/threshold_corrector.h"
#include "tu/tone_history.h"

namespace tu {

// A character as the line delivered it, at the input sample where a UART would have it: the
// middle of the first stop bit.
struct DecodedCharacter {
    std::int64_t sample = 0;
    std::uint8_t byte = 0;
    std::uint8_t errors = 0;  // pc::lsr framing error, parity error, break
    friend bool operator==(const DecodedCharacter&, const DecodedCharacter&) = default;
};

enum class Timing {
    // As a UART's receiver: the bits are timed from the start bit's edge, at the programmed
    // rate.
    firstEdge,
    // Knowing the frame: the timing under which the whole character (start bit space, data
    // bits, stop bit mark) is clearest, at the rate the sender is found to use, and in a
    // steady stream one character period after the last, as a timing loop corrects it.
    bestFit,
};

struct DeciderSettings {
    Timing timing = Timing::bestFit;
    bool atc = true;
    int atcBits = 4;  // bits on either side of a character that its tone levels are taken from
    bool squelch = true;
    // Open while the pair's filters hold this many times the power that noise alone gives them,
    // over a span of squelchBits bits around the character; in a steady stream, once open, a
    // lower ratio keeps it open.
    double squelchRatio = 2.2;
    double squelchHoldRatio = 1.6;
    int squelchBits = 24;
};

// How the filters' output samples map to input samples: input = output·scale + offset.
struct SampleMapping {
    double scale = 1;
    double offset = 0;
};

// Decides characters from the matched filters' output, knowing the frame in force. Each bit is
// read from the filters at the end of its window, with the threshold corrector's metric.
class CharacterDecider {
  public:
    explicit CharacterDecider(const DeciderSettings& settings);

    // The frame from output sample `from` on, at `rate` output samples a second; decoding
    // starts afresh there.
    void setFrame(const Frame& frame, double rate, std::int64_t from, SampleMapping toInput = {});
    // Decides every character that the history now allows.
    void decide(const ToneHistory& history, std::vector<DecodedCharacter>& out);
    // How far past a character's delivery sample the history must reach to decide it.
    std::int64_t lookahead() const;
    // The first sample that a later decision may still look at.
    std::int64_t oldestNeeded() const;
    // The sender's bit length found, over the programmed one.
    double senderBitScale() const;

  private:
    // Bit lengths tried, over the programmed one: senders run up to 2% fast (45.45 baud on a
    // 45-baud line, 75 on 74.04) or 1% slow.
    static constexpr std::array<double, 7> bitScales{0.98, 0.985, 0.99, 0.995, 1.0, 1.005, 1.01};

    struct Fit {
        double start = 0;
        double score = -1e30;
    };
    // The filters' output between two samples, by straight interpolation: timings are finer
    // than the decimated samples.
    static ToneSample sampleAt(const ToneHistory& history, double position);
    static float metricAt(const ToneHistory& history, double position);
    static double windowEnd(double start, int bit, double bitLength);
    double fitScore(const ToneHistory& history, double start, double bitLength) const;
    Fit bestFit(const ToneHistory& history, double around, double reach, double bitLength) const;
    bool squelchOpen(const ToneHistory& history, double centre, double ratio) const;
    // Decides the character whose start bit begins near `edge`; false to wait for samples.
    bool decideAt(const ToneHistory& history, double edge, std::vector<DecodedCharacter>& out);
    ToneLevels levelsAround(const ToneHistory& history, double start, double bitLength) const;
    void deliver(double start, double bitLength, const std::vector<bool>& bits,
                 std::vector<DecodedCharacter>& out);

    DeciderSettings settings_;
    Frame frame_;
    SampleMapping toInput_;
    bool active_ = false;
    double bit_ = 1;  // samples, at the programmed rate
    std::int64_t huntFrom_ = 0;
    double earliestStart_ = 0;
    bool waitForMark_ = false;
    // The timing loop of a steady stream.
    bool predicted_ = false;
    double predictedStart_ = 0;
    double period_ = 0;
    int troubleRun_ = 0;  // characters in a row with errors
    // How well each bit length has fitted the characters, averaged.
    std::array<double, bitScales.size()> scaleFit_{};
    std::size_t scale_ = 4;  // bitScales[4] == 1
    int fitted_ = 0;         // characters that the bit lengths were fitted to
};

}  // namespace tu
