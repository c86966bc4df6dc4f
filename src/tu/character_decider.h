#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "tu/carrier_onset.h"
#include "tu/fade_trough.h"
#include "tu/frame.h"
#include "tu/frame_fit.h"
#include "tu/grid_fit.h"
#include "tu/level_tracker.h"
#include "tu/rate_estimator.h"
#include "tu/signal_gate.h"
#include "tu/start_finder.h"
#include "tu/stop_lengths.h"
#include "tu/stream_timing_loop.h"
#include "tu/threshold_corrector.h"
#include "tu/tone_history.h"

namespace tu {

// A character as the line delivered it, at the input sample where a UART would have it: the
// middle of the first stop bit.
struct DecodedCharacter {
    std::int64_t sample = 0;
    std::uint8_t byte = 0;
    std::uint8_t errors = 0;  // pc::lsr framing error, parity error, break
    // How plainly the character was read, 0 to 1: its least clear bit's metric over that of a
    // clean bit at the tones' levels (0 where its stop bit read space).
    float confidence = 1;
    friend bool operator==(const DecodedCharacter&, const DecodedCharacter&) = default;
};

struct DeciderSettings {
    bool atc = true;
    // Bits before and after a character that its tone levels are taken from: few after, so
    // that a character is decided soon after its end.
    int atcBits = 4;
    int atcBitsAfter = 3;
    GateSettings gate;
};

// How the filters' output samples map to input samples: input = output·scale + offset.
struct SampleMapping {
    double scale = 1;
    double offset = 0;
};

// Decides characters from the matched filters' output, knowing the frame in force, as a UART's
// receiver does: each character found from its own start (StartFinder), at the timing near the
// start bit's edge under which the whole character is clearest (FrameFit), at the rate the sender
// is found to use (RateEstimator); each bit read at the end of its window with the tones' levels
// (LevelTracker, the threshold corrector), where the signal gate finds a keyed signal. A
// regular sender's stream only tells where a start lost in noise would have been
// (StreamTimingLoop); people pause between keys, and senders use any stop length.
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
    std::int64_t huntedTo() const { return starts_.huntedTo(); }
    // The history from sample `from` on is given anew (heard again on another pair): the hunt
    // goes back there, and what the over taught (its levels, rate and timing) is let go.
    void restartAt(std::int64_t from);
    // How far past a character's delivery sample the history must reach to decide it.
    std::int64_t lookahead() const;
    // The first sample that a later decision may still look at.
    std::int64_t oldestNeeded() const;
    // Where the history should be heard again from, if a carrier has come up since the last
    // character delivered: its first characters were judged on what the tracker knew before
    // the carrier, which it learns of an update or two late.
    std::optional<std::int64_t> sinceCarrierRose() const;
    // The signal gate's last finding: the squelch as the panel shows it.
    const GateState& gate() const { return gate_.state(); }

  private:
    // Where a character is taken to start, at what bit length, and how it was placed.
    struct Placement {
        double start = 0;
        double bitLength = 1;
        double score = 0;     // of the fit the timing came from
        bool onDue = false;   // where a regular stream's start was due
        bool forced = false;  // there although its start bit was unclear
    };
    // Where the stream puts the character near `edge` deep in a fade's trough: the latest start
    // of its grid no later than a bit after the edge.
    double troughStart(double edge) const;

