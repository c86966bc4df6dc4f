#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace tu {

struct ShadowSettings {
    // How long the levels are followed over, in seconds: ours within a couple of characters
    // (they fade), the neighbour's over a few.
    double ourLevelSeconds = 0.3;
    double neighbourLevelSeconds = 1.0;
    // A reference filter watches a neighbour only while the tone it shows when keyed stands
    // this far over the power of the other reference filter (noise, or our own tones' skirts);
    // and one of our tones counts as keyed only while its level stands as far over it.
    double contrastDb = 10;
    // And only while what the reference filter lacks shows in our filter beside it, where our
    // own tone there is off (the other keyed): the correlation of the two, over the
    // neighbour's time, at least. Voice, or a carrier keyed up, shows none.
    double leastCorrelation = 0.6;
};

// The pair's two tone envelopes, the lower and the higher, as the filters gave them or as this
// stage puts them right.
struct PairEnvelopes {
    float low = 0;
    float high = 0;
};

// One output sample of the filters as the stage takes it: the pair's envelopes, and the powers
// of the reference filters below and above it, on the tones' scale.
struct ShadowSample {
    PairEnvelopes pair;
    float belowPower = 0;
    float abovePower = 0;
};

// Puts right a tone filter that a close RTTY neighbour's tone lies over. A neighbour whose
// higher tone falls on or near our lower tone has its lower tone one shift further down, where
// our reference filter below lies, and clear of our signal; the two tones of an FSK signal take
// turns, so its higher tone is on in our lower filter just where its lower tone is missing from
// the reference filter. The same filter shape passes both of the neighbour's tones equally
// (they are the same distance from the filters' tones), so the amplitude missing from the
// reference filter is that which the neighbour adds to our filter, in a phase we cannot know.
// Where it is large the lower envelope tells nothing, and it is made instead from our other
// tone, which an FSK signal keys in turn: our lower level less as much of it as the higher tone
// shows. A neighbour above is the mirror image. Where no tone keys in a reference filter, or
// what it lacks does not show in our filter beside it, the envelopes pass untouched.
class NeighbourShadow {
  public:
    explicit NeighbourShadow(double samplesPerSecond, const ShadowSettings& settings = {});

    // One output sample of the filters: the pair's envelopes, and the powers of the reference
    // filters below and above it, on the tones' scale.
    PairEnvelopes pass(PairEnvelopes pair, float belowPower, float abovePower) {
        return settled() ? step<true>(running_, pair, belowPower, abovePower)
                         : step<false>(running_, pair, belowPower, abovePower);
    }
    // The same for a run of output samples, in order, each pair put right in place. Once the
    // means have settled, what changes at every sample is held in registers over the run.
    void passAll(std::span<ShadowSample> samples) {
        std::size_t k = 0;
        for (; k < samples.size() && !settled(); ++k)
            samples[k].pair = pass(samples[k].pair, samples[k].belowPower, samples[k].abovePower);
        Running running = running_;
        for (; k < samples.size(); ++k) {
            samples[k].pair =
                step<true>(running, samples[k].pair, samples[k].belowPower, samples[k].abovePower);
        }
        running_ = running;
    }

    // The amplitude the neighbour on each side is taken to add to our filter nearest it now
    // (0 where no neighbour is watched).
    float lowShadow() const { return shadow_[below]; }
    float highShadow() const { return shadow_[above]; }

  private:
    // The stage's levels and means side by side in the lanes of vector registers (a GCC and
    // Clang extension), each lane's arithmetic that of the value alone: the neighbour's tone
    // watched below and above, then our low and high tones; the means of a side in its lane.
    using Float4 = float __attribute__((vector_size(16)));
    using Int4 = int __attribute__((vector_size(16)));
    static constexpr int below = 0, above = 1, low = 2, high = 3;
    static constexpr Int4 sides{-1, -1, 0, 0};  // the lanes of the two sides' means
    static Float4 max(Float4 a, Float4 b) { return a > b ? a : b; }

