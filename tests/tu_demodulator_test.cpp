// The demodulator's parts: matched filters, threshold correction, the pair finder, frames, and
// the character decisions on clean signals whose every character is known.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "afsk_signal.h"
#include "channel_model.h"
#include "pc/uart.h"
#include "station_text.h"
#include "support/tone_correlator.h"
#include "tu/afsk_demodulator.h"
#include "tu/frame.h"
#include "tu/input_ring.h"
#include "tu/threshold_corrector.h"
#include "tu/tone_finder.h"
#include "tu/tone_front_end.h"
#include "voice_like.h"

namespace {

constexpr int rate = 8000;
const pc::LineSettings murray45 = pc::lineSettingsFrom(2560, 0x04);
const pc::LineSettings ascii110 = pc::lineSettingsFrom(1047, 0x3E);

std::vector<float> tone(double hz, double amplitude, int samples) {
    std::vector<float> out(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
    return out;
}

TEST(ToneCorrelator, PassesItsToneAndRejectsTheOtherOfThePair) {
    struct Case {
        double inputHz;
        double low, high;  // the envelope's range, for amplitude 0.5
    };
    const Case cases[] = {
        {2125, 0.49, 0.51},  // its own tone: the amplitude
        {2135, 0.44, 0.48},  // 10 Hz off: a little less
        {2295, 0.00, 0.04},  // the space tone, 170 Hz away, a bit long
        {2215, 0.00, 0.10},  // half way
        {1000, 0.00, 0.01},
    };
    for (const Case& c : cases) {
        support::ToneCorrelator filter(2125, rate, 178);
        float envelope = 0;
        for (const float s : tone(c.inputHz, 0.5, 2000))
            envelope = filter.push(s);
        EXPECT_GE(envelope, c.low) << c.inputHz;
        EXPECT_LE(envelope, c.high) << c.inputHz;
    }
}

TEST(ThresholdCorrection, MovesTheThresholdToHalfTheStrongerTone) {
    struct Case {
        float mark, space;
        tu::ToneLevels levels;
        bool plainSaysMark, correctedSaysMark;
    };
    const Case cases[] = {
        {0.9f, 0.1f, {1.0f, 1.0f}, true, true},  // equal levels: the plain comparison
        {0.1f, 0.9f, {1.0f, 1.0f}, false, false},
        {0.3f, 0.1f, {1.0f, 0.1f}, true, false},   // space faded: mark well below its level
        {0.7f, 0.1f, {1.0f, 0.1f}, true, true},    // … and above half of it
        {0.1f, 0.35f, {0.1f, 1.0f}, false, true},  // mark faded, space below half its level
        {0.1f, 0.6f, {0.1f, 1.0f}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mark - c.space > 0, c.plainSaysMark) << c.mark << " " << c.space;
        EXPECT_EQ(tu::correctedMetric(c.mark, c.space, c.levels) > 0, c.correctedSaysMark)
            << c.mark << " " << c.space;
    }
}

TEST(ThresholdCorrection, LevelsComeFromEachBitsStrongerFilter) {
    tu::LevelEstimator levels;
    levels.add(0.8f, 0.1f);
    levels.add(0.6f, 0.2f);
    levels.add(0.1f, 0.3f);
    EXPECT_FLOAT_EQ(levels.levels().mark, 0.7f);
    EXPECT_FLOAT_EQ(levels.levels().space, 0.3f);
    tu::LevelEstimator onlyMark;
    onlyMark.add(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(onlyMark.levels().space, 0.5f);  // not seen: as strong as the other
}

TEST(ThresholdCorrection, VariationIsTheSpreadOfATonesLevelBeyondNoise) {
    struct Case {
        std::vector<float> marks;
        float noisePower, low, high;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 0, 0, 1e-3f},                // steady
        {{0.2f, 0.8f, 0.2f, 0.8f}, 0, 0.59f, 0.61f},      // flutter: 0.3 about 0.5
        {{0.2f, 0.8f, 0.2f, 0.8f}, 0.05f, 0.39f, 0.41f},  // a part of it noise
        {{0.4f, 0.6f}, 0.02f, 0, 1e-3f},                  // all of it noise
        {{0.5f}, 0, 0, 0},                                // one sample tells nothing
    };
    for (const Case& c : cases) {
        tu::LevelEstimator levels;
        for (const float m : c.marks)
            levels.addMark(m);
        EXPECT_GE(levels.markVariation(c.noisePower), c.low) << c.marks.size();
        EXPECT_LE(levels.markVariation(c.noisePower), c.high) << c.marks.size();
        EXPECT_EQ(levels.spaceVariation(0), 0);
    }
}

TEST(PairFinder, FindsTheStrongestPairAShiftApart) {
    // A spectrum in 1 Hz bins of unit noise with keyed tones of the given powers added.
    struct Tone {
        double hz, power;
    };
    struct Case {
        std::vector<Tone> tones;
        double expectLowHz;
    };
    const Case cases[] = {
        {{{700, 50}, {870, 50}}, 700},
        {{{2900, 50}, {3070, 50}}, 2900},
        {{{1000, 80}, {1500, 30}, {1670, 30}}, 1500},  // a pair beats a stronger lone tone
        {{{1200, 10}, {1370, 10}, {2000, 40}, {2170, 40}}, 2000},
    };
    for (const Case& c : cases) {
        std::vector<float> bins(4000, 1.0f);
        for (const Tone& t : c.tones) {
            // A keyed tone's power spreads over about the baud rate.
            for (int f = -40; f <= 40; ++f)
                bins[static_cast<std::size_t>(t.hz + f)] +=
                    static_cast<float>(t.power / 25 * std::exp(-f * f / 200.0));
        }
        const tu::PowerSpectrum spectrum(bins, 1.0);
        tu::PairSearch search;
        search.highestHz = 3000;
        search.noisePerBand = 2 * search.halfWidthHz;
        const tu::PairFound found = tu::findStrongestPair(spectrum, search);
        EXPECT_NEAR(found.lowHz, c.expectLowHz, 1) << c.expectLowHz;
    }
}

TEST(Frame, FromTheUartsSettings) {
    const tu::Frame m45 = tu::Frame::from(murray45);
    EXPECT_NEAR(m45.baud, 45.0, 1e-9);
    EXPECT_EQ(m45.bitsBeforeStop(), 6);
    EXPECT_EQ(m45.stopHalfBits, 3);
    const tu::Frame a110 = tu::Frame::from(ascii110);
    EXPECT_NEAR(a110.baud, 110.03, 0.005);
    EXPECT_EQ(a110.bitsBeforeStop(), 9);
    EXPECT_FALSE(tu::Frame::from(pc::lineSettingsFrom(12, 0x03)).decodable());  // 9600 baud
    struct Case {
        std::uint8_t character;
        pc::Parity parity;
        bool bit;
    };
    const Case cases[] = {
        {0x41, pc::Parity::space, false}, {0x41, pc::Parity::mark, true},
        {0x41, pc::Parity::even, false},  {0x43, pc::Parity::even, true},
        {0x41, pc::Parity::odd, true},    {0xC1, pc::Parity::odd, true},  // bit 7 is not data
    };
    for (const Case& c : cases)
        EXPECT_EQ(tu::parityBitOf(c.character, 7, c.parity), c.bit) << int{c.character};
}

// Decodes a clean signal in the frame given.
std::vector<tu::DecodedCharacter> decode(const std::vector<float>& audio,
                                         const pc::LineSettings& line,
                                         tu::DemodulatorSettings settings = {}) {
    tu::AfskDemodulator demodulator(settings);
    demodulator.setFrame(tu::Frame::from(line));
    std::vector<tu::DecodedCharacter> out;
    demodulator.push(audio, out);
    return out;
}

std::vector<std::uint8_t> bytesOf(const std::vector<tu::DecodedCharacter>& characters) {
    std::vector<std::uint8_t> bytes;
    for (const auto& c : characters) {
        EXPECT_EQ(c.errors, 0) << "at sample " << c.sample;
        bytes.push_back(c.byte);
    }
    return bytes;
}

const std::vector<std::uint8_t> murrayCodes{31, 14, 23, 4,  14, 23, 4,  9, 1,
                                            4,  27, 23, 19, 31, 3,  25, 8, 2};

TEST(Demodulator, DecodesBothRatesOnTheFortyFiveBaudLine) {
    for (const double baud : {45.0, 45.45}) {
        channel::SignalSettings signal;
        signal.baud = baud;
        EXPECT_EQ(bytesOf(decode(channel::afskSignal(murrayCodes, signal), murray45)), murrayCodes)
            << baud;
    }
}

TEST(Demodulator, DeliversEachCharacterAtTheMiddleOfItsFirstStopBit) {
    channel::SignalSettings signal;
    signal.baud = 45.0;
    signal.leadSeconds = 1.0;
    const auto decoded = decode(channel::afskSignal(murrayCodes, signal), murray45);
    ASSERT_EQ(decoded.size(), murrayCodes.size());
    const double bit = rate / 45.0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const double expected = rate * 1.0 + (static_cast<double>(i) * 7.5 + 6.5) * bit;
        // The tone changes glide over a fifth of a bit; the decision centres on the glide.
        EXPECT_NEAR(static_cast<double>(decoded[i].sample), expected, 0.15 * bit) << i;
    }
}

// Each character's confidence: high where the line is clean, and in deep noise low on the
// characters read wrong against those read right.
TEST(Demodulator, ACharactersConfidenceTellsTheMisreadFromTheRest) {
    std::vector<std::uint8_t> codes;
    for (int k = 0; k < 40; ++k)
        codes.insert(codes.end(), murrayCodes.begin(), murrayCodes.end());
    channel::SignalSettings signal;
    const auto clean = decode(channel::afskSignal(murrayCodes, signal), murray45);
    ASSERT_EQ(clean.size(), murrayCodes.size());
    for (const tu::DecodedCharacter& c : clean)
        EXPECT_GT(c.confidence, 0.5) << "at sample " << c.sample;

    channel::ChannelSettings noisy;
    noisy.snrDb = -9;
    const auto decoded = decode(
        channel::passThroughChannel(channel::afskSignal(codes, signal), rate, noisy), murray45);
    // Each character by where it was delivered: the middle of its first stop bit.
    const double period = 7.5 * rate / signal.baud;
    double right = 0, wrong = 0;
    int rights = 0, wrongs = 0;
    for (const tu::DecodedCharacter& c : decoded) {
        const double at = (static_cast<double>(c.sample) - rate * signal.leadSeconds) / period;
        const auto k = static_cast<std::size_t>(std::max(0.0, std::round(at - 6.5 / 7.5)));
        if (k >= codes.size()) continue;
        const bool read = c.byte == codes[k] && c.errors == 0;
        (read ? right : wrong) += c.confidence;
        ++(read ? rights : wrongs);
    }
    ASSERT_GT(wrongs, 10);
    ASSERT_GT(rights, 500);
    EXPECT_GT(right / rights, 2 * (wrong / wrongs));
}

TEST(Demodulator, DecodesSevenBitsWithSpaceParityAtOneHundredTenBaud) {
    channel::SignalSettings signal;
    signal.baud = 110.03;
    signal.dataBits = 7;
    signal.parity = pc::Parity::space;
    signal.stopBits = 2;
    const std::vector<std::uint8_t> text{'H', 'e', 'l', 'l', 'o', ' ', '1', '1', '0', '\r', '\n'};
    EXPECT_EQ(bytesOf(decode(channel::afskSignal(text, signal), ascii110)), text);
}

TEST(Demodulator, FollowsOffsetsAndFindsAnyMarkWhenAsked) {
    struct Case {
        double sentMarkHz, setMarkHz;
        bool autoMark, reverse;
    };
    const Case cases[] = {
        {2225, 2125, false, false},                            // 100 Hz above
        {2025, 2125, false, false},                            // 100 Hz below
        {700, 2125, true, false},                              // anywhere, found
        {2950, 1000, true, false},  {1500, 2125, true, true},  // reversed: mark 1670, space 1500
    };
    for (const Case& c : cases) {
        channel::SignalSettings signal;
        signal.markHz = c.sentMarkHz;
        signal.reverse = c.reverse;
        signal.leadSeconds = 1.5;
        tu::DemodulatorSettings settings;
        settings.tones.markHz = c.setMarkHz;
        settings.tones.autoMark = c.autoMark;
        settings.tones.reverse = c.reverse;
        tu::AfskDemodulator demodulator(settings);
        demodulator.setFrame(tu::Frame::from(murray45));
        std::vector<tu::DecodedCharacter> out;
        demodulator.push(channel::afskSignal(murrayCodes, signal), out);
        EXPECT_EQ(bytesOf(out), murrayCodes) << c.sentMarkHz;
        EXPECT_NEAR(demodulator.markHz(), c.sentMarkHz + (c.reverse ? 170 : 0), 5) << c.sentMarkHz;
    }
}

// --mark auto without a shift finds the shift as well, from the first characters (the mark
// alone, before them, fits any shift): the text after them comes whole, on the tones sent,
// at +10 dB.
TEST(Demodulator, FindsTheShiftAmongTheCommonOnesWithTheMark) {
    for (const double shift : {170.0, 425.0, 850.0}) {
        channel::SignalSettings signal;
        signal.markHz = 1200;
        signal.shiftHz = shift;
        const std::vector<std::uint8_t> codes = channel::murrayCodesOf(channel::stationText(60, 7));
        tu::DemodulatorSettings settings;
        settings.tones.autoMark = true;
        settings.tones.autoShift = true;
        tu::AfskDemodulator demodulator(settings);
        demodulator.setFrame(tu::Frame::from(murray45));
        std::vector<tu::DecodedCharacter> out;
        channel::ChannelSettings noisy;
        noisy.snrDb = 10;
        demodulator.push(
            channel::passThroughChannel(channel::afskSignal(codes, signal), rate, noisy), out);
        EXPECT_NEAR(demodulator.markHz(), 1200, 5) << shift;
        EXPECT_NEAR(demodulator.spaceHz(), 1200 + shift, 5) << shift;
        ASSERT_GE(out.size(), codes.size() - 8) << shift;
        const std::vector<std::uint8_t> tail(codes.end() - 40, codes.end());
        std::vector<std::uint8_t> got;
        for (auto c = out.end() - 40; c != out.end(); ++c)
            got.push_back(c->byte);
        EXPECT_EQ(got, tail) << shift;
    }
}

// The filters' output does not depend on where the ring wraps: a block of the decimator that
// the ring's end and start split is summed as any other.
TEST(ToneFrontEnd, GivesTheSameOutputWhereverTheRingWraps) {
    channel::ChannelSettings noisy;
    noisy.snrDb = 5;
    const std::vector<float> audio = channel::passThroughChannel(
        channel::afskSignal(channel::murrayCodesOf(channel::stationText(20, 6)), {}), rate, noisy);
    const auto filtered = [&](std::size_t start) {
        tu::InputRing ring(tu::ToneFrontEnd::heldSeconds * rate);
        ring.push(std::vector<float>(start, 0.0f));
        tu::ToneFrontEnd frontEnd({}, ring, ring.end());
        std::vector<tu::ToneSample> out;
        for (std::size_t at = 0; at < audio.size(); at += 160) {
            ring.push(std::span<const float>(audio).subspan(
                at, std::min<std::size_t>(160, audio.size() - at)));
            frontEnd.take(ring.end(), out);
        }
        std::vector<float> values;
        for (const tu::ToneSample& s : out)
            values.insert(values.end(), {s.mark, s.space, s.noiseBelow, s.noiseAbove});
        return values;
    };
    const std::vector<float> unwrapped = filtered(0);
    ASSERT_FALSE(unwrapped.empty());
    for (const std::size_t start : {std::size_t{3}, std::size_t{5}, std::size_t{7}})
        EXPECT_EQ(filtered(tu::ToneFrontEnd::heldSeconds * rate - start), unwrapped) << start;
}

// On the receiver's ring, started at any of its samples (and so with the ring wrapping
// anywhere within a block, or within the second its keying test looks back over), a
// demodulator decides as one on a ring of its own does; what the ring held before it began (a
// strong signal elsewhere in the band) is not read. Its pair is found late (--mark auto), so
// that what it heard first is heard again from the ring.
TEST(Demodulator, OnTheReceiversRingDecidesAsOnItsOwnFromWhereverItStarts) {
    channel::SignalSettings signal;
    signal.markHz = 1500;
    signal.leadSeconds = 0.3;
    const std::vector<std::uint8_t> codes = channel::murrayCodesOf(channel::stationText(80, 4));
    channel::ChannelSettings noisy;
    noisy.snrDb = 10;
    const std::vector<float> audio =
        channel::passThroughChannel(channel::afskSignal(codes, signal), rate, noisy);
    channel::SignalSettings before;
    before.markHz = 915;
    const std::vector<float> earlier =
        channel::afskSignal(channel::murrayCodesOf(channel::stationText(40, 5)), before);
    tu::DemodulatorSettings settings;
    settings.tones.autoMark = true;
    const auto decoded = [&](tu::AfskDemodulator& demodulator) {
        demodulator.setFrame(tu::Frame::from(murray45));
        std::vector<tu::DecodedCharacter> out;
        for (std::size_t at = 0; at < audio.size(); at += 160)
            demodulator.push(std::span<const float>(audio).subspan(
                                 at, std::min<std::size_t>(160, audio.size() - at)),
                             out);
        demodulator.finish(out);
        return out;
    };
    tu::AfskDemodulator alone(settings);
    const std::vector<tu::DecodedCharacter> expected = decoded(alone);
    ASSERT_GE(expected.size(), codes.size() - 10);
    const std::size_t held = tu::ToneFrontEnd::heldSeconds * rate;
    for (const std::size_t start : {std::size_t{1}, std::size_t{3}, held - 4, held - 5000}) {
        tu::InputRing ring(held);
        for (std::size_t pushed = 0; pushed < start;) {
            const std::size_t n = std::min(start - pushed, earlier.size());
            ring.push(std::span<const float>(earlier).first(n));
            pushed += n;
        }
        tu::AfskDemodulator shared(settings, ring, ring.end());
        EXPECT_EQ(decoded(shared), expected) << "from sample " << start;
    }
}

// A signal keyed bit by bit at 45 baud: each character of `pattern` one bit, '1' mark, '0'
// space, after half a second of mark.
std::vector<float> keyedBits(const std::string& pattern) {
    std::vector<std::uint8_t> none;
    channel::SignalSettings idle;
    idle.leadSeconds = 0.5;
    std::vector<float> audio = channel::afskSignal(none, idle);
    audio.resize(rate / 2);
    const double bit = rate / 45.0;
    double phase = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(pattern.size() * bit); ++i) {
        const double hz =
            pattern[static_cast<std::size_t>(static_cast<double>(i) / bit)] == '1' ? 2125 : 2295;
        audio.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * phase)));
        phase += hz / rate;
    }
    return audio;
}

