// The transmitting side: the line's keying from the UART's characters, break and RTS, and the
// phase-continuous FSK made from it, whose spectrum stays narrow.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include <liquid/liquid.h>

#include "afsk_signal.h"
#include "station_text.h"
#include "tu/fsk_synthesizer.h"
#include "tu/line_keying.h"

namespace {

constexpr pc::Ticks ms = pc::ticksPerSecond / 1000;

TEST(LineKeying, CharactersBreakAndRtsGiveTheTransmittersChanges) {
    const pc::LineSettings ascii110 = pc::lineSettingsFrom(1047, 0x3E);
    const auto bit = static_cast<double>(ascii110.bitTicks());
    const auto at = [&](double bits) {
        return 1000 * ms + static_cast<pc::Ticks>(std::llround(bits * bit));
    };
    tu::LineKeying keying;
    keying.setKeyed(500 * ms, true);
    // 'A' = 1000001: start, 1, 00000, 1, parity (space), two stop bits.
    keying.addCharacter(1000 * ms, 'A', ascii110);
    keying.setBreak(2000 * ms, true);
    keying.setBreak(2300 * ms, false);
    keying.setKeyed(3000 * ms, false);
    std::vector<tu::KeyingChange> changes;
    keying.takeChangesBefore(2100 * ms, changes);
    keying.takeChangesBefore(4000 * ms, changes);
    const std::vector<std::pair<pc::Ticks, int>> expected{
        {500 * ms, 1},                   // keyed, mark
        {at(0), 2},                      // start bit
        {at(1), 1},                      // data bit 0
        {at(2), 2},                      // data bits 1 to 5
        {at(7), 1},                      // data bit 6
        {at(8), 2},                      // the parity bit, space
        {at(9), 1},                      // stop bits and the idle line
        {2000 * ms, 2},                  // break: space
        {2300 * ms, 1}, {3000 * ms, 0},  // unkeyed
    };
    ASSERT_EQ(changes.size(), expected.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].time, expected[i].first) << i;
        EXPECT_EQ(changes[i].keyed ? (changes[i].space ? 2 : 1) : 0, expected[i].second) << i;
    }
}

// The width of the band, centred on the pair, that holds 99% of the power.
double occupiedBandwidth(const std::vector<float>& audio, int rate) {
    constexpr unsigned fft = 8192;
    spgramf spectrum = spgramf_create(fft, LIQUID_WINDOW_BLACKMANHARRIS, fft, fft / 4);
    spgramf_write(spectrum, const_cast<float*>(audio.data()), static_cast<unsigned>(audio.size()));
    std::vector<float> psd(fft);
    spgramf_get_psd_mag(spectrum, psd.data());
    spgramf_destroy(spectrum);
    double total = 0;
    for (unsigned i = fft / 2; i < fft; ++i)
        total += psd[i];
    double below = 0, above = 0;
    unsigned low = fft / 2, high = fft - 1;
    while ((below += psd[low]) < 0.005 * total)
        ++low;
    while ((above += psd[high]) < 0.005 * total)
        --high;
    return (high - low) * static_cast<double>(rate) / fft;
}

TEST(FskSynthesizer, NinetyNinePercentOfThePowerWithinTwoHundredFiftyHertzAtFortyFiveBaud) {
    channel::SignalSettings signal;  // 45.45 baud, 170 Hz shift, the modem's own glides
    signal.leadSeconds = 0;
    const auto audio =
        channel::afskSignal(channel::murrayCodesOf(channel::stationText(1500, 3)), signal);
    const double width = occupiedBandwidth(audio, 8000);
    EXPECT_LT(width, 250);
    EXPECT_GT(width, 170);  // the two tones themselves
}

TEST(FskSynthesizer, PhaseContinuousAndRampedWhenKeyed) {
    tu::SynthesizerSettings settings;
    tu::FskSynthesizer synthesizer(settings);
    const std::vector<tu::KeyingChange> changes{{100 * ms, true, false},
                                                {200 * ms, true, true},
                                                {211 * ms, true, false},
                                                {300 * ms, false, false}};
    std::vector<float> audio(8000 * 4 / 10);
    synthesizer.render(0, changes, audio);
    // Silent before the key, and after the ramp down.
    for (std::size_t i = 0; i < 800; ++i)
        ASSERT_EQ(audio[i], 0.0f) << i;
    for (std::size_t i = 2450; i < audio.size(); ++i)
        ASSERT_EQ(audio[i], 0.0f) << i;
    // No step anywhere: from sample to sample the signal moves at most as far as the space
    // tone at full amplitude can.
    const double most = settings.amplitude * 2 * std::numbers::pi * settings.spaceHz / 8000;
    for (std::size_t i = 1; i < audio.size(); ++i)
        ASSERT_LE(std::abs(audio[i] - audio[i - 1]), most * 1.01) << i;
    // The amplitude ramps up over 5 ms rather than jumping.
    float firstPeak = 0;
    for (std::size_t i = 800; i < 808; ++i)
        firstPeak = std::max(firstPeak, std::abs(audio[i]));
    EXPECT_LT(firstPeak, 0.1f);
}

}  // namespace
