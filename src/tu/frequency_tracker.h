#pragma once
#include <vector>

#include "tu/tone_finder.h"

// liquid-dsp's spectral periodogram, kept out of this header.
struct spgramf_s;

namespace tu {

struct TrackerSettings {
    double lowHz = 2125;  // the lower tone of the pair as set
    double shiftHz = 170;
    // Search the whole audio band for the strongest pair and follow it, instead of following
    // the set pair within ± rangeHz.
    bool searchAll = false;
    double lowestHz = 300, highestHz = 3000;  // the lower tone's range for the whole search
    double rangeHz = 110;
    double halfWidthHz = 22.5;  // each tone's band: half the baud rate suits the filters
    bool markIsLow = true;
    int rate = 8000;
};

// Automatic frequency control: follows the pair of tones in an averaged power spectrum of the
// signal, re-estimated every eighth of a second. While no pair stands clearly above the noise
// it holds the last estimate (the set tones to begin with, or none in a whole search).
class FrequencyTracker {
  public:
    explicit FrequencyTracker(const TrackerSettings& settings);
    ~FrequencyTracker();
    FrequencyTracker(const FrequencyTracker&) = delete;
    FrequencyTracker& operator=(const FrequencyTracker&) = delete;

    void push(float sample);
    double lowHz() const { return lowHz_; }
    bool locked() const { return locked_; }

  private:
    void update();

    TrackerSettings settings_;
    spgramf_s* periodogram_;
    std::vector<float> psd_;
    std::vector<float> average_;  // the positive half, averaged over updates
    bool averaged_ = false;
    int sinceUpdate_ = 0;
    double lowHz_;
    bool locked_;
    int betterElsewhere_ = 0;  // updates in a row that found a much stronger pair elsewhere
};

}  // namespace tu