TEST(Demodulator, ReportsFramingErrorsAndBreaksAsTheUartWould) {
    struct Case {
        const char* name;
        std::string bits;                            // start, data from the lowest bit, stop …
        std::vector<tu::DecodedCharacter> expected;  // samples and confidences not compared
    };
    const std::string idle(30, '1');
    const Case cases[] = {
        {"a stop bit at space",
         "0"
         "10000"
         "0"
         "1" +
             idle,
         {{0, 0x01, pc::lsr::framingError}}},
        {"a whole frame of space, then mark",
         std::string(20, '0') + idle,
         {{0, 0x00, pc::lsr::framingError | pc::lsr::breakInterrupt}}},
        {"a break, then a character",
         std::string(20, '0') +
             "111"
             "0"
             "00011"
             "11" +
             idle,
         {{0, 0x00, pc::lsr::framingError | pc::lsr::breakInterrupt}, {0, 0x18, 0}}},
    };
    for (const Case& c : cases) {
        tu::DemodulatorSettings settings;
        settings.decisions.gate.squelch = false;
        auto decoded = decode(keyedBits(c.bits), murray45, settings);
        for (auto& d : decoded) {
            d.sample = 0;
            // (a frame that does not close is read with no confidence)
            EXPECT_EQ(d.confidence == 0, (d.errors & pc::lsr::framingError) != 0) << c.name;
            d.confidence = 1;
        }
        EXPECT_EQ(decoded, c.expected) << c.name;
    }
}

