// The timestamped transcript of a whole run: received and typed text told apart, the status
// messages as text, no blank lines, each line with its UTC time from the run's start.
#include "line/timestamped_transcript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/session.h"

namespace {

std::string transcriptOf(const std::string& scenario) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    {
        app::SessionConfig config;
        config.scenario = line::parseScenario(scenario, "test.scn");
        config.transcript = app::borrowedFile(out);
        config.transcriptFormat = app::SessionConfig::TranscriptFormat::timestamped;
        config.startUtc = 1798098659;  // 2026-12-24T07:50:59Z
        app::Session(std::move(config)).run();
    }
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(TimestampedTranscript, TellsReceivedTypedAndStatusLinesApartEachWithItsUtcTime) {
    // HE received, then typed RY 12 and a new line, then C received after the return: the
    // program's menu, printed as a page of lines, is no status message.
    const std::string text = transcriptOf(
        "0.5 key F1\n1 rx 14\n1.2 rx 01\n1.5 key F5\n2 type RY 12\\r\n3 type 3\n4 key F10\n"
        "4.5 rx 1F\n4.7 rx 0E\n5 key F10\n5.5 key F10\n");
    EXPECT_EQ(text,
              "2026-12-24T07:51:00Z rx HE\n"
              "2026-12-24T07:51:00Z -- Transmitting...\n"
              "2026-12-24T07:51:01Z tx RY 12\n"
              "2026-12-24T07:51:02Z tx 3\n"
              "2026-12-24T07:51:03Z -- Receiving...\n"
              "2026-12-24T07:51:03Z rx C\n");
}

TEST(TimestampedTranscript, ALineCutAtTheWindowsRightEdgeGoesOnInALineOfItsOwn) {
    std::string scenario = "0.5 key F1\n";
    char event[32];
    for (int i = 0; i < 85; ++i) {
        std::snprintf(event, sizeof event, "%.2f rx 03\n", 1 + i * 0.2);
        scenario += event;
    }
    const std::string text = transcriptOf(scenario + "20 key F10\n20.5 key F10\n");
    // The row's 80 characters in parts of two seconds (ten characters), as they came; the
    // five after the edge a line of their own.
    std::string expected;
    for (int part = 0; part < 8; ++part) {
        std::snprintf(event, sizeof event, "2026-12-24T07:51:%02dZ rx%s ", 2 * part,
                      part ? "+" : "");
        expected += event + std::string(10, 'A') + "\n";
    }
    EXPECT_EQ(text, expected + "2026-12-24T07:51:16Z rx AAAAA\n");
}

TEST(TimestampedTranscript, ALineNotEndedIsWrittenWithinTwoSecondsAndContinuedWhenMoreComes) {
    // CQ DE at 1 s, a pause of three seconds, then W1, another pause, then AW and the line's
    // end: each part is in the transcript two seconds after its last character, not at the end.
    std::string scenario = "0.5 key F1\n";
    char event[32];
    const auto receive = [&](double at, const char* codes) {
        for (std::size_t i = 0; codes[i]; i += 2) {
            std::snprintf(event, sizeof event, "%.2f rx %.2s\n", at, codes + i);
            scenario += event;
            at += 0.2;
        }
    };
    receive(1, "0E1704090104");  // CQ DE and a blank
    receive(6, "131B17");        // W, FIGS, 1
    receive(10, "1F0313");       // LTRS, AW
    receive(12, "0802");         // CR LF
    scenario += "14 dump\n16 key F10\n16.5 key F10\n";
    const std::string text = transcriptOf(scenario);
    EXPECT_EQ(text,
              "2026-12-24T07:51:00Z rx CQ DE\n"
              "2026-12-24T07:51:05Z rx+ W1\n"
              "2026-12-24T07:51:09Z rx+ AW\n")
        << text;
}

TEST(TimestampedTranscript, AnOverWithoutPausesComesOutWithinTwoSecondsInWholeWords) {
    // Five characters a second from 1 s on with no pause, the line's end at 7.2 s: it is not
    // held to its end but written in parts, each within two seconds of its first character
    // and each of whole words.
    std::string scenario = "0.5 key F1\n";
    char event[32];
    double at = 1;
    // CQ CQ CQ DE K1ABC K1ABC K in letters, the figure 1 shifted to and from.
    for (const char* code : {"0E", "17", "04", "0E", "17", "04", "0E", "17", "04", "09", "01",
                             "04", "0F", "1B", "17", "1F", "03", "19", "0E", "04", "0F", "1B",
                             "17", "1F", "03", "19", "0E", "04", "0F", "08", "02"}) {
        std::snprintf(event, sizeof event, "%.2f rx %s\n", at, code);
        scenario += event;
        at += 0.2;
    }
    scenario += "12 key F10\n12.5 key F10\n";
    const std::string text = transcriptOf(scenario);
    std::istringstream lines(text);
    std::string words;
    int parts = 0, lastSecond = 0;
    for (std::string line; std::getline(lines, line); ++parts) {
        ASSERT_GE(line.size(), 24u) << text;
        EXPECT_EQ(line.substr(21, line.find(' ', 21) - 21), parts ? "rx+" : "rx") << text;
        const int second = std::stoi(line.substr(17, 2));
        EXPECT_LE(second - lastSecond, 2) << text;
        lastSecond = second;
        words += (words.empty() ? "" : " ") + line.substr(line.find(' ', 21) + 1);
    }
    EXPECT_EQ(words, "CQ CQ CQ DE K1ABC K1ABC K") << text;
    EXPECT_GE(parts, 3) << text;
}

}  // namespace
