#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "tu/input_ring.h"
#include "tu/pair_keying.h"
#include "tu/power_transform.h"
#include "tu/tone_finder.h"
#include "tu/tone_plan.h"

namespace tu {

struct TrackerSettings {
    double lowHz = 2125;  // the lower tone of the pair as set
    double shiftHz = 170;
    // Search the whole audio band for the strongest pair and follow it, instead of following
    // the set pair within ± rangeHz.
    bool searchAll = false;
    double lowestHz = lowestMarkHz, highestHz = highestMarkHz;  // the lower tone's range
    double rangeHz = 110;
    double halfWidthHz = 22.5;  // each tone's band: half the baud rate suits the filters
    bool markIsLow = true;
    // With searchAll: find the shift too, among the standard shifts, from the first pair that
    // keys with both tones.
    bool searchShifts = false;
    int rate = 8000;
};

// Automatic frequency control: estimates the frequency of the pair of tones received (and, in
// a whole search, which pair and its shift) from an averaged power spectrum of the input,
// re-estimated every updateEvery samples. It is in one of four states:
// - searching: a whole search that has found no pair yet follows none; a pair of both tones
//   is taken once it has keyed in three of eight updates (voice's harmonics key for a
//   moment), one with a tone far down at once;
// - settling: a pair is followed (the set one, or one found) that has not yet keyed with both
//   tones; it follows the strongest pair nearby, and in a whole search may move to a stronger
//   one elsewhere;
// - locked: a keyed pair is followed while it is there, by small steps as far as both of its
//   tones agree, so that a neighbour's tone or a carrier beside one of them cannot pull it;
// - moving: the keyed pair followed has gone (or shown one tone alone for 3 s): the tracker
//   moves to the strongest keyed pair in range (anywhere, in a whole search).
// In a whole search, a pair followed whose two tones stand there without keying for 2 s is let
// go, and the search starts again: it was voice, or a carrier on each tone.
// While no pair stands clearly above the noise it holds the last estimate.
class FrequencyTracker {
  public:
    enum class State { searching, settling, locked, moving };

    // `input` is the receiver's ring: the tracker reads it from `origin` on (the ring's end
    // unless given), and looks back into it (a second, not before `origin`) to see a pair
    // keying. The tracker's own sample numbers count from `origin`.
    FrequencyTracker(const TrackerSettings& settings, const InputRing& input);
    FrequencyTracker(const TrackerSettings& settings, const InputRing& input, std::int64_t origin);

    // Takes the samples of the ring up to `end` (a sample number of the ring), or up to its
    // end, that it has not taken yet.
    void catchUp(std::int64_t end);
    void catchUp() { catchUp(input_.end()); }
    State state() const { return state_; }
    double lowHz() const { return lowHz_; }
    double shiftHz() const { return shiftHz_; }                 // as set, or as found
    bool locked() const { return state_ != State::searching; }  // a pair is followed
    // How plainly the pair followed stands alone in the spectrum (pairStandsAlone), as of the
    // last update; before the first, high (a signal already there when decoding starts), and
    // 0 while a whole search has found no pair.
    double standsAlone() const { return standsAlone_; }
    // The same as of input sample `sample`: from the last update that had only the samples
    // before it. Asked for in order, as the filters give their output; what is older is let
    // go.
    double standsAloneAt(std::int64_t sample);
    // Input samples from one update to the next.
    static constexpr int updateEvery = 2048;  // four transform blocks
    // How many times the tracker has moved to another pair at once (found it, or the shift),
    // rather than followed the one it has by small steps.
    unsigned moves() const { return moves_; }
    // Whether the first estimates are in: until then the pair may yet move (with AFC, or in a
    // whole search) on a spectrum that has only begun.
    bool settled() const;
    // The pair's measure as of the last update holds from input sample `sample` on: the audio
    // since then is being heard again on the pair moved to.
    void restateFrom(std::int64_t sample);

  private:
    struct Survey;  // what one update's spectrum shows around the pair

    void takeBlock(std::int64_t end);
    void transformBlock();
    void update();
    void follow(const PowerSpectrum& spectrum);
    Survey survey(const PowerSpectrum& spectrum);
    void search(const Survey& s);
    void confirmFound(const Survey& s);  // the pair a search found, until it has keyed enough
    // The next state of a pair followed: locked or moving once it has keyed.
    void judge(const Survey& s);
    PairFound nearest(const Survey& s) const;
    bool moveElsewhere(const Survey& s, const PairFound& near);
    void stepTo(const Survey& s, const PairFound& near);
    // A small step of the pair followed, towards `near` as placed.
    double smallStep(const Survey& s, const PairFound& near);
    // The same for a pair that keys: as far as both of its tones agree.
    double agreedStep(const Survey& s) const;
    bool keysAt(double lowHz, bool loneMark = true);
    bool keyedHere();  // keysAt the pair followed, asked once an update
    void moveTo(double lowHz);
    // Back to searching: the pair followed (in a whole search) was not a keyed signal.
    void letGo();
    void lockWithShift(const Survey& s);

    TrackerSettings settings_;
    const InputRing& input_;
    std::int64_t origin_;  // the ring's sample that is the tracker's 0
    PairKeying keying_;    // the keying test over the ring
    PowerTransform transform_;
    std::vector<float> window_;
    std::int64_t taken_ = 0;      // input samples taken from the ring
    std::vector<float> fresh_;    // the power spectrum of this update's block
    std::vector<float> average_;  // the positive half, averaged over updates
    bool averaged_ = false;
    State state_;
    double lowHz_;
    double shiftHz_;
    bool jumped_ = false;  // to another pair, in this update
    unsigned moves_ = 0;
    unsigned updates_ = 0;
    double noisePerBand_ = 0;  // measured on every fourth update
    // Settling: updates in a row that showed a keyed pair in range.
    int keyedInARow_ = 0;
    // Locked: updates since the pair followed last showed both tones.
    int sinceBothTones_ = 1000;
    // Moving (and before the first lock): updates since the pair followed was last locked.
    int sinceLocked_ = 0;
    // Searching: of the updates since a keyed pair was found at foundHz_ (foundFor_), those
    // in which it keyed; 0 while none is being looked at.
    int foundKeyed_ = 0;
    int foundFor_ = 0;
    double foundHz_ = 0;
    // Updates since the pair followed last keyed (pairKeys), and whether it did in this one.
    int sinceKeyed_ = 0;
    std::optional<bool> keyedHere_;
    // A whole search: updates in a row that found a much stronger pair elsewhere.
    int betterElsewhere_ = 0;
    double standsAlone_ = 1e9;  // before the first update, nothing is known against a signal
    double pairMeasure_ = 1e9;  // the same, even where the pair has just been moved to
    // Each update's measure, from the input sample after its last on.
    std::deque<std::pair<std::int64_t, double>> measures_{{0, 1e9}};
    static constexpr std::int64_t noMeasureYet = INT64_MAX;
    std::int64_t nextMeasureFrom_ = noMeasureYet;  // the sample from which measures_[1] holds
};

}  // namespace tu