TEST(Demodulator, KeepsARegularStreamInFrameThroughTheTroughsOfDeepQsb) {
    // 30 dB deep at 0.2 Hz, peak +15 dB: deep in each trough many characters are misread, but
    // as the signal comes back up out of it each one is still read where it was sent, as on the
    // way down (a stream framed on a data bit loses characters for a second or more).
    std::mt19937 random(5);
    std::vector<std::uint8_t> codes(1200);
    for (auto& code : codes)
        code = static_cast<std::uint8_t>(random() % 32);
    channel::SignalSettings signal;
    const std::vector<std::vector<std::uint8_t>> overs{codes};
    const channel::Transmission sent = channel::afskTransmission(overs, signal, false);
    channel::ChannelSettings qsb;
    qsb.snrDb = 15;
    qsb.qsb = channel::Qsb{30, 0.2};
    const auto decoded = decode(channel::passThroughChannel(sent.audio, rate, qsb), murray45);
    const double bit = rate / signal.baud;
    int lifting = 0, lost = 0;
    std::size_t next = 0;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const auto start = static_cast<double>(sent.keyed[k].startSample);
        // (the fade's phase: 0 at the peak, 0.5 in the trough)
        const double phase = std::fmod(start / rate * 0.2, 1.0);
        const double stop = start + 6.5 * bit;
        while (next < decoded.size() && static_cast<double>(decoded[next].sample) < stop - bit / 2)
            ++next;
        const bool there =
            next < decoded.size() && static_cast<double>(decoded[next].sample) < stop + bit / 2;
        if (phase >= 0.55) {
            ++lifting;
            lost += there ? 0 : 1;
        }
    }
    ASSERT_GT(lifting, 500);
    EXPECT_LE(lost, lifting / 25) << "of " << lifting << " characters lifting out of the trough";
}