    float metricAt(const ToneHistory& history, double position, const ToneLevels& levels) const;
    // Whether the threshold corrector decides with these levels, rather than the plain
    // comparison.
    bool corrects(const ToneLevels& levels) const;
    Fit bestFit(const ToneHistory& history, double around, double reach, double bitLength,
                const ToneLevels& levels) const;
    // Decides the character whose start bit begins near `edge`; false to wait for samples.
    bool decideAt(const ToneHistory& history, double edge, std::vector<DecodedCharacter>& out);
    // The timing of the character near `edge`: fitted there, or where a regular stream's start
    // was due, corrected by the timing loop.
    Placement place(const ToneHistory& history, double edge, bool lostStartPossible);
    // Where a start bit lost in noise was due, that character instead of the one at `edge`,
    // where it fits better or the character at the edge leaves it on its own.
    void placeLostStart(const ToneHistory& history, Placement& p, const ToneLevels& levels) const;
    // Where the character of a regular stream at `p` is unclear, its start taken on the grid
    // that it and the characters after it fit best (GridFit); false to wait for samples.
    bool placeOnGrid(const ToneHistory& history, Placement& p) const;
    // Whether placeOnGrid may move the character (a character deep in a fade's trough is on
    // the stream's own grid already).
    bool gridPlaces() const { return inOver_ && stops_.regular() && !inTrough_; }
    // The character's bits (start bit first, the stop bit last), as the stream's regularity
    // and a fresh start's clarity read them; `levels` those it was fitted with.
    std::vector<bool> readBits(const ToneHistory& history, double edge, Placement& p,
                               ToneLevels& levels) const;
    std::vector<bool> bitsAt(const ToneHistory& history, double start, double bitLength,
                             const ToneLevels& levels) const;
    // Whether the characters after the one at `start` come in frame (start bit space, stop bit
    // mark, each from the edge after the last one's stop); nothing while the history is short.
    std::optional<bool> followedInFrame(const ToneHistory& history, double start, double bitLength,
                                        const ToneLevels& levels) const;
    // What a character delivered teaches of the over: its stops, levels, rate and steadiness.
    void learn(const Placement& p, const ToneLevels& levels, const DecodedCharacter& c);
    // How plainly the bits of the character at `start` were read (DecodedCharacter::confidence).
    float confidenceOf(const ToneHistory& history, double start, double bitLength,
                       const ToneLevels& levels) const;
    void deliver(double start, double bitLength, const std::vector<bool>& bits, float confidence,
                 std::vector<DecodedCharacter>& out);
    // What the decider has learnt of an over (its rate, stops, timing), for a new one.
    void forgetOver();
    // Where a carrier has come up out of noise that the hunt has passed, or that the character
    // at `edge` would straddle: the hunt goes back to it, as to a new over. True if it did.
    bool restartAtOnset(const ToneHistory& history, double edge);
    // Whether the carrier dropped after the over's last character and before the character at
    // `edge` has more than a bit or two of its own.
    bool carrierDroppedBefore(const ToneHistory& history, double edge);
    // Whether the space tone at the start edge `edge` near the carrier's rise stands plainly
    // out of the noise before it.
    bool spaceRisen(const ToneHistory& history, double edge) const;
    double dueStart() const;
    // By how much one timing's fit must beat another's to be taken in place of a regular
    // stream's due start.
    double plainlyBetter(const ToneLevels& levels) const;
    // The time in seconds at output sample `at`.
    double secondsAt(double at) const { return at / (bit_ * frame_.baud); }

    DeciderSettings settings_;
    Frame frame_;
    SampleMapping toInput_;
    bool active_ = false;
    double bit_ = 1;  // samples, at the programmed rate
    FrameFit fit_;
    GridFit grid_;
    RateEstimator rates_;
    LevelTracker levels_;
    SignalGate gate_;
    StreamTimingLoop loop_;
    StopLengths stops_;
    StartFinder starts_;
    CarrierOnset onsets_;
    FadeTrough trough_;
    // Where the stream put the character being decided, in a trough.
    std::optional<double> inTrough_;
    std::optional<std::int64_t> onset_;  // found, not yet passed by a character's start
    bool huntedBack_ = false;            // the hunt was sent back to it
    std::optional<std::int64_t> fall_;   // the last drop of the carrier found
    double deliveredTo_ = 0;             // the last character delivered: its stop bit's middle
    // The over: whether one is under way, whether its last characters came clean, how many in
    // a row came with errors, and the last character's start and bit length.
    bool inOver_ = false;
    bool steady_ = false;
    int troubleRun_ = 0;
    double lastStart_ = 0;
    double lastBitLength_ = 1;
};

}  // namespace tu
