// Our transmitter through the channel simulator into our receiver, scored by the character
// error rate of the codes the line delivered (so that a lost case shift, which the terminal
// carries on for a whole run of words, does not hide what the modem did). Each rate is bounded
// on both sides: decoding that is impossibly good would show that the sent text leaks to the
// receiver. One trial goes through the whole machine as well.
#include <gtest/gtest.h>

#include <string>

#include "afsk_signal.h"
#include "channel_model.h"
#include "edit_distance.h"
#include "machine_decode.h"
#include "pc/uart.h"
#include "station_text.h"
#include "tu/afsk_demodulator.h"

namespace {

struct Trial {
    double baud = 45.45;
    bool ascii = false;
    channel::ChannelSettings channel;
    tu::DemodulatorSettings receiver;
};

// Codes as text, one character each, a framing error as '#'.
std::string asText(const std::vector<std::uint8_t>& codes) {
    std::string text;
    for (const std::uint8_t c : codes)
        text += static_cast<char>(0x20 + (c & 0x5F));
    return text;
}

double codeErrorRate(const Trial& trial, std::size_t characters, std::uint32_t seed) {
    const std::string text = channel::stationText(characters, seed);
    channel::SignalSettings signal;
    signal.baud = trial.baud;
    std::vector<std::uint8_t> codes = channel::murrayCodesOf(text);
    pc::LineSettings line = pc::lineSettingsFrom(2560, 0x04);
    if (trial.ascii) {
        signal.dataBits = 7;
        signal.parity = pc::Parity::space;
        signal.stopBits = 2;
        codes = channel::asciiCodesOf(text);
        line = pc::lineSettingsFrom(1047, 0x3E);
    }
    const auto audio =
        channel::passThroughChannel(channel::afskSignal(codes, signal), 8000, trial.channel);
    tu::AfskDemodulator demodulator(trial.receiver);
    demodulator.setFrame(tu::Frame::from(line));
    std::vector<tu::DecodedCharacter> decoded;
    demodulator.push(audio, decoded);
    demodulator.finish(decoded);
    std::vector<std::uint8_t> received;
    for (const auto& d : decoded)
        received.push_back(d.errors & pc::lsr::framingError ? 0x03 : d.byte);
    return channel::characterErrors(asText(codes), asText(received)).rate();
}

TEST(RoundTrip, MurrayAtFortyFiveBaudInNoise) {
    Trial trial;
    trial.channel.snrDb = -8;
    trial.channel.seed = 21;
    const double rate = codeErrorRate(trial, 2000, 5);
    EXPECT_GT(rate, 0.012);
    EXPECT_LT(rate, 0.035);
}

TEST(RoundTrip, AsciiAtOneHundredTenBaudInNoise) {
    Trial trial;
    trial.baud = 110.03;
    trial.ascii = true;
    trial.channel.snrDb = -4;
    trial.channel.seed = 22;
    const double rate = codeErrorRate(trial, 3000, 6);
    EXPECT_GT(rate, 0.01);
    EXPECT_LT(rate, 0.05);
}

TEST(RoundTrip, ThresholdCorrectionCopesWithSelectiveFading) {
    Trial trial;
    trial.channel.snrDb = 10;
    trial.channel.fading = true;
    trial.channel.seed = 23;
    const double corrected = codeErrorRate(trial, 2000, 7);
    trial.receiver.decisions.atc = false;
    const double plain = codeErrorRate(trial, 2000, 7);
    EXPECT_GT(corrected, 0.0005);
    EXPECT_LT(corrected, 0.02);
    EXPECT_GT(plain, 1.5 * corrected);
}

TEST(RoundTrip, OffsetsOfAHundredHertzAreFollowed) {
    for (const double offset : {100.0, -100.0}) {
        Trial trial;
        trial.channel.snrDb = 0;
        trial.channel.offsetHz = offset;
        trial.channel.seed = 24;
        EXPECT_LT(codeErrorRate(trial, 1200, 8), 0.002) << offset;
    }
}

TEST(RoundTrip, ThroughTheWholeMachineIntoTheReceiveWindow) {
    const std::string text = channel::stationText(1200, 9);
    channel::SignalSettings signal;
    channel::ChannelSettings noise;
    noise.snrDb = -7;
    noise.seed = 25;
    const auto audio = channel::passThroughChannel(
        channel::afskSignal(channel::murrayCodesOf(text), signal), 8000, noise);
    const auto run = channel::runTerminal({}, std::make_unique<tu::SampleBuffer>(audio), nullptr,
                                          "0.5 key F1\n");
    const double rate =
        channel::characterErrors(channel::murrayPrintable(text), run.transcript).rate();
    // A lost shift can print a few words in the wrong case: the bounds are wide here, the
    // modem's own rates are bounded closely above.
    EXPECT_GT(rate, 0.001);
    EXPECT_LT(rate, 0.12);
}

}  // namespace
