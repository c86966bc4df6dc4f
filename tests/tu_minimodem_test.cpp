// Interoperability with an independent modem, minimodem, both ways: what our terminal unit
// sends is decoded by minimodem, and what minimodem sends is decoded by ours, at 45 and 110
// baud, and at 45.45 baud with 1, 1.5 and 2 stop bits. Skipped where minimodem is not
// installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "machine_decode.h"
#include "pc/uart.h"
#include "peer_command.h"
#include "station_text.h"
#include "support/test_directory.h"
#include "tu/afsk_transmitter.h"
#include "tu/audio_file_reader.h"
#include "tu/wav_writer.h"

namespace {

#define REQUIRE_MINIMODEM()                                                               \
    if (!channel::minimodemInstalled())                                                   \
    GTEST_SKIP() << "minimodem is not installed (Debian package minimodem): the test of " \
                    "interoperability with it is skipped"

// A directory of the test's own, whose files are named as the shell commands take them.
class Workspace {
  public:
    std::string operator/(const std::string& name) const {
        return (directory_.path() / name).string();
    }

  private:
    testing_support::TestDirectory directory_;
};

// Line ends as '\n' alone, and no blank lines or blanks at either end.
std::string normalised(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != '\r') out += c;
    }
    const auto first = out.find_first_not_of(" \n");
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(" \n") - first + 1);
}

// What minimodem sends of `text` with `options` (its mode and stop bits), at its own rate, 48
// kHz (our reader resamples it), as our reader gives it, after a second of silence: minimodem
// starts at once, and the silence gives the program's mode time to be chosen. Empty when
// minimodem failed.
std::vector<float> minimodemSends(const Workspace& work, const std::string& text,
                                  const std::string& options) {
    std::ofstream(work / "text.txt") << text << "\r\n";
    if (std::system(("minimodem --tx -q -f " + work / "theirs.wav" + " " + options +
                     " -M 2125 -S 2295 < " + work / "text.txt")
                        .c_str()) != 0)
        return {};
    tu::AudioFileReader reader(work / "theirs.wav");
    std::vector<float> audio(8000 + static_cast<std::size_t>(reader.length()), 0.0f);
    reader.read(std::span<float>(audio).subspan(8000));
    return audio;
}

struct Mode {
    const char* name;
    const char* key;               // at the menu
    const char* minimodemReceive;  // minimodem's options for the same line
    const char* minimodemSend;
    const char* text;
};

const Mode modes[] = {
    {"45 baud Murray", "F1", "--baudot --stopbits 1.5 45", "rtty", "CQ CQ DE URCALL 73"},
    // minimodem sends and takes the parity bit as an eighth data bit, always 0 here; it copies
    // our two stop bits as one and a pause.
    {"110 baud ASCII", "F3", "-8 --stopbits 1 110.03", "-8 --stopbits 2 110.03",
     "Hello from the 110 baud line"},
};

TEST(Minimodem, DecodesWhatOurTerminalUnitSends) {
    REQUIRE_MINIMODEM();
    for (const Mode& mode : modes) {
        Workspace work;
        const std::string keys = std::string("0.5 key ") + mode.key + "\n1 key F5\n1.5 type " +
                                 mode.text + "\\r\n12 key F10\n13 end\n";
        channel::runTerminal({}, nullptr, std::make_unique<tu::WavWriter>(work / "ours.wav", 8000),
                             keys);
        const std::string heard =
            channel::commandOutput("minimodem --rx -q -f " + work / "ours.wav" + " " +
                                   mode.minimodemReceive + " -M 2125 -S 2295 2>/dev/null");
        EXPECT_EQ(normalised(heard), mode.text) << mode.name;
    }
}

TEST(Minimodem, OurTerminalUnitDecodesWhatItSends) {
    REQUIRE_MINIMODEM();
    for (const Mode& mode : modes) {
        Workspace work;
        const auto audio = minimodemSends(work, mode.text, mode.minimodemSend);
        ASSERT_FALSE(audio.empty());
        const auto run = channel::runTerminal({}, std::make_unique<tu::SampleBuffer>(audio),
                                              nullptr, std::string("0.5 key ") + mode.key + "\n");
        EXPECT_EQ(normalised(run.transcript), mode.text) << mode.name;
    }
}

