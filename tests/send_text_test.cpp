// Sending from a script: --send types a text in transmit mode and ends after it, so one line
// of shell is a beacon; what it sent decodes with an independent modem, minimodem.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "peer_command.h"
#include "support/test_directory.h"

namespace {

// Runs the program through the shell in a temporary directory and judges it by its exit status,
// its standard error and the files it leaves there. One test pipes a line of text in, then checks
// the log and has minimodem decode the WAV file. The other passes arguments that must end with
// status 2 and an exact message.
struct Outcome {
    int status = -1;
    std::string err;
};

Outcome run(const testing_support::TestDirectory& directory, const std::string& command) {
    // The redirection belongs to the last command of a pipeline, so after "echo ... |" both
    // err.txt and the status are the program's, not echo's.
    const int raw = std::system(
        ("cd '" + directory.path().string() + "' && " + command + " 2>err.txt").c_str());
    // -1 means the shell did not exit normally; it matches neither expected status, 0 or 2.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, directory.contents("err.txt")};
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \r\n");
    // Text of nothing but blanks must return here, since substr throws when it starts at npos.
    if (first == std::string::npos) return {};
    // For " \r\nCQ\r\n" the first is 3 and the last 4, so the length is 4 - 3 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \r\n") - first + 1);
}

TEST(SendText, ABeaconInOneLineDecodesWithMinimodem) {
    if (!channel::minimodemInstalled()) GTEST_SKIP() << "minimodem is not installed";
    testing_support::TestDirectory directory;
    const Outcome sent =
        run(directory, "echo 'CQ CQ DE K1ABC K1ABC/P K' | '" RTTY_BINARY
                       "' --headless --mode 45 --call K1ABC --audio-out cq.wav --send - --log "
                       "run.log");
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.err, "");
    const std::string log = directory.contents("run.log");
    EXPECT_NE(log.find(" rts off\n"), std::string::npos) << "the transmitter is let go at the end";
    const std::string heard =
        channel::commandOutput("minimodem --rx -q -f '" + (directory.path() / "cq.wav").string() +
                               "' --baudot --stopbits 1.5 45 -M 2125 -S 2295 2>/dev/null");
    EXPECT_EQ(trimmed(heard), "CQ CQ DE K1ABC K1ABC/P K");
}

TEST(SendText, WhatCannotBeSentIsRefusedBeforeTheRun) {
    testing_support::TestDirectory directory;
    // The tab is on the second line, hence "tab.txt:2" and 09h below. The first case reads the
    // same file without --mode, so its message shows that the mode is complained of first.
    directory.write("tab.txt", "CQ CQ\nDE\tK1ABC\n");
    struct Case {
        std::string arguments, message;
    };
    const Case cases[] = {
        {"--send tab.txt --audio-out cq.wav",
         "rtty: --send needs --mode 45, 74 or 110: the mode to transmit in\n"},
        {"--mode 45 --send tab.txt --audio-out cq.wav",
         "rtty: tab.txt:2: byte 09h cannot be typed (printable ASCII)\n"},
        {"--mode 45 --send missing.txt --audio-out cq.wav",
         "rtty: missing.txt: cannot read the text to send (No such file or directory)\n"},
        {"--mode 45 --send - --audio-in - --audio-out cq.wav",
         "rtty: --send - and --audio-in - cannot both read standard input\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(directory, "'" RTTY_BINARY "' --headless " + c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(outcome.err, c.message) << c.arguments;
        // The cases share one directory, so a file left by one would fail the later ones too.
        EXPECT_FALSE(directory.exists("cq.wav")) << c.arguments;
    }
    // Standard input piped in is not the keyboard of the interactive terminal.
    for (const char* option : {"--send", "--audio-in"}) {
        const Outcome piped = run(directory, "echo CQ | '" RTTY_BINARY "' --mode 45 " +
                                                 std::string(option) + " - --audio-out cq.wav");
        EXPECT_EQ(piped.status, 2);
        EXPECT_EQ(piped.err, "rtty: " + std::string(option) +
                                 " - reads standard input, where the interactive terminal takes "
                                 "its keys: add --headless\n");
    }
}

}  // namespace
