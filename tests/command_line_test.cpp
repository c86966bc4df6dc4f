// The real binary's headless command line: exit status, the log, and bad input refused whole.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "support/test_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test runs the binary inside a directory of its own, so paths in messages are short and
// nothing is left behind.
class CommandLine : public testing::Test {
  protected:
    void write(const std::string& name, const std::string& text) const {
        testDirectory_.write(name, text);
    }
    bool exists(const std::string& name) const { return testDirectory_.exists(name); }
    void remove(const std::string& name) const { testDirectory_.remove(name); }
    std::string contents(const std::string& name) const { return testDirectory_.contents(name); }
    std::string directory() const { return directory_.string(); }

    Outcome run(const std::string& arguments) const {
        const std::string command = "cd '" + directory_.string() + "' && '" RTTY_BINARY "' " +
                                    arguments + " >stdout.txt 2>stderr.txt";
        const int raw = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = contents("stdout.txt");
        outcome.err = contents("stderr.txt");
        return outcome;
    }

  private:
    testing_support::TestDirectory testDirectory_;
    const fs::path& directory_ = testDirectory_.path();
};

// Keys, received characters, DSR changes, a dump and the port trace: a run that touches most of
// what the log can say.
constexpr const char* busyScenario =
    "0 dsr off\n"
    "0.5 dsr on\n"
    "1 key F1\n"
    "1.2 rx 14\n"
    "1.4 rx 01 framing\n"
    "1.6 rx 12\n"
    "2 dump\n"
    "2.5 key F2\n"
    "3 key F10\n"
    "3.5 key F3\n"
    "4 rx 41\n"
    "4.5 key F10\n"
    "5 key F10\n";

TEST_F(CommandLine, ACompletedRunExitsZeroAndRepeatsItsLogByteForByte) {
    write("busy.scn", busyScenario);
    const Outcome first = run("--headless --script busy.scn --trace-io");
    const Outcome second = run("--headless --script busy.scn --trace-io");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out.find(" exit\n"), std::string::npos);
    EXPECT_NE(first.out.find(" line 110.03 7S2\n"), std::string::npos);
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(first.out == second.out) << "the two logs differ";
}

TEST_F(CommandLine, LogOptionWritesTheLogToTheFileInsteadOfStandardOutput) {
    write("busy.scn", busyScenario);
    const Outcome toStdout = run("--headless --script busy.scn");
    const Outcome toFile = run("--headless --script busy.scn --log run.log");
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(toFile.err, "");
    ASSERT_FALSE(toStdout.out.empty());
    EXPECT_TRUE(contents("run.log") == toStdout.out) << "the log file differs";
}