// Stop lengths a UART's programmed frame cannot all give (a 5-bit word has 1 or 1.5): our
// transmitter keyed directly, each character that many stop bits after the last, at 45.44
// baud (divisor 2535, the nearest to 45.45).
const double stopLengths[] = {1, 1.5, 2};
// Figures only inside call signs: minimodem unshifts on a blank, our terminal does not.
const char* const stationLine = "RYRYRY CQ CQ DE K1ABC K1ABC W7TTY AA9XX PSE K";

std::vector<float> ourTransmission(const std::string& text, double stopBits) {
    const pc::LineSettings line = pc::lineSettingsFrom(2535, 0x00);  // 5N1
    std::vector<float> audio;
    class Sink : public tu::SampleSink {
      public:
        explicit Sink(std::vector<float>& audio) : audio_(audio) {}
        int rate() const override { return 8000; }
        void write(std::span<const float> samples) override {
            audio_.insert(audio_.end(), samples.begin(), samples.end());
        }

      private:
        std::vector<float>& audio_;
    };
    tu::AfskTransmitter transmitter({}, std::make_unique<Sink>(audio));
    transmitter.setFrame(tu::Frame::from(line));
    const auto bit = static_cast<double>(line.bitTicks());
    pc::Ticks at = pc::ticksPerSecond / 2;
    transmitter.setKeyed(0, true);
    for (const std::uint8_t code : channel::murrayCodesOf(text + "\n")) {
        transmitter.renderUntil(at);
        transmitter.characterStarted(at, code, line);
        at += static_cast<pc::Ticks>(std::llround((6 + stopBits) * bit));
    }
    transmitter.renderUntil(at + pc::ticksPerSecond / 2);
    transmitter.finish(at + pc::ticksPerSecond / 2);
    return audio;
}

TEST(Minimodem, DecodesOurTransmitterAtEachStopLength) {
    REQUIRE_MINIMODEM();
    for (const double stopBits : stopLengths) {
        Workspace work;
        {
            tu::WavWriter wav(work / "ours.wav", 8000);
            wav.write(ourTransmission(stationLine, stopBits));
        }
        char options[64];
        std::snprintf(options, sizeof options, " --baudot --stopbits %g 45.45", stopBits);
        const std::string heard = channel::commandOutput(
            "minimodem --rx -q -f " + work / "ours.wav" + options + " -M 2125 -S 2295 2>/dev/null");
        EXPECT_EQ(normalised(heard), stationLine) << stopBits;
    }
}

// What minimodem sends at 45.45 baud with 1 and 2 stop bits, read by our receiver.
TEST(Minimodem, OurTerminalUnitDecodesItsTransmitterAtEachStopLength) {
    REQUIRE_MINIMODEM();
    for (const double stopBits : stopLengths) {
        Workspace work;
        char options[64];
        std::snprintf(options, sizeof options, "--baudot --stopbits %g 45.45", stopBits);
        const auto audio = minimodemSends(work, stationLine, options);
        ASSERT_FALSE(audio.empty());
        const auto run = channel::runTerminal({}, std::make_unique<tu::SampleBuffer>(audio),
                                              nullptr, "0.5 key F1\n");
        EXPECT_EQ(normalised(run.transcript), stationLine) << stopBits;
    }
}

}  // namespace

