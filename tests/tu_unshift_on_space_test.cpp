// Unshift on space: where the FIGS goes that keeps our figures readable to receivers that
// unshift, where the LTRS goes that reads senders counting on it, and the line kept busy for
// the added FIGS so that the program's characters are paced by it.
#include "tu/unshift_on_space.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/session.h"
#include "tu/wav_writer.h"

namespace {

constexpr std::uint8_t F = tu::murrayFigs, L = tu::murrayLtrs, S = tu::murraySpace;
constexpr std::uint8_t cr = 8, lf = 2, one = 23, two = 19, r = 10;

TEST(UnshiftOnSpace, AFigsGoesBeforeTheFirstCaseCodeAfterASpaceSentInFigures) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> codes;
        std::vector<int> figsBefore;  // indices of the codes that get a FIGS first
    };
    const Case cases[] = {
        {"1 2: before the 2", {F, one, S, two}, {3}},
        {"1  2: once after two spaces", {F, one, S, S, two, S, two}, {4, 6}},
        {"1 CR LF 2: either-case codes wait", {F, one, S, cr, lf, two}, {5}},
        {"letters: never", {r, S, r, S, r}, {}},
        {"1 then LTRS R: the program's own shift", {F, one, S, L, r}, {}},
        {"1 FIGS 2: the program's own shift", {F, one, S, F, two}, {}},
        {"a space before the FIGS", {S, F, one}, {}},
    };
    for (const Case& c : cases) {
        tu::FiguresAfterSpace sender;
        std::vector<int> got;
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            if (sender.figsNeededBefore(c.codes[i])) got.push_back(static_cast<int>(i));
        }
        EXPECT_EQ(got, c.figsBefore) << c.what;
    }
}

TEST(UnshiftOnSpace, AnLtrsFollowsEachSpaceDecodedInFigures) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> codes;
        std::vector<int> ltrsAfter;
    };
    const Case cases[] = {
        {"599 599 NR", {F, one, S, one, S, r}, {2}},
        {"letters", {r, S, r}, {}},
        {"FIGS again after the space", {F, one, S, F, two, S, r}, {2, 5}},
        {"an LTRS of the sender's own", {F, one, L, S, r}, {}},
    };
    for (const Case& c : cases) {
        tu::LettersAfterSpace receiver;
        std::vector<int> got;
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            if (receiver.ltrsNeededAfter(c.codes[i])) got.push_back(static_cast<int>(i));
        }
        EXPECT_EQ(got, c.ltrsAfter) << c.what;
    }
}

// The machine times of the program's characters on the line, from the log's tx events, when
// "1 23" is typed at 45 baud through the software TU.
std::vector<double> txTimes(bool figsAfterSpace) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* log = open_memstream(&buffer, &size);
    {
        app::SessionConfig config;
        app::SoftwareTuLine line;
        line.settings.figsAfterSpace = figsAfterSpace;
        line.output = std::make_unique<tu::WavWriter>("/dev/null", 8000);
        config.line = std::move(line);
        config.scenario = line::parseScenario(
            "0.5 key F1\n1 key F5\n1.5 type 1 23\n4 key F10\n5 end\n", "test.scn");
        config.log = app::borrowedFile(log);
        app::Session(std::move(config)).run();
    }
    std::fclose(log);
    std::vector<double> times;
    const std::string text(buffer, size);
    std::free(buffer);
    for (std::size_t at = text.find(" tx "); at != std::string::npos;
         at = text.find(" tx ", at + 1))
        times.push_back(std::stod(text.substr(text.rfind('\n', at) + 1)));
    return times;
}

TEST(UnshiftOnSpace, TheAddedFigsKeepsTheLineBusyForItsFrameAndTheLogShowsTheProgramsBytes) {
    const double frame = 7.5 / (115200.0 / 2560);
    for (const bool figsAfterSpace : {true, false}) {
        const std::vector<double> times = txTimes(figsAfterSpace);
        ASSERT_EQ(times.size(), 5u) << "FIGS 1 space 2 3, as the program sent them";
        // The FIGS goes out where the 2 was due, and the 2 a frame later: the 3 waits for it.
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_NEAR(times[i] - times[i - 1], i == 4 && figsAfterSpace ? 2 * frame : frame,
                        0.002)
                << figsAfterSpace << " " << i;
        }
    }
}

}  // namespace
