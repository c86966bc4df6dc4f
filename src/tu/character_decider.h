#pragma once
#include <array>
#include <cstdint>
#include <optional>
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
    // Knowing the frame: the timing near the start bit's edge under which the whole character
    // (start bit space, data bits, stop bit mark) is clearest, at the rate the sender is found
    // to use. Each character is found from its own start, as the UART does; a steady stream
    // only tells where a start bit lost in noise would have been.
    bestFit,
};

struct DeciderSettings {
    Timing timing = Timing::bestFit;
    bool atc = true;
    // Bits before and after a character that its tone levels are taken from: few after, so
    // that a character is decided soon after its end.
    int atcBits = 4;
    int atcBitsAfter = 3;
    bool squelch = true;
    // Open while the pair's filters hold this many times the power that noise alone gives them,
    // over the character and squelchBitsBefore bits before it; within an over, a lower ratio
    // keeps it open.
    double squelchRatio = 2.2;
    double squelchHoldRatio = 1.6;
    int squelchBitsBefore = 12;
    // A character's own bits must hold this many times the power of noise alone: what follows
    // a carrier that has dropped is noise, however the squelch's span still holds the signal.
    double ownOverNoise = 1.5;
    // The pair must stand this far above the band around it in the spectrum (ToneSample::
    // standsAlone): voice on the frequency opens the squelch, but spreads over that band.
    double aloneRatio = 2.5;
    // The two tones' powers, over the squelch's span, must be correlated less than this: an FSK
    // signal holds one tone while the other is off, and fading or noise do not change that;
    // voice raises and drops both together, syllable by syllable.
    double mostToneCorrelation = 0.05;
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
    // The first sample at which a character not yet delivered may start, and the first that
    // the hunt for one has not yet passed.
    std::int64_t undecidedFrom() const;
    std::int64_t huntedTo() const { return huntFrom_; }
    // The history from sample `from` on is given anew (heard again on another pair): the hunt
    // goes back there, and what the over taught (its levels, rate and timing) is let go.
    void restartAt(std::int64_t from);
    // How far past a character's delivery sample the history must reach to decide it.
    std::int64_t lookahead() const;
    // The first sample that a later decision may still look at.
    std::int64_t oldestNeeded() const;
    // The sender's bit length found, over the programmed one.
    double senderBitScale() const;

  private:
    struct Fit {
        double start = 0;
        double score = -1e30;
    };
    // The filters' output between two samples, by straight interpolation: timings are finer
    // than the decimated samples.
    static ToneSample sampleAt(const ToneHistory& history, double position);
    float metricAt(const ToneHistory& history, double position, const ToneLevels& levels) const;
    // The same, with whether the threshold corrector decides already known.
    static float metricWith(const ToneHistory& history, double position, const ToneLevels& levels,
                            bool correct);
    // Whether the threshold corrector decides with these levels, rather than the plain
    // comparison.
    bool corrects(const ToneLevels& levels) const;
    static double windowEnd(double start, int bit, double bitLength);
    // How clearly the character starting at `start` shows its frame, read with `metricAt`.
    template <class Metric>
    double fitScore(double start, double bitLength, const Metric& metricAt) const;
    Fit bestFit(const ToneHistory& history, double around, double reach, double bitLength,
                const ToneLevels& levels) const;
    template <class Metric>
    Fit bestFitWith(double around, double from, double to, double bitLength,
                    const Metric& metricAt) const;
    // fitScore of `count` starts a whole sample apart from `from`, where the history holds
    // every window they read (at most 64).
    void scoresHeld(const ToneHistory& history, double from, std::size_t count, double bitLength,
                    bool correct, const ToneLevels& levels, double* scores) const;
    bool squelchOpen(const ToneHistory& history, double start, double ratio) const;
    // Decides the character whose start bit begins near `edge`; false to wait for samples.
    bool decideAt(const ToneHistory& history, double edge, std::vector<DecodedCharacter>& out);
    // The bit length for a character near `edge`, with the sender's rate found so far updated.
    double fitRate(const ToneHistory& history, double edge, double reach, const ToneLevels& levels,
                   Fit& fit);
    // The tones' levels around a character, `overShare` of them the over's.
    ToneLevels levelsAround(const ToneHistory& history, double start, double bitLength,
                            float overShare) const;
    // The same in two steps: the levels the bits around the character show, and those with
    // `overShare` of them the over's (a character is fitted and decided with different shares).
    ToneLevels ownLevels(const ToneHistory& history, double start, double bitLength) const;
    ToneLevels withOverLevels(ToneLevels own, float overShare) const;
    // What bit `bit` (a data or parity bit, read as `metric`) adds to a fit's score.
    float bitScore(int bit, float metric) const;
    std::vector<bool> bitsAt(const ToneHistory& history, double start, double bitLength,
                             const ToneLevels& levels) const;
    // Whether the character's own bits hold a signal: above noise, and not far below the last.
    bool standsOut(const ToneHistory& history, double start, double bitLength) const;
    // Whether its bits each hold one tone, as a keyed signal's do.
    bool keyedLikeFsk(const ToneHistory& history, double start, double bitLength) const;
    // Whether the tones' powers alternate (are anti-correlated) around the character.
    bool tonesAlternate(const ToneHistory& history, double start) const;
    // Whether the spectrum shows the pair's two narrow tones alone, as of the character's end.
    bool pairStandsAlone(const ToneHistory& history, double start, double bitLength) const;
    // Whether the line held mark for longer than any character before `start`.
    bool idleBefore(const ToneHistory& history, double start) const;
    // Whether the characters after the one at `start` come in frame (start bit space, stop bit
    // mark, each from the edge after the last one's stop); nothing while the history is short.
    std::optional<bool> followedInFrame(const ToneHistory& history, double start, double bitLength,
                                        const ToneLevels& levels) const;
    void deliver(double start, double bitLength, const std::vector<bool>& bits,
                 std::vector<DecodedCharacter>& out);
    // What the decider has learnt of an over (its rate, stops, timing), for a new one.
    void forgetOver();
    void rejectStart(double edge);
    double dueStart(int stopBit) const;

    DeciderSettings settings_;
    Frame frame_;
    SampleMapping toInput_;
    bool active_ = false;
    double bit_ = 1;  // samples, at the programmed rate
    std::int64_t huntFrom_ = 0;
    double earliestStart_ = 0;
    bool waitForMark_ = false;
    // Bit lengths tried, over the programmed one: the sender rates found on the air in the
    // mode.
    std::vector<double> bitScales_;
    std::size_t unitScale_ = 0;  // the programmed rate's
    // How well each bit length has fitted the over's characters, averaged.
    std::vector<double> scaleFit_;
    std::vector<double> pendingFit_;  // the average with the character being decided
    std::size_t scale_ = 0;
    int fitted_ = 0;  // characters of the over that the bit lengths were fitted to
    // The over: the last character's start and bit length, the shortest stop the sender has
    // lately used (in bits), and the tones' levels.
    bool inOver_ = false;
    bool steady_ = false;  // the last characters came clean
    int troubleRun_ = 0;   // characters in a row with errors
    double lastStart_ = 0;
    double lastBitLength_ = 1;
    std::array<double, 6> recentStops_{};
    std::size_t stopsSeen_ = 0;
    double shortestStop_ = 1;
    std::optional<double> regularStop_;  // the usual stop, where the sender's hardly vary
    bool onDue_ = false;                 // the character being decided was placed where it was due
    std::optional<double> period_;       // from one start to the next, in a regular stream
    ToneLevels overLevels_;
    double lastPower_ = 0;  // in the last character's bits
};

}  // namespace tu
