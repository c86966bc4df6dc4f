#pragma once
#include <array>
#include <optional>
#include <vector>

#include "tu/input_monitor.h"
#include "tu/tone_plan.h"

namespace tu {

// Where in the band a keyed pair of tones is heard, for the operator's hint when the receiver's
// tones decode nothing: the input monitor's spectrum taken now and then, its power averaged
// over about a second of looks, searched for the strongest pair at 170, 425 or 850 Hz whose two
// tones both stand out of the noise (a keyed signal, not a lone carrier).
class BandScan {
  public:
    static constexpr double binHz = 10;
    static constexpr double topHz = 3700;  // above the highest tone of a pair
    // How far out of the noise each tone must stand: its band's power over the median band's.
    static constexpr double toneOverNoise = 6;

    BandScan();

    // One more look, at the monitor's latest window (about ten a second suit the average).
    void look(const InputMonitor& monitor);

    struct Pair {
        double lowHz = 0;
        double shiftHz = 0;
    };
    // The pair heard, once the looks average a second or so; none when no pair keys.
    std::optional<Pair> heard() const;

  private:
    std::vector<float> levels_;   // dB, one look's
    std::vector<float> average_;  // power
    int looks_ = 0;
};

}  // namespace tu
