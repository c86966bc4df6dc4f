// The neighbour shadow on synthetic baseband through the bit filters: our FSK pair with an
// RTTY neighbour whose tone lies 10 Hz from one of ours, and the things in a reference filter
// that are no such neighbour.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "tu/mirrored_correlators.h"
#include "tu/neighbour_shadow.h"

namespace {

constexpr double rate = 1000;
constexpr int bitSamples = 22;  // 45.45 baud
constexpr double shift = 170;
using Sample = std::complex<double>;

// A phase-continuous FSK signal of amplitude 1 on a real channel (0.5 once mixed down), its low
// tone at `lowHz` from the middle of our pair, keying random bits from `firstSample` on.
class Fsk {
  public:
    Fsk(double lowHz, unsigned seed, int firstSample = 0)
        : lowHz_(lowHz), firstSample_(firstSample), random_(seed) {}

    Sample at(int sample) {
        const int bit = (sample - firstSample_) / bitSamples;
        while (static_cast<int>(lows.size()) <= bit)
            lows.push_back(random_() % 2 == 0);
        const bool low = lows[static_cast<std::size_t>(bit)];
        phase_ += 2 * std::numbers::pi * (low ? lowHz_ : lowHz_ + shift) / rate;
        return std::polar(0.5, phase_);
    }
    std::vector<bool> lows;  // the bits, low tone or high

  private:
    double lowHz_;
    int firstSample_;
    std::mt19937 random_;
    double phase_ = 0;
};

struct Heard {
    std::vector<tu::PairEnvelopes> raw, shadowed;
};

// Our pair (low tone at −85 Hz) keying bits from sample 0, with `extra` added to each sample
// and a little noise; each sample through the bit filters, and through the shadow.
template <typename Extra>
Heard hear(Fsk& ours, int samples, Extra extra, unsigned seed = 5) {
    tu::MirroredCorrelators filters(shift / 2, 1.5 * shift, rate, bitSamples);
    tu::NeighbourShadow shadow(rate);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 0.01);
    Heard heard;
    for (int i = 0; i < samples; ++i) {
        const Sample x = ours.at(i) + extra(i) + Sample(noise(random), noise(random));
        const auto [high, low, above, below] = filters.pushPower(std::complex<float>(x));
        const tu::PairEnvelopes pair{static_cast<float>(std::sqrt(low)),
                                     static_cast<float>(std::sqrt(high))};
        heard.raw.push_back(pair);
        heard.shadowed.push_back(
            shadow.pass(pair, static_cast<float>(below), static_cast<float>(above)));
    }
    return heard;
}

// The share of our bits in which either tone reads wrongly on its own, against half its level
// (1), at the end of the bit's window, after the first `settle` bits: what a decision that
// follows the tones' levels sees.
double bitErrors(const Fsk& ours, const std::vector<tu::PairEnvelopes>& envelopes,
                 std::size_t settle) {
    int wrong = 0, read = 0;
    for (std::size_t bit = settle; (bit + 1) * bitSamples <= envelopes.size(); ++bit) {
        const tu::PairEnvelopes& e = envelopes[(bit + 1) * bitSamples - 1];
        const bool low = ours.lows[bit];
        wrong += (e.low > 0.5f) != low || (e.high > 0.5f) == low;
        ++read;
    }
    return static_cast<double>(wrong) / read;
}

constexpr int seconds30 = 30 * static_cast<int>(rate);

TEST(NeighbourShadow, ReadsOurBitsBesideANeighbourWhoseToneLiesOverOurs) {
    // A neighbour 180 Hz below: its high tone 10 Hz under our low one, its low tone 10 Hz
    // under our reference filter below. And the mirror image, 180 Hz above.
    for (const double offset : {-180.0, 180.0}) {
        SCOPED_TRACE(offset);
        Fsk ours{-shift / 2, 1};
        Fsk neighbour{-shift / 2 + offset, 2, 7};
        const Heard heard = hear(ours, seconds30, [&](int i) { return neighbour.at(i); });
        const double before = bitErrors(ours, heard.raw, 50);
        const double after = bitErrors(ours, heard.shadowed, 50);
        EXPECT_GT(before, 0.10);
        EXPECT_LT(after, 0.01);
    }
}

TEST(NeighbourShadow, LeavesThePairAloneWhereNoNeighbourLiesOverIt) {
    // Nothing beside our pair; a steady carrier in the reference filter below; a tone keyed on
    // and off there with nothing over our tones (as voice or a carrier keyed up puts there);
    // a neighbour 250 Hz below, whose tones lie clear of ours.
    const struct {
        const char* what;
        double hz;  // from the middle of our pair
        bool keyedOnOff;
        bool fsk;
    } cases[] = {
        {"nothing", 0, false, false},
        {"a carrier in the reference filter", -1.5 * shift, false, false},
        {"a tone keyed on and off there", -1.5 * shift + 10, true, false},
        {"a neighbour 250 Hz below", -shift / 2 - 250, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fsk ours{-shift / 2, 3};
        Fsk neighbour{c.hz, 4, 7};
        std::mt19937 random(6);
        bool on = true;
        double phase = 0;
        const Heard heard = hear(ours, seconds30, [&](int i) -> Sample {
            if (c.hz == 0) return 0;
            if (c.fsk) return neighbour.at(i);
            if (c.keyedOnOff && i % 150 == 0) on = random() % 2 == 0;
            phase += 2 * std::numbers::pi * c.hz / rate;
            return on ? std::polar(0.5, phase) : 0;
        });
        int changed = 0;
        for (std::size_t i = 0; i < heard.raw.size(); ++i)
            changed += heard.raw[i].low != heard.shadowed[i].low ||
                       heard.raw[i].high != heard.shadowed[i].high;
        EXPECT_EQ(changed, 0);
    }
}

}  // namespace
