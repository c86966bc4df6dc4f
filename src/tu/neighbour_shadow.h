#pragma once
#include <algorithm>
#include <cmath>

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
    // filters below and above it, on the tones' scale. (Here, inline in the filters' loop, which
    // calls it at every output sample.)
    PairEnvelopes pass(PairEnvelopes pair, float belowPower, float abovePower) {
        watch(below_, belowPower, abovePower, pair.low, keyed(pair.high, high_, below_.otherPower));
        watch(above_, abovePower, belowPower, pair.high, keyed(pair.low, low_, above_.otherPower));
        low_.follow(pair.low, ourShare_);
        high_.follow(pair.high, ourShare_);
        return {corrected(pair.low, pair.high, below_.shadow, low_, high_),
                corrected(pair.high, pair.low, above_.shadow, high_, low_)};
    }

    // The amplitude the neighbour on each side is taken to add to our filter nearest it now
    // (0 where no neighbour is watched).
    float lowShadow() const { return below_.shadow; }
    float highShadow() const { return above_.shadow; }

  private:
    // The weight of the next sample in a running mean over about 1/`least` samples (the same
    // `least` at every call), that is a plain mean of those there are until then, so that it
    // starts as fast as it can. Once the plain mean's weight has fallen below `least` it stays
    // there: no more is counted (nor divided, at every sample).
    struct Weights {
        int count = 0;
        float plain = 1;  // the plain mean's weight of the last sample
        float next(float least) {
            if (plain < least) return least;
            ++count;
            plain = 1.0f / static_cast<float>(count);
            return std::max(least, plain);
        }
    };
    // A level that follows a keyed envelope's "on" samples: those over half of it.
    struct OnLevel {
        float level = 0;
        Weights weights;
        void follow(float amplitude, float least) {
            const bool on = amplitude > 0.5f * level;
            // (once the weight has settled, without a branch on whether the sample is on)
            if (weights.plain < least) {
                level += (on ? least : 0.0f) * (amplitude - level);
            } else if (on) {
                level += weights.next(least) * (amplitude - level);
            }
        }
    };
    // Running means of two series and of their squares and product, for their correlation.
    struct Moments {
        float x = 0, y = 0, xx = 0, yy = 0, xy = 0;
        Weights weights;
        void add(float a, float b, float least) {
            const float share = weights.next(least);
            x += share * (a - x);
            y += share * (b - y);
            xx += share * (a * a - xx);
            yy += share * (b * b - yy);
            xy += share * (a * b - xy);
        }
        float correlation() const {
            const float vx = xx - x * x, vy = yy - y * y;
            return vx > 0 && vy > 0 ? (xy - x * y) / std::sqrt(vx * vy) : 0;
        }
    };
    struct Side {
        OnLevel watched;       // the neighbour's far tone in the reference filter, as amplitude
        float otherPower = 0;  // the mean power of the reference filter on the other side
        Weights otherWeights;
        float missing = 0;  // the amplitude the watched tone lacks now
        Moments evidence;   // of what it lacks and our filter beside it, that tone off
        float shadow = 0;
    };
    // Follows the watched tone and its neighbour's evidence; `shadowed` is our filter beside
    // it, and `off` whether our own tone there is off (the other one on).
    void watch(Side& side, float watchedPower, float otherPower, float shadowed, bool off) {
        const float amplitude = std::sqrt(std::max(0.0f, watchedPower));
        side.watched.follow(amplitude, neighbourShare_);
        side.otherPower += side.otherWeights.next(neighbourShare_) * (otherPower - side.otherPower);
        // (both are at least 0, so the difference is never -0: max gives what fmax would, as
        // one instruction with no branch, which the keying would make unpredictable)
        side.missing = std::max(0.0f, side.watched.level - amplitude);
        if (off) side.evidence.add(side.missing, shadowed, neighbourShare_);
        const float on = side.watched.level;
        const bool watched = on * on > contrast_ * side.otherPower &&
                             side.evidence.correlation() >= leastCorrelation_;
        side.shadow = watched ? side.missing : 0;
    }
    // Whether one of our tones is on now: over half its level, which stands clear of the
    // noise.
    bool keyed(float amplitude, const OnLevel& level, float noisePower) const {
        return amplitude > 0.5f * level.level && level.level * level.level > contrast_ * noisePower;
    }
    // `shadowed` put right from `clear`, our other tone, by the shadow over it.
    float corrected(float shadowed, float clear, float shadow, const OnLevel& shadowedLevel,
                    const OnLevel& clearLevel) const {
        if (shadow == 0 || clearLevel.level <= 0) return shadowed;
        const float level = shadowedLevel.level > 0 ? shadowedLevel.level : clearLevel.level;
        const float weight = std::min(1.0f, shadow / (fullShadow * level));
        const float implied = level * std::max(0.0f, 1 - clear / clearLevel.level);
        return shadowed + weight * (implied - shadowed);
    }
    // Where the neighbour adds half our tone's level or more, our filter's own envelope is given
    // no weight at all.
    static constexpr float fullShadow = 0.5f;

    float ourShare_, neighbourShare_, contrast_, leastCorrelation_;
    OnLevel low_, high_;  // our tones' keyed levels
    Side below_, above_;
};

}  // namespace tu