TEST(Squelch, NoiseAlonePrintsNothingAndASignalInNoiseOpensIt) {
    // Noise as strong as a signal of amplitude 0.5 would be at 0 dB in 3 kHz.
    const auto noisy = channel::whiteNoise(60 * rate, 0.125 * rate / 6000.0, 9);
    EXPECT_LE(decode(noisy, murray45).size(), 1u);

    tu::DemodulatorSettings open;
    open.decisions.gate.squelch = false;
    EXPECT_GT(decode(noisy, murray45, open).size(), 100u);  // what the squelch keeps out

    channel::SignalSettings signal;
    channel::ChannelSettings weak;
    weak.snrDb = -6;
    const auto received =
        decode(channel::passThroughChannel(channel::afskSignal(murrayCodes, signal), rate, weak),
               murray45);
    EXPECT_GE(received.size(), murrayCodes.size() - 2);
}

// A sender that keys its carrier with its first start bit and drops it with its last stop bit,
// over after over with noise between: each over's first character is decoded, though no mark
// came before it, and the noise after each carrier prints nothing, as it does before the first.
TEST(Demodulator, DecodesAnOversFirstCharacterWithoutAnyMarkBeforeIt) {
    // Four overs through noise; and four with digital silence before and between them, as a
    // recording made by software has (each carrier then rises out of exact zeros).
    const struct {
        std::optional<double> snrDb;
        std::size_t overs;
    } cases[] = {{20.0, 4}, {10.0, 4}, {3.0, 4}, {std::nullopt, 4}};
    for (const auto& c : cases) {
        const std::vector<std::vector<std::uint8_t>> overs(c.overs, murrayCodes);
        std::vector<std::uint8_t> sent;
        for (const auto& over : overs)
            sent.insert(sent.end(), over.begin(), over.end());
        channel::SignalSettings signal;
        signal.leadSeconds = 0;
        signal.quietBeforeSeconds = 2;
        signal.overGapSeconds = 2;
        channel::ChannelSettings noise;
        noise.snrDb = c.snrDb;
        noise.seed = 5;
        const auto received = channel::passThroughChannel(
            channel::afskTransmission(overs, signal, false).audio, rate, noise);
        // In 20 ms blocks, as the receiver hands them on: the tracker learns of the pair as
        // the audio comes.
        tu::AfskDemodulator demodulator({});
        demodulator.setFrame(tu::Frame::from(murray45));
        std::vector<tu::DecodedCharacter> out;
        for (std::size_t at = 0; at < received.size(); at += rate / 50)
            demodulator.push(std::span(received).subspan(
                                 at, std::min<std::size_t>(rate / 50, received.size() - at)),
                             out);
        demodulator.finish(out);
        EXPECT_EQ(bytesOf(out), sent) << (c.snrDb ? *c.snrDb : 99) << " dB";
    }
}