namespace {

// minimodem unshifts on space and sends figures without a FIGS after a space: with the FIGS
// our unit adds after a space, our figures reach it as typed, and unshifting on space as our
// unit does by default, its figures reach the program as sent. Without either, the fault shows
// as it would on the air.
constexpr const char* exchange = "UR RST 599 599 NR 001 001";

TEST(Minimodem, FiguresAfterASpaceSurviveItsUnshiftOnSpaceOnlyWithTheAddedFigs) {
    REQUIRE_MINIMODEM();
    const struct {
        bool figsAfterSpace;
        bool diddle;  // the idle line before and after the text carries shift codes
        const char* heard;
    } cases[] = {{true, false, exchange},
                 {true, true, exchange},
                 {false, false, "UR RST 599 TOO NR 001 PPQ"}};
    for (const auto& c : cases) {
        Workspace work;
        tu::Settings settings;
        settings.figsAfterSpace = c.figsAfterSpace;
        settings.diddle = c.diddle;
        channel::runTerminal(settings, nullptr,
                             std::make_unique<tu::WavWriter>(work / "ours.wav", 8000),
                             std::string("0.5 key F1\n1 key F5\n1.5 type ") + exchange +
                                 "\\r\n12 key F10\n13 end\n");
        const std::string heard =
            channel::commandOutput("minimodem --rx -q -f " + work / "ours.wav" +
                                   " --baudot --stopbits 1.5 45 -M 2125 -S 2295 2>/dev/null");
        EXPECT_EQ(normalised(heard), c.heard) << c.figsAfterSpace << c.diddle;
    }
}

TEST(Minimodem, ItsFiguresAfterASpaceReachTheProgramAsSentOnlyWithUsos) {
    REQUIRE_MINIMODEM();
    Workspace work;
    const auto audio = minimodemSends(work, exchange, "rtty");
    ASSERT_FALSE(audio.empty());
    const struct {
        bool ltrsAfterSpace;
        const char* shown;
    } cases[] = {{true, exchange}, {false, "UR RST 599 599 ,4 001 001"}};
    for (const auto& c : cases) {
        tu::Settings settings;
        settings.ltrsAfterSpace = c.ltrsAfterSpace;
        const auto run = channel::runTerminal(settings, std::make_unique<tu::SampleBuffer>(audio),
                                              nullptr, "0.5 key F1\n");
        EXPECT_EQ(normalised(run.transcript), c.shown) << c.ltrsAfterSpace;
    }
}

}  // namespace

namespace {

TEST(Minimodem, NoUsosSafeAndNoUsosReachTheTerminalUnit) {
    REQUIRE_MINIMODEM();
    Workspace work;
    std::ofstream(work / "keys.scn")
        << "0.5 key F1\n1 key F5\n1.5 type " << exchange << "\\r\n12 key F10\n13 end\n";
    const struct {
        const char* option;
        const char* heard;
    } sending[] = {{"", exchange}, {"--no-usos-safe", "UR RST 599 TOO NR 001 PPQ"}};
    for (const auto& c : sending) {
        ASSERT_EQ(
            std::system((std::string(RTTY_BINARY) + " --headless --script " + work / "keys.scn" +
                         " --log /dev/null --audio-out " + work / "ours.wav " + c.option)
                            .c_str()),
            0);
        EXPECT_EQ(normalised(channel::commandOutput(
                      "minimodem --rx -q -f " + work / "ours.wav" +
                      " --baudot --stopbits 1.5 45 -M 2125 -S 2295 2>/dev/null")),
                  c.heard)
            << c.option;
    }
    // The file last written has no FIGS after its spaces: our own receiver, which unshifts on
    // space by default, reads it as minimodem does, and keeping the case across a space
    // (--no-usos, or the settings file's usos = false) as typed.
    std::ofstream(work / "no_usos.conf") << "usos = false\n";
    for (const auto& [option, shown] :
         {std::pair<std::string, const char*>{"", "UR RST 599 TOO NR 001 PPQ"},
          {"--no-usos", exchange},
          {"--config " + work / "no_usos.conf", exchange},
          {"--config " + work / "no_usos.conf" + " --usos", "UR RST 599 TOO NR 001 PPQ"}}) {
        EXPECT_EQ(normalised(channel::commandOutput(std::string(RTTY_BINARY) +
                                                    " --headless --mode 45 --transcript - " +
                                                    option + " --audio-in " + work / "ours.wav")),
                  shown)
            << option;
    }
}

}  // namespace