    // The weights of the next sample in running means over about 1/`least` samples, lane by
    // lane, for the lanes `counted` now: a plain mean of those there are until then, so that it
    // starts as fast as it can. Once the plain mean's weight has fallen below `least` it stays
    // there: no more is counted.
    struct Weights {
        Float4 count{0, 0, 0, 0};
        Float4 plain;  // the plain mean's weight of the last sample: 1 before the first, or 0
                       // in a lane never counted
        bool settled = false;  // in every lane: from then on each weight is the least
        Float4 next(Int4 counted, Float4 least) {
            if (settled) return least;
            const Int4 was = plain < least;
            const Int4 counts = counted & ~was;
            count += counts ? Float4{1, 1, 1, 1} : Float4{};
            plain = counts ? 1.0f / max(count, Float4{1, 1, 1, 1}) : plain;
            const Int4 is = plain < least;
            settled = is[0] & is[1] & is[2] & is[3];
            return was ? least : max(least, plain);
        }
    };
    // What changes at every sample.
    struct Running {
        // The keyed levels: of a tone's "on" samples, those over half its level.
        Float4 levels{0, 0, 0, 0};
        Float4 otherPower{0, 0, 0, 0};  // the mean power of the reference filter on the other side
        // The means of what each watched tone lacks and of our filter beside it, their squares
        // and their product, that tone off: for their correlation.
        Float4 x{0, 0, 0, 0}, y{0, 0, 0, 0}, xx{0, 0, 0, 0}, yy{0, 0, 0, 0}, xy{0, 0, 0, 0};
    };
    bool settled() const {
        return levelWeights_.settled && otherWeights_.settled && evidenceWeights_.settled;
    }
    // One sample through the stage; `settledMeans` where every weight has reached its least.
    template <bool settledMeans>
    PairEnvelopes step(Running& r, PairEnvelopes pair, float belowPower, float abovePower) {
        const auto weight = [](Weights& weights, Int4 counted, Float4 least) {
            if constexpr (settledMeans) {
                return least;
            } else {
                return weights.next(counted, least);
            }
        };
        // Whether our own tone beside each watched filter is off: the other one keyed, by its
        // level before this sample.
        const Float4 other{r.levels[high], r.levels[low], 0, 0};
        const Float4 otherAmplitude{pair.high, pair.low, 0, 0};
        const Int4 off =
            (otherAmplitude > 0.5f * other) & (other * other > contrast_ * r.otherPower);
        // The four keyed levels follow their envelopes.
        const Float4 amplitude{std::sqrt(std::max(0.0f, belowPower)),
                               std::sqrt(std::max(0.0f, abovePower)), pair.low, pair.high};
        const Int4 on = amplitude > 0.5f * r.levels;
        r.levels +=
            (on ? weight(levelWeights_, on, levelShares_) : Float4{}) * (amplitude - r.levels);
        // The other side's reference filter, as the noise under each watched one.
        const Float4 otherPower{abovePower, belowPower, 0, 0};
        r.otherPower +=
            weight(otherWeights_, sides, neighbourShares_) * (otherPower - r.otherPower);
        // (both are at least 0, so the difference is never -0: max gives what fmax would)
        const Float4 missing = max(Float4{}, r.levels - amplitude);
        // What each watched filter lacks, against our filter beside it, where our tone is off.
        const Int4 counted = off & sides;
        const Float4 share =
            counted ? weight(evidenceWeights_, counted, neighbourShares_) : Float4{};
        const Float4 shadowed{pair.low, pair.high, 0, 0};
        r.x += share * (missing - r.x);
        r.y += share * (shadowed - r.y);
        r.xx += share * (missing * missing - r.xx);
        r.yy += share * (shadowed * shadowed - r.yy);
        r.xy += share * (missing * shadowed - r.xy);
        const Int4 contrasted = r.levels * r.levels > contrast_ * r.otherPower;
        for (const int side : {below, above}) {
            shadow_[side] = contrasted[side] && correlation(r, side) >= leastCorrelation_
                                ? missing[side]
                                : 0.0f;
        }
        return {corrected(pair.low, pair.high, shadow_[below], r.levels[low], r.levels[high]),
                corrected(pair.high, pair.low, shadow_[above], r.levels[high], r.levels[low])};
    }
    // The correlation of a side's two series, from their means.
    static float correlation(const Running& r, int side) {
        const float vx = r.xx[side] - r.x[side] * r.x[side];
        const float vy = r.yy[side] - r.y[side] * r.y[side];
        return vx > 0 && vy > 0 ? (r.xy[side] - r.x[side] * r.y[side]) / std::sqrt(vx * vy) : 0;
    }
    // `shadowed` put right from `clear`, our other tone, by the shadow over it.
    static float corrected(float shadowed, float clear, float shadow, float shadowedLevel,
                           float clearLevel) {
        if (shadow == 0 || clearLevel <= 0) return shadowed;
        const float level = shadowedLevel > 0 ? shadowedLevel : clearLevel;
        const float weight = std::min(1.0f, shadow / (fullShadow * level));
        const float implied = level * std::max(0.0f, 1 - clear / clearLevel);
        return shadowed + weight * (implied - shadowed);
    }
    // Where the neighbour adds half our tone's level or more, our filter's own envelope is given
    // no weight at all.
    static constexpr float fullShadow = 0.5f;

    float contrast_, leastCorrelation_;
    // The least weights: each level's (the neighbour's, then ours), and each side's means'.
    Float4 levelShares_, neighbourShares_;
    Running running_;
    Weights levelWeights_{.plain = {1, 1, 1, 1}};
    Weights otherWeights_{.plain = {1, 1, 0, 0}};
    Weights evidenceWeights_{.plain = {1, 1, 0, 0}};
    Float4 shadow_{0, 0, 0, 0};
};

}  // namespace tu