// A character is decided soon after its last bit, in every mode: the decision looks a few bits
// ahead, not the half second a whole-stream timing would want. Counted from the end of the stop
// bit, with the receiver's block of 20 ms on top.
TEST(Demodulator, DecidesACharacterWithin150MillisecondsOfItsLastBit) {
    for (const auto& line : {murray45, pc::lineSettingsFrom(1556, 0x04), ascii110}) {
        tu::AfskDemodulator demodulator({});
        const tu::Frame frame = tu::Frame::from(line);
        demodulator.setFrame(frame);
        const double afterLastBit =
            static_cast<double>(demodulator.latency()) / rate - 0.5 / frame.baud + 0.020;
        EXPECT_LE(afterLastBit, 0.150) << frame.baud;
        EXPECT_GT(afterLastBit, 0.040) << frame.baud;  // the levels' bits after it are read
    }
}

// Voice opens the squelch now and then, but it is no FSK signal: its harmonics spread over the
// band around the pair, and it raises both tones together where a keyed signal holds one while
// the other is off. Nor does --mark auto take its harmonics for a pair. At most three
// characters a minute come of four minutes of it, set pair or searched.
TEST(Squelch, VoiceOnTheFrequencyGivesAtMostThreeCharactersAMinute) {
    channel::ChannelSettings hiss;
    hiss.snrDb = 20;
    hiss.seed = 41;
    const auto voice =
        channel::passThroughChannel(channel::voiceLike(240 * rate, rate, 0.02, 76), rate, hiss);
    for (const bool autoMark : {false, true}) {
        tu::DemodulatorSettings settings;
        settings.tones.autoMark = autoMark;
        EXPECT_LE(decode(voice, murray45, settings).size(), 4u * 3u) << autoMark;
    }
}

}  // namespace