TEST_F(CommandLine, ShippedExamplesRunToTheirEnd) {
    std::vector<fs::path> examples;
    for (const auto& entry : fs::directory_iterator(fs::path(RTTY_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".scn") examples.push_back(entry.path());
    ASSERT_FALSE(examples.empty());
    for (const fs::path& example : examples) {
        SCOPED_TRACE(example.filename().string());
        const Outcome outcome = run("--headless --script '" + example.string() + "'");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        // The final screen dump closes every log.
        const auto cursorLine = outcome.out.rfind("\ncursor ");
        ASSERT_NE(cursorLine, std::string::npos);
        EXPECT_EQ(outcome.out.find('\n', cursorLine + 1), outcome.out.size() - 1);
    }
}

TEST_F(CommandLine, BadInputExitsWithStatusTwoAndOneLineAndRunsNothing) {
    struct Case {
        const char* what;
        std::optional<std::string> scenario;  // written to bad.scn; none: no such file
        std::string arguments;
        std::string named;  // what the message must name
    };
    // Each bad scenario starts with good lines, which must not run either.
    const Case cases[] = {
        {"unknown event", "0.5 key F1\n1 launch\n", "", "bad.scn:2:"},
        {"unknown key", "# keys\n0.5 key F1\n\n1 key F11\n", "", "bad.scn:4:"},
        {"malformed byte", "0.5 key F1\n1 rx 4G\n", "", "bad.scn:2:"},
        {"time going back", "0.5 key F1\n2 dump\n1 dump\n", "", "bad.scn:3:"},
        {"missing file", std::nullopt, "", "bad.scn"},
        {"columns other than 80 or 40", "0.5 key F10\n", "--columns 50", "--columns"},
        {"unknown option", "0.5 key F10\n", "--speed 2", "--speed"},
        // The software TU's line refuses the script's line events before any file is written.
        {"line event with the software TU", "0.5 key F1\n1 rx 41\n",
         "--tu afsk --audio-out out.wav", "bad.scn:2:"},
        {"mark not a frequency", "0.5 key F10\n", "--tu afsk --audio-out out.wav --mark 12x",
         "--mark 12x"},
        {"two line back ends", "0.5 key F10\n", "--tu afsk --audio-out out.wav --line x", "--line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.scenario) {
            write("bad.scn", *c.scenario);
        } else {
            remove("bad.scn");
        }
        const Outcome outcome =
            run("--headless --script bad.scn --log run.log --trace-io " + c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(exists("run.log"));
        EXPECT_FALSE(exists("out.wav"));
        remove("out.wav");
        EXPECT_TRUE(outcome.err.ends_with('\n')) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
    }
}

TEST_F(CommandLine, HelpAndVersionAnswerOnStandardOutputAndExitZero) {
    const struct {
        const char* arguments;
        const char* shown;
    } cases[] = {{"--help", "--headless"}, {"--version", "rtty 0.1.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_NE(outcome.out.find(c.shown), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace

namespace {

TEST_F(CommandLine, ACallThatCannotBeKeyedIsRefusedBeforeTheRun) {
    write("ok.scn", "0.5 key F10\n");
    EXPECT_EQ(run("--headless --script ok.scn --call w1aw").status, 0);
    const Outcome outcome = run("--headless --script ok.scn --call 'W1AW!' --log run.log");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err,
              "rtty: --call W1AW!: no Morse code for '!' (letters, digits and . , - "
              "? / can be keyed)\n");
    EXPECT_FALSE(exists("run.log"));
}

}  // namespace

namespace {

TEST_F(CommandLine, AppendAddsToTheTranscriptAndItsAbsenceReplacesIt) {
    write("rx.scn", "0.5 key F1\n1 rx 14\n1.2 rx 01\n2 key F10\n2.5 key F10\n");
    write("t.txt", "earlier\n");
    ASSERT_EQ(run("--headless --script rx.scn --transcript t.txt --append").status, 0);
    EXPECT_EQ(contents("t.txt"), "earlier\nHE\n");
    ASSERT_EQ(run("--headless --script rx.scn --transcript t.txt --transcript-format "
                  "timestamped --append")
                  .status,
              0);
    const std::string text = contents("t.txt");
    EXPECT_TRUE(text.starts_with("earlier\nHE\n20")) << text;
    EXPECT_TRUE(text.ends_with("Z rx HE\n")) << text;
    ASSERT_EQ(run("--headless --script rx.scn --transcript t.txt").status, 0);
    EXPECT_EQ(contents("t.txt"), "HE\n");
    EXPECT_EQ(run("--headless --script rx.scn --transcript-format html").status, 2);
}

}  // namespace

namespace {

// The number of break changes, which tells the call that F6 keyed.
int breakChanges(const std::string& log) {
    int count = 0;
    for (std::size_t at = log.find(" break "); at != std::string::npos;
         at = log.find(" break ", at + 1))
        ++count;
    return count;
}

TEST_F(CommandLine, TheSettingsFileIsReadFromXdgConfigHomeAndTheCommandLineOverridesIt) {
    write("id.scn", "0.5 key F5\n1 key F6\n8 key F10\n8.5 key F10\n9 key F10\n");
    fs::create_directory(directory() + "/rtty");
    write("rtty/config", "# the station\ncall = \"w1aw\"\nmode = 45\n");
    write("other.conf", "call = K1\nmode = 45\n");
    const Outcome plain = run("--headless --script id.scn --mode 45");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const int placeholder = breakChanges(plain.out);  // DE URCALL
    // The test's directory is the configuration home.
    struct Case {
        std::string arguments;
        int breaks;  // two for each element: DE W1AW has 17, DE K1 12, DE URCALL 24
    };
    const Case cases[] = {
        {"--headless --script id.scn", 34},
        {"--headless --script id.scn --call K1", 24},
        {"--headless --script id.scn --config other.conf", 24},
    };
    EXPECT_EQ(placeholder, 48);
    for (const Case& c : cases) {
        setenv("XDG_CONFIG_HOME", directory().c_str(), 1);
        const Outcome outcome = run(c.arguments);
        unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(outcome.status, 0) << c.arguments << outcome.err;
        EXPECT_EQ(breakChanges(outcome.out), c.breaks) << c.arguments;
    }

    write("rtty/config", "cal = W1AW\n");
    setenv("XDG_CONFIG_HOME", directory().c_str(), 1);
    const Outcome refused = run("--headless --script id.scn");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("rtty/config: "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("cal"), std::string::npos) << refused.err;
    EXPECT_EQ(run("--headless --script id.scn --config missing.conf").status, 2);
}

}  // namespace

namespace {

TEST_F(CommandLine, MacrosAndTheAdifLogAreCheckedBeforeTheRun) {
    write("ok.scn", "0.5 key F10\n");
    write("m.txt", "shift-F1 CQ = {F5}CQ DE {MYCALL}{CR}{F10}\n");
    write("bad.txt", "shift-F1 = {QTH}\n");
    struct Case {
        std::string arguments;
        std::string error;
    };
    const Case cases[] = {
        {"--macros m.txt", "rtty: m.txt uses {MYCALL}: give your call with --call\n"},
        {"--macros bad.txt --call W1AW", "rtty: bad.txt:1: unknown field {QTH}"},
        {"--macros none.txt", "rtty: none.txt: cannot read the macros\n"},
        {"--adif no/such/dir/log.adi", "rtty: no/such/dir/log.adi: cannot write the ADIF log"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run("--headless --script ok.scn " + c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(outcome.err.find(c.error), 0u) << outcome.err;
    }
    EXPECT_EQ(run("--headless --script ok.scn --macros m.txt --call W1AW --adif log.adi").status,
              0);
    EXPECT_TRUE(contents("log.adi").ends_with("<EOH>\n"));
}

}  // namespace
