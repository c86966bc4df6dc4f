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
#include "scene.h"
#include "station_text.h"
#include "tu/afsk_demodulator.h"

namespace {

struct Trial {
    double baud = 45.45;
    bool ascii = false;
    channel::ChannelSettings channel;
    tu::DemodulatorSettings receiver;
    channel::SignalSettings signal;  // its rate and framing are set from the two above
    pc::LineSettings line = pc::lineSettingsFrom(2560, 0x04);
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
    channel::SignalSettings signal = trial.signal;
    signal.baud = trial.baud;
    std::vector<std::uint8_t> codes = channel::murrayCodesOf(text);
    pc::LineSettings line = trial.line;
    if (trial.ascii) {
        signal.dataBits = 7;
        signal.parity = pc::Parity::space;
        signal.stopBits = std::max(signal.stopBits, 2.0);
        codes = channel::asciiCodesOf(text);
        line = pc::lineSettingsFrom(1047, 0x3E);
    }
    const auto audio =
        channel::passThroughChannel(channel::afskSignal(codes, signal), 8000, trial.channel);
    tu::AfskDemodulator demodulator(trial.receiver);
    demodulator.setFrame(tu::Frame::from(line));
    std::vector<tu::DecodedCharacter> decoded;
    // In the receiver's blocks, so that decisions see no further ahead than on the air.
    for (std::size_t i = 0; i < audio.size(); i += 160)
        demodulator.push(
            std::span<const float>(audio).subspan(i, std::min<std::size_t>(160, audio.size() - i)),
            decoded);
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
    // (a steady stream's timing lost to noise gave 2.7 % here)
    EXPECT_GT(rate, 0.008);
    EXPECT_LT(rate, 0.021);
}

TEST(RoundTrip, AsciiAtOneHundredTenBaudInNoise) {
    Trial trial;
    trial.baud = 110.03;
    trial.ascii = true;
    trial.channel.snrDb = -4;
    trial.channel.seed = 22;
    const double rate = codeErrorRate(trial, 3000, 6);
    EXPECT_GT(rate, 0.01);
    EXPECT_LT(rate, 0.06);
}

// Each character is found from its own start: whatever the stop, the pause before it and the
// sender's rate within the mode's range. Clean copy at +10 dB; and in a steady stream at -6 dB,
// where noise gives a few errors, no more than a 1.5-stop stream at the usual rate gives a
// decibel lower (two stop bits once gave 1 % there).
TEST(RoundTrip, EveryStopPauseAndSenderRateOfTheMode) {
    struct Case {
        const char* name;
        double baud, stopBits, stopBitsMax, gapBits, gapBitsMax;
        bool ascii;
        pc::LineSettings line;
    };
    const pc::LineSettings murray74 = pc::lineSettingsFrom(1556, 0x04);
    const pc::LineSettings ascii110 = pc::lineSettingsFrom(1047, 0x3E);
    const pc::LineSettings murray45 = pc::lineSettingsFrom(2560, 0x04);
    const Case cases[] = {
        {"1 stop bit", 45.45, 1, 0, 0, 0, false, murray45},
        {"1.42 stop bits", 45.45, 1.42, 0, 0, 0, false, murray45},
        {"2 stop bits", 45.45, 2, 0, 0, 0, false, murray45},
        {"sloppy stops of 0.8 to 1 bit", 45.45, 0.8, 1, 0, 0, false, murray45},
        {"pauses of 0.5 to 5 bits", 45.45, 1.5, 0, 0.5, 5, false, murray45},
        {"44.5-baud sender", 44.5, 1.5, 0, 0, 0, false, murray45},
        {"47.5-baud sender, 1 stop bit", 47.5, 1, 0, 0, 0, false, murray45},
        {"73-baud sender on the 74 line", 73, 1.5, 0, 0, 0, false, murray74},
        {"76-baud sender on the 74 line", 76, 1, 0, 0, 0, false, murray74},
        {"106-baud ASCII with pauses", 106, 1, 0, 0.5, 5, true, ascii110},
        {"114-baud ASCII with pauses", 114, 1, 0, 0.5, 5, true, ascii110},
    };
    Trial usual;
    usual.channel.snrDb = -7;
    usual.channel.seed = 31;
    const double usualRate = codeErrorRate(usual, 1500, 12);
    EXPECT_GT(usualRate, 0.001);
    EXPECT_LT(usualRate, 0.009);
    for (const Case& c : cases) {
        Trial trial;
        trial.baud = c.baud;
        trial.ascii = c.ascii;
        trial.line = c.line;
        trial.signal.stopBits = c.stopBits;
        trial.signal.stopBitsMax = c.stopBitsMax;
        trial.signal.gapBits = c.gapBits;
        trial.signal.gapBitsMax = c.gapBitsMax;
        trial.channel.snrDb = 10;
        trial.channel.seed = 32;
        EXPECT_EQ(codeErrorRate(trial, 600, 13), 0.0) << c.name;
        if (c.ascii || c.line == murray74 || c.gapBitsMax > 0) continue;
        trial.channel.snrDb = -6;
        trial.channel.seed = 31;
        EXPECT_LT(codeErrorRate(trial, 1500, 12), usualRate + 0.002) << c.name;
    }
}

// The threshold corrector copies better than the plain comparison where the fading is slow
// against a character (two paths 1 ms apart, 1 Hz), and no worse in flutter (0.5 ms, 10 Hz),
// where both tones fade together from bit to bit (it once lost a fifth more characters than
// the plain comparison there).
TEST(RoundTrip, ThresholdCorrectionHelpsInSelectiveFadingAndCostsNothingInFlutter) {
    struct Case {
        const char* name;
        double delaySeconds, dopplerHz, snrDb;
        std::uint32_t seed;
        bool helps;
    };
    const Case cases[] = {
        {"1 ms, 1 Hz", 0.001, 1, 10, 23, true},
        {"flutter", 0.0005, 10, 14, 50, false},
    };
    for (const Case& c : cases) {
        Trial trial;
        trial.channel.snrDb = c.snrDb;
        trial.channel.fading = true;
        trial.channel.delaySeconds = c.delaySeconds;
        trial.channel.dopplerHz = c.dopplerHz;
        trial.channel.seed = c.seed;
        const std::uint32_t textSeed = c.helps ? 7 : c.seed;
        const double corrected = codeErrorRate(trial, 2000, textSeed);
        trial.receiver.decisions.atc = false;
        const double plain = codeErrorRate(trial, 2000, textSeed);
        EXPECT_GT(corrected, 0.0005) << c.name;
        EXPECT_LT(corrected, 0.025) << c.name;
        if (c.helps) {
            EXPECT_GT(plain, corrected) << c.name;
        } else {
            EXPECT_LE(corrected, plain) << c.name;
        }
    }
}

// The tracker needs a few updates before it has moved to the tones; the characters sent
// meanwhile (the text here begins 0.3 s in) are heard again on them, none lost or misframed.
TEST(RoundTrip, OffsetsOfAHundredHertzAreFollowedFromTheFirstCharacter) {
    struct Case {
        double offsetHz, snrDb;
        std::uint32_t seed;
    };
    const Case cases[] = {{100, 0, 24}, {-100, 0, 24}, {100, 10, 41}, {-100, 10, 42}, {50, 0, 43}};
    for (const Case& c : cases) {
        Trial trial;
        trial.signal.leadSeconds = 0.3;
        trial.channel.snrDb = c.snrDb;
        trial.channel.offsetHz = c.offsetHz;
        trial.channel.seed = c.seed;
        EXPECT_EQ(codeErrorRate(trial, 600, c.seed), 0.0) << c.offsetHz << " Hz, " << c.snrDb;
    }
}

// --mark auto without a shift: the shift is known only once the pair has keyed for a while,
// well into the text; what was sent from the start comes whole all the same, on every shift,
// anywhere in the band, and a mark idling beside noise before the text is not taken for a
// pair of some other shift.
TEST(RoundTrip, TheShiftSearchKeepsTheTextFromItsFirstCharacter) {
    struct Case {
        double markHz, shiftHz, snrDb;
        std::uint32_t seed;
    };
    const Case cases[] = {
        {1000, 170, 10, 51}, {1000, 425, 10, 52}, {1000, 850, 10, 53}, {600, 425, 0, 54},
        {1500, 850, 0, 55},  {2125, 170, 0, 56},  {1000, 170, 0, 2},   {1500, 425, 0, 1},
    };
    for (const Case& c : cases) {
        Trial trial;
        trial.signal.markHz = c.markHz;
        trial.signal.shiftHz = c.shiftHz;
        trial.receiver.tones.autoMark = true;
        trial.receiver.tones.autoShift = true;
        trial.channel.snrDb = c.snrDb;
        trial.channel.seed = c.seed;
        EXPECT_EQ(codeErrorRate(trial, 400, c.seed), 0.0)
            << c.markHz << " Hz, shift " << c.shiftHz << ", " << c.snrDb << " dB";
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

// A pair found only after the text has begun, through the whole machine: what is heard again
// on it reaches the receive window in a burst that the UART takes whole, and prints as sent
// (no junk from the move, no letters in figures after it). A mark idling beside noise before
// the text is not taken for the mark of a pair of another shift, nor a lone mark for the space
// of a pair below it.
TEST(RoundTrip, APairFoundLatePrintsFromTheFirstCharacterThroughTheWholeMachine) {
    struct Case {
        double markHz, shiftHz, offsetHz, snrDb;
        std::uint32_t seed;
        bool autoMark;
    };
    const Case cases[] = {
        {1000, 425, 0, 10, 4, true},    // a junk letter and misframed characters after the lock
        {1000, 170, 0, 0, 2, true},     // locked on the idling mark and noise 850 Hz above it
        {600, 850, 0, 10, 5, true},     // the same, at +10 dB
        {2125, 170, 100, 0, 5, false},  // the lone mark taken for the space of a pair 170 Hz below
    };
    for (const Case& c : cases) {
        channel::Scene scene;
        scene.text = channel::stationText(1000, c.seed);
        scene.signal.markHz = c.markHz;
        scene.signal.shiftHz = c.shiftHz;
        scene.channel.offsetHz = c.offsetHz;
        scene.channel.snrDb = c.snrDb;
        scene.channel.seed = c.seed;
        const channel::SceneAudio made = channel::renderScene(scene);
        tu::Settings settings;
        settings.autoMark = c.autoMark;
        settings.autoShift = c.autoMark;
        const auto run = channel::runTerminal(
            settings, std::make_unique<tu::SampleBuffer>(made.audio), nullptr, "0.5 key F1\n");
        EXPECT_EQ(
            channel::characterErrors(channel::printedUnshiftingOnSpace(made.codes), run.transcript)
                .errors,
            0u)
            << c.markHz << " Hz, shift " << c.shiftHz << ", offset " << c.offsetHz << ", "
            << c.snrDb << " dB";
    }
}

// Decoding that begins in the middle of a stream, as when the receiver starts while a station
// is sending: a space data bit passes for a start bit, and a UART reads the characters after
// it a few bits off until the line happens to bring it back. Here what follows the first
// character begun after the receiver's start comes whole, at every point of the character.
TEST(RoundTrip, JoiningAStreamInTheMiddleFindsTheCharactersFrame) {
    for (const std::uint32_t seed : {1u, 2u}) {
        channel::Scene scene;
        scene.text = channel::stationText(200, seed);
        scene.signal.leadSeconds = 0;
        scene.channel.snrDb = 10;
        scene.channel.seed = seed;
        const channel::SceneAudio made = channel::renderScene(scene);
        for (std::int64_t join = 4000; join < 4000 + 1320; join += 110) {
            tu::AfskDemodulator demodulator({});
            demodulator.setFrame(tu::Frame::from(pc::lineSettingsFrom(2560, 0x04)));
            std::vector<tu::DecodedCharacter> decoded;
            const auto audio =
                std::span<const float>(made.audio).subspan(static_cast<std::size_t>(join));
            for (std::size_t i = 0; i < audio.size(); i += 160)
                demodulator.push(audio.subspan(i, std::min<std::size_t>(160, audio.size() - i)),
                                 decoded);
            demodulator.finish(decoded);
            std::vector<std::uint8_t> sent, received;
            for (std::size_t k = 0; k < made.codes.size(); ++k) {
                if (made.keyed[k].startSample >= join) sent.push_back(made.codes[k]);
            }
            for (const auto& d : decoded)
                received.push_back(d.errors & pc::lsr::framingError ? 0x03 : d.byte);
            // (the character the start fell in may come, misread, or not)
            EXPECT_LE(channel::characterErrors(asText(sent), asText(received)).errors, 1u)
                << "seed " << seed << ", from sample " << join;
        }
    }
}

// What else is on the frequency, through the scene the channel simulator renders: the codes
// of the wanted station, decided in the receiver's blocks.
double sceneErrorRate(const channel::Scene& scene) {
    const channel::SceneAudio made = channel::renderScene(scene);
    tu::AfskDemodulator demodulator({});
    demodulator.setFrame(tu::Frame::from(pc::lineSettingsFrom(2560, 0x04)));
    std::vector<tu::DecodedCharacter> decoded;
    for (std::size_t i = 0; i < made.audio.size(); i += 160)
        demodulator.push(std::span<const float>(made.audio)
                             .subspan(i, std::min<std::size_t>(160, made.audio.size() - i)),
                         decoded);
    demodulator.finish(decoded);
    std::vector<std::uint8_t> received;
    for (const auto& d : decoded)
        received.push_back(d.errors & pc::lsr::framingError ? 0x03 : d.byte);
    return channel::characterErrors(asText(made.codes), asText(received)).rate();
}

// A stronger neighbour, a carrier beside or between the tones, or one tone held 20 dB down: the
// tracker stays on the wanted pair and the squelch stays open.
TEST(RoundTrip, NeighboursCarriersAndAFadedToneDoNotTakeTheReceiverAway) {
    struct Case {
        const char* name;
        std::optional<channel::Neighbour> neighbour;
        std::vector<channel::Carrier> carriers;
        std::optional<channel::ToneFade> fade;
    };
    const Case cases[] = {
        {"neighbour +6 dB, 250 Hz above", channel::Neighbour{250, 6, 2}, {}, {}},
        {"neighbour +6 dB, 250 Hz below", channel::Neighbour{-250, 6, 2}, {}, {}},
        {"carrier +6 dB midway", {}, {{2210, 6}}, {}},
        {"carrier on the lower reference", {}, {{1955, 0}}, {}},
        {"carrier +10 dB at 2500 Hz", {}, {{2500, 10}}, {}},
        {"space 20 dB down", {}, {}, channel::ToneFade{2295, 20, 170}},
        {"mark 20 dB down", {}, {}, channel::ToneFade{2125, 20, 170}},
    };
    for (const Case& c : cases) {
        channel::Scene scene;
        scene.text = channel::stationText(700, 14);
        scene.channel.snrDb = 10;
        scene.channel.seed = 33;
        scene.neighbour = c.neighbour;
        scene.channel.carriers = c.carriers;
        scene.channel.toneFade = c.fade;
        EXPECT_LT(sceneErrorRate(scene), 0.01) << c.name;
    }
}

// A NaN and an infinity in a recording cost a character or two, not the rest of it.
TEST(RoundTrip, ASampleThatIsNoAudioCostsACharacterOrTwo) {
    channel::Scene scene;
    scene.text = channel::stationText(300, 15);
    scene.channel.snrDb = 10;
    scene.nanAt = {10.0};
    scene.infAt = {30.0};
    const channel::SceneAudio made = channel::renderScene(scene);
    tu::AfskDemodulator demodulator({});
    demodulator.setFrame(tu::Frame::from(pc::lineSettingsFrom(2560, 0x04)));
    std::vector<tu::DecodedCharacter> decoded;
    demodulator.push(made.audio, decoded);
    demodulator.finish(decoded);
    std::vector<std::uint8_t> received;
    for (const auto& d : decoded)
        received.push_back(d.errors & pc::lsr::framingError ? 0x03 : d.byte);
    const auto errors = channel::characterErrors(asText(made.codes), asText(received));
    EXPECT_LE(errors.errors, 4u);
    EXPECT_GE(received.size() + 4, made.codes.size());
}

}  // namespace
