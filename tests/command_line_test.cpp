// The real binary's headless command line: exit status, the log, and bad input refused whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/test_directory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one run of the binary left behind. A status of -1 means the shell did not exit normally;
// otherwise it is the exit code. The tests below expect 0 for a completed run, 2 for input refused
// before the run, 3 for an output that could not be written, and 128 plus the signal number for a
// run that was stopped.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test runs the binary inside a directory of its own, so paths in messages are short and
// nothing is left behind.
class CommandLine : public testing::Test {
  protected:
    // The names given to these helpers are relative to the test's directory, which is also where
    // run() changes to, so a file written here is found by the binary under the same name.
    void write(const std::string& name, const std::string& text) const {
        testDirectory_.write(name, text);
    }
    bool exists(const std::string& name) const { return testDirectory_.exists(name); }
    void remove(const std::string& name) const { testDirectory_.remove(name); }
    std::string contents(const std::string& name) const { return testDirectory_.contents(name); }
    std::string directory() const { return directory_.string(); }

    // `shell` goes ahead of the binary in the same shell (limits, traps).
    Outcome run(const std::string& arguments, const std::string& shell = "") const {
        // The arguments are pasted in unquoted, so the shell still expands them: a case can pass
        // '' for an empty value or "$(printf ...)" for control bytes. The `shell` text stands
        // directly before the quoted path, so it may end in a semicolon (limits), in a pipe (input
        // from cat) or be an env prefix. The redirections belong to the binary, and in a pipeline
        // the exit status is the binary's too, as it comes last.
        const std::string command = "cd '" + directory_.string() + "' && " + shell + " '" +
                                    RTTY_BINARY "' " + arguments + " >stdout.txt 2>stderr.txt";
        // std::system gives a wait status, not an exit code, so it has to be taken apart with the
        // W macros. An exit code of 2 would otherwise read as 512 on Linux.
        const int raw = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // Both files are overwritten by the next run, so they are read into the outcome here; that
        // lets a test hold the outcomes of two runs and compare them.
        outcome.out = contents("stdout.txt");
        outcome.err = contents("stderr.txt");
        return outcome;
    }

  private:
    testing_support::TestDirectory testDirectory_;
    // Declared after testDirectory_ because members are initialised in the order of their
    // declaration and this one is taken from it.
    const fs::path& directory_ = testDirectory_.path();
};

// One error message on standard error: a single line.
void expectOneLine(const std::string& err) {
    // Needed beside the next check, which an empty string would pass: find gives npos, and size()
    // - 1 wraps round to the same value.
    EXPECT_TRUE(err.ends_with('\n')) << err;
    // The first newline must also be the last character, so a second line of output fails here.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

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

// Runs the same scenario twice, port trace included, so anything in the log that depended on the
// real clock or on chance would make the two logs differ.
TEST_F(CommandLine, ACompletedRunExitsZeroAndRepeatsItsLogByteForByte) {
    write("busy.scn", busyScenario);
    const Outcome first = run("--headless --script busy.scn --trace-io");
    const Outcome second = run("--headless --script busy.scn --trace-io");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out.find(" exit\n"), std::string::npos);
    EXPECT_NE(first.out.find(" line 110.03 7S2\n"), std::string::npos);
    EXPECT_EQ(second.status, 0);
    // Compared with == inside EXPECT_TRUE, so that a failure prints one sentence and not both logs
    // in full. Other comparisons of long outputs below do the same.
    EXPECT_TRUE(first.out == second.out) << "the two logs differ";
}

TEST_F(CommandLine, LogOptionWritesTheLogToTheFileInsteadOfStandardOutput) {
    write("busy.scn", busyScenario);
    const Outcome toStdout = run("--headless --script busy.scn");
    const Outcome toFile = run("--headless --script busy.scn --log run.log");
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(toFile.err, "");
    // Two empty logs would compare equal, so the comparison means something only once the
    // reference is known to hold text.
    ASSERT_FALSE(toStdout.out.empty());
    EXPECT_TRUE(contents("run.log") == toStdout.out) << "the log file differs";
}

TEST_F(CommandLine, ShippedExamplesRunToTheirEnd) {
    std::vector<fs::path> examples;
    // The examples are read where they lie in the source tree, so their paths are absolute and
    // stay valid after run() changes directory. A new .scn file placed there is tested without a
    // change here.
    for (const auto& entry : fs::directory_iterator(fs::path(RTTY_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".scn") examples.push_back(entry.path());
    // Without this an empty or moved folder would let the loop below pass with nothing run.
    ASSERT_FALSE(examples.empty());
    for (const fs::path& example : examples) {
        SCOPED_TRACE(example.filename().string());
        const Outcome outcome = run("--headless --script '" + example.string() + "'");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        // The final screen dump closes every log.
        const auto cursorLine = outcome.out.rfind("\ncursor ");
        ASSERT_NE(cursorLine, std::string::npos);
        // The search starts one past the newline that was matched, so it finds the end of the
        // cursor line itself. That newline must be the last character of the log: nothing may
        // follow the dump.
        EXPECT_EQ(outcome.out.find('\n', cursorLine + 1), outcome.out.size() - 1);
    }
}

// Every case shares one base command that already has a log and a port trace, and adds its own
// arguments. Beyond the message, the test checks that the run refused to start before it touched a
// file: the log, the recording and the scenario must hold the same bytes as before.
TEST_F(CommandLine, BadInputExitsWithStatusTwoAndOneLineAndRunsNothing) {
    struct Case {
        const char* what;
        // An empty string would be a scenario file with nothing in it, which is a different case
        // from no file at all; hence the optional.
        std::optional<std::string> scenario;  // written to bad.scn; none: no such file
        std::string arguments;
        // Looked for anywhere in the message, so a case may give just the part that matters, such
        // as bad.scn:4: for an error on the fourth line. Comment lines and blank lines count
        // towards that number, as the unknown key case shows.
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
         "--tu afsk --audio-out out.wav",
         "bad.scn:2: rx plays the scripted line, but the software TU"},
        {"software TU without COM1", "0.5 key F10\n", "--tu afsk --no-com1", "--no-com1"},
        {"mark without the TU", "0.5 key F10\n", "--mark 2000", "--mark sets the software TU"},
        {"shift without the TU", "0.5 key F10\n", "--shift 200", "--shift"},
        {"reverse without the TU", "0.5 key F10\n", "--reverse", "--reverse"},
        {"rate without the TU", "0.5 key F10\n", "--rate 16000", "--rate"},
        {"empty file name", "0.5 key F10\n", "--transcript ''", "--transcript"},
        {"empty macros name", "0.5 key F10\n", "--macros ''", "--macros: must not be empty"},
        {"empty ADIF name", "0.5 key F10\n", "--adif ''", "--adif: must not be empty"},
        {"empty settings name", "0.5 key F10\n", "--config ''", "--config: must not be empty"},
        {"scenario as the transcript", "0.5 key F10\n", "--transcript ./bad.scn",
         "would overwrite the --script file"},
        {"log and transcript in one file", "0.5 key F10\n", "--transcript ./run.log",
         "both --log and --transcript"},
        // The device is opened last of all, and the log and the audio are still as they were.
        {"device not there", "0.5 key F10\n", "--line /nonexistent/tty", "/nonexistent/tty"},
        {"mark not a frequency", "0.5 key F10\n", "--tu afsk --audio-out out.wav --mark 12x",
         "--mark 12x"},
        {"two line back ends", "0.5 key F10\n", "--tu afsk --audio-out out.wav --line x", "--line"},
        {"frequency in kHz", "0.5 key F10\n", "--freq 14085",
         "--freq 14085: not in an amateur band (the frequency is in MHz, as 14.085)"},
        {"frequency not a number", "0.5 key F10\n", "--freq 14,085", "--freq"},
        {"frequency empty", "0.5 key F10\n", "--freq ''", "--freq: must not be empty"},
        {"rig and CAT PTT on one port", "0.5 key F10\n",
         "--rig 1:/dev/null --tu afsk --audio-out out.wav --ptt cat:1:/dev/null",
         "--rig 1:/dev/null and --ptt cat:1:/dev/null both open /dev/null; run rigctld"},
        {"rig not MODEL:DEVICE", "0.5 key F10\n", "--rig K3", "--rig K3: not MODEL:DEVICE"},
        // No value makes an exception escape: each is one line, the option named.
        {"flag value", "0.5 key F10\n", "--no-sound=maybe", "--no-sound = maybe"},
        {"flag value in the settings", "0.5 key F10\n", "--config bad.cfg",
         "bad.cfg:2: Could not convert: --no-sound = enabled"},
        {"value refused in the settings", "0.5 key F10\n", "--config rst.cfg",
         "rst.cfg:2: --rst: 5x9 is not an RST report"},
        {"value the settings gave refused by the run", "0.5 key F10\n",
         "--config mark.cfg --tu afsk --audio-out out.wav", "rtty: mark.cfg:2: --mark 12x: not"},
        {"the same value given on the command line", "0.5 key F10\n",
         "--config mark.cfg --tu afsk --audio-out out.wav --mark 13x", "rtty: --mark 13x: not"},
        {"unknown option", "0.5 key F10\n", "--calll W1AW",
         "unknown option --calll; did you mean --call?"},
        {"long option with one dash", "0.5 key F10\n", "-trace-io",
         "unknown option -trace-io; did you mean --trace-io?"},
        {"a dash alone", "0.5 key F10\n", "-", "not expected: -"},
        {"settings that are no file", "0.5 key F10\n", "--config /dev/zero",
         "/dev/zero: not a regular file; the settings must be one"},
        {"macros that are no file", "0.5 key F10\n", "--macros /dev/zero",
         "/dev/zero: not a regular file; the macros must be one"},
        {"a text to send without end", "0.5 key F10\n", "--send /dev/zero --mode 45",
         "/dev/zero: more than 1 MiB, too large for the text to send"},
        {"settings too large", "0.5 key F10\n", "--config big.cfg",
         "big.cfg: more than 1 MiB, too large for the settings"},
        {"watchdog not a number", "0.5 key F10\n",
         "--tu afsk --audio-out out.wav --ptt-timeout nan",
         "--ptt-timeout: nan is not a time from 1 to 86400 seconds"},
        {"watchdog too long", "0.5 key F10\n", "--tu afsk --audio-out out.wav --ptt-timeout 1e9",
         "--ptt-timeout: 1e9 is not"},
        {"watchdog none", "0.5 key F10\n", "--tu afsk --audio-out out.wav --ptt-timeout 0",
         "--ptt-timeout: 0 is not"},
        {"report not an RST", "0.5 key F10\n", "--rst 600", "--rst: 600 is not an RST report"},
        {"report too short", "0.5 key F10\n", "--rst 59", "--rst: 59 is not"},
        {"control bytes in a value", "0.5 key F10\n",
         "--tu afsk --audio-out out.wav --mark \"$(printf '1\\033[2J\\t')\"",
         "--mark 1\\x1B[2J\\x09: not a frequency"},
        {"ADIF log in no folder", "0.5 key F10\n",
         "--tu afsk --audio-out out.wav --adif /nonexistent/x.adi",
         "/nonexistent/x.adi: cannot write the ADIF log"},
    };
    // The files are written afresh for each case, so a case that did damage one would not disturb
    // the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.scenario) {
            write("bad.scn", *c.scenario);
        } else {
            // An earlier case has left its bad.scn behind, which would turn the missing file into
            // a present one.
            remove("bad.scn");
        }
        // The outputs of an earlier run are left as they were.
        write("run.log", "an earlier log\n");
        write("out.wav", "an earlier recording");
        write("bad.cfg", "mode = 45\nno-sound = enabled\n");
        write("rst.cfg", "mode = 45\nrst = 5x9\n");
        write("mark.cfg", "mode = 45\nmark = 12x\n");
        // Two characters, 1,048,576 dashes and a newline make 1,048,579 bytes, three more than 1
        // MiB. As it is all one comment line, its size is what there is to refuse.
        write("big.cfg", "# " + std::string(1 << 20, '-') + "\n");
        const Outcome outcome =
            run("--headless --script bad.scn --log run.log --trace-io " + c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        // Opening the log for writing would already have emptied it, so this shows that the
        // arguments are checked first, also in the cases where the fault is found late, such as a
        // device that is not there.
        EXPECT_EQ(contents("run.log"), "an earlier log\n");
        EXPECT_EQ(contents("out.wav"), "an earlier recording");
        if (c.scenario) {
            // Matters most where the scenario is also named as the transcript: ./bad.scn and
            // bad.scn are different strings for the same file.
            EXPECT_EQ(contents("bad.scn"), *c.scenario);
        }
        expectOneLine(outcome.err);
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
    }
}

// Outputs that are inputs, by inode whatever the paths, and runs that could do nothing.
TEST_F(CommandLine, RefusedRunsLeaveTheirInputsWhole) {
    // Kept in memory both to lay out a fresh rec.wav for each case and to compare the file with
    // afterwards.
    const std::string recording =
        testing_support::readFile(fs::path(RTTY_SOURCE_DIR) / "samples" / "qso_45baud.wav");
    const struct {
        const char* arguments;
        const char* named;
    } cases[] = {
        {"--script keys.scn --log keys.scn", "keys.scn: --log would overwrite the --script file"},
        {"--script keys.scn --log linked.scn", "--log would overwrite the --script file"},
        {"--audio-in rec.wav --audio-out rec.wav --mode 45",
         "rec.wav: --audio-out would overwrite the --audio-in file"},
        {"--script keys.scn --log m.txt --macros m.txt",
         "m.txt: --log would overwrite the --macros file"},
        {"--script keys.scn --transcript c.cfg --config c.cfg",
         "c.cfg: --transcript would overwrite the --config file"},
        {"--script keys.scn --log m.txt --send m.txt --mode 45",
         "m.txt: --log would overwrite the --send file"},
        {"--script keys.scn --log - --transcript -", "cannot both have standard output"},
        {"--audio-in rec.wav", "no mode chosen"},
        {"--script ''", "--script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        write("keys.scn", "0.5 key F1\n");
        // Creating a hard link throws when the name is already taken, which it is from the second
        // case on. The link is made after keys.scn is written, since it needs a file to point to.
        remove("linked.scn");
        fs::create_hard_link(directory() + "/keys.scn", directory() + "/linked.scn");
        write("rec.wav", recording);
        write("m.txt", "shift-F1 = CQ\n");
        write("c.cfg", "mode = 45\n");
        const Outcome outcome = run(std::string("--headless ") + c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        expectOneLine(outcome.err);
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        // This covers linked.scn as well: the two names share one inode, so a log written through
        // the link would show up here.
        EXPECT_EQ(contents("keys.scn"), "0.5 key F1\n");
        EXPECT_TRUE(contents("rec.wav") == recording) << "the recording was changed";
        EXPECT_EQ(contents("m.txt"), "shift-F1 = CQ\n");
        EXPECT_EQ(contents("c.cfg"), "mode = 45\n");
    }
}

TEST_F(CommandLine, LogDashIsStandardOutput) {
    write("busy.scn", busyScenario);
    const Outcome toDash = run("--headless --script busy.scn --log -");
    const Outcome plain = run("--headless --script busy.scn");
    EXPECT_EQ(toDash.status, 0);
    // The dash must be taken as standard output and not as the name of a file to create.
    EXPECT_FALSE(exists("-"));
    ASSERT_FALSE(plain.out.empty());
    EXPECT_TRUE(toDash.out == plain.out) << "the logs differ";
}

// The sizes in a WAV file's RIFF header and its data chunk, against the file's own size.
struct WavSizes {
    // The two ends are offsets from the start of the file, worked out from the sizes in the
    // header, so in a consistent file whose data chunk comes last all three are equal. dataEnd
    // stays 0 when no data chunk is found.
    std::uint64_t file = 0, riffEnd = 0, dataEnd = 0;
};

WavSizes wavSizes(const std::string& bytes) {
    // Reads four bytes, lowest first, by starting at the highest: 40 1F 00 00 gives 0x1F40, which
    // is 8000. The cast to unsigned char keeps a byte of 80h or more from being sign-extended, and
    // at() throws when the file is too short to hold the field.
    const auto u32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
        // Widened to 64 bits so that adding an offset to a size near 4 GiB cannot wrap round to a
        // small number.
        return std::uint64_t{value};
    };
    // The RIFF size at offset 4 leaves out the first eight bytes, the tag and the size itself, so
    // they are added back.
    WavSizes sizes{bytes.size(), 8 + u32(4), 0};
    // Chunks begin at 12, after RIFF, the size and WAVE. Each step passes the eight bytes of the
    // chunk's header, its contents and a pad byte when the size is odd: a chunk of 5 bytes takes 8
    // + 5 + 1 = 14.
    for (std::size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
        if (bytes.compare(at, 4, "data") == 0) {
            sizes.dataEnd = at + 8 + u32(at + 4);
            break;
        }
    }
    return sizes;
}

// Unlike refused input, an output that fails during the run does not stop it: there must be one
// message, the rest of the log, and status 3 at the end. The audio cases ignore XFSZ in the shell,
// and an ignored signal stays ignored in the program it starts, so passing the limit makes the
// write fail instead of killing the process.
TEST_F(CommandLine, AFailedWriteIsToldAtOnceTheRunGoesOnAndEndsWithStatusThree) {
    // Keyed for twenty seconds: 320 KB of audio at 8 kHz.
    write("keys.scn", "0.5 key F1\n1 key F5\n1.1 type RYRYRY\n20 key F10\n21 end\n");
    const struct {
        const char* what;
        const char* shell;
        std::string arguments;
        std::string told;
    } cases[] = {
        {"log", "", "--log /dev/full", "rtty: /dev/full: cannot write the log (No space left"},
        {"transcript", "", "--transcript /dev/full",
         "rtty: /dev/full: cannot write the transcript"},
        // A file size limit plays the full disk; a control byte in a name is shown as \xHH.
        {"control byte in the name", "trap '' XFSZ; ulimit -f 128;",
         "--tu afsk --audio-out \"$(printf 'o\\tx.wav')\"",
         "rtty: o\\x09x.wav: cannot write the audio (File too large)"},
        {"audio", "trap '' XFSZ; ulimit -f 128;", "--tu afsk --audio-out out.wav",
         "rtty: out.wav: cannot write the audio (File too large)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file this leaves behind is examined after the loop, so the case that writes out.wav
        // has to stay last in the table; a case after it would remove the file again.
        remove("out.wav");
        const Outcome outcome = run("--headless --script keys.scn " + c.arguments, c.shell);
        EXPECT_EQ(outcome.status, 3);
        expectOneLine(outcome.err);
        EXPECT_TRUE(outcome.err.starts_with(c.told)) << outcome.err;
        // The log on standard output shows the run went on to its end, the screen at 21 s.
        if (c.arguments.find("--log") == std::string::npos) {
            // Looked for just in the cases without --log, because with that option the log goes
            // elsewhere and standard output is not expected to hold it.
            EXPECT_NE(outcome.out.find("\n21.000000 screen\n"), std::string::npos);
        }
    }
    // The audio's header counts what reached the disk, not what was meant to.
    const WavSizes sizes = wavSizes(contents("out.wav"));
    // The shell's limit counts blocks of 512 bytes, so 128 of them are 65,536 bytes. The recording
    // was cut exactly there, and both sizes in its header have to lead to that same offset.
    EXPECT_EQ(sizes.file, 128u * 512u);
    EXPECT_EQ(sizes.riffEnd, sizes.file);
    EXPECT_EQ(sizes.dataEnd, sizes.file);
}

// SIGTERM while the run is blocked writing its log to a full pipe: the log up to there is all
// written, the final screen after it, and the exit status tells the signal.
TEST_F(CommandLine, AStopSignalEndsAHeadlessRunWithItsLogWhole) {
    // Five events a second for 4000 seconds of scenario time: i = 7 gives "2.4 rx 03", and the
    // last, i = 19999, gives "4000.8 rx 03". The times have to rise, since a scenario going back
    // in time is refused.
    std::string scenario = "0.5 key F1\n";
    for (int i = 0; i < 20000; ++i)
        scenario += std::to_string(1 + i / 5) + "." + std::to_string(i % 5 * 2) + " rx 03\n";
    write("many.scn", scenario);
    // The log of an undisturbed run, which the stopped run's log must match from its first byte up
    // to where it was stopped.
    const std::string whole = run("--headless --script many.scn --trace-io").out;
    // The log has to be far larger than a pipe holds, or the run could finish before the signal
    // reaches it.
    ASSERT_GT(whole.size(), 1'000'000u);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    // The child starts the binary with no shell between, so the signal sent to its process id
    // reaches the program itself and waitpid reports the program's own status.
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // _exit leaves without the cleanup of the test program that was copied by fork, whose
        // buffered output would otherwise be written a second time.
        if (chdir(directory().c_str()) != 0) _exit(127);
        execl(RTTY_BINARY, RTTY_BINARY, "--headless", "--script", "many.scn", "--trace-io",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent holds a writing end of its own, read would never report the end of the
    // stream and the loop below would wait for ever.
    close(out[1]);
    // Once the pipe is full the run can go no further until it is read.
    int queued = 0;
    // Polls at least a millisecond apart until the pipe holds 65,536 bytes, the usual capacity on
    // Linux, and gives up after 10,000 tries, so a child that failed to start cannot hang the
    // test.
    for (int i = 0; i < 10'000 && queued < 65536; ++i) {
        usleep(1000);
        ioctl(out[0], FIONREAD, &queued);
    }
    EXPECT_GE(queued, 65536);
    kill(child, SIGTERM);
    std::string log;
    char buffer[1 << 16];
    // The pipe is emptied before the child is waited for. In the other order the child would stay
    // blocked in its write, and waitpid would not return.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        log.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The program must catch the signal, finish its log and exit by itself. Death by the signal
    // would show here as not having exited at all.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    const std::size_t finalScreen = log.rfind(" screen\n");
    ASSERT_NE(finalScreen, std::string::npos);
    // Before it, the line's outputs released as the run ends ("dtr off").
    std::size_t lineStart = log.rfind('\n', finalScreen) + 1;
    // Steps back over the lines that end in " off", one a turn: the five characters before
    // lineStart are the end of the previous line, and a search from two before it, past that
    // line's own newline, finds where the line begins. What lies before lineStart is then the part
    // the undisturbed run must have as well.
    while (lineStart > 1 && log.compare(lineStart - 5, 5, " off\n") == 0)
        lineStart = log.rfind('\n', lineStart - 2) + 1;
    // The undisturbed run has a closing screen too, so this tells a run that was stopped from one
    // that simply came to its end.
    EXPECT_LT(lineStart, whole.size() / 2) << "the run was not stopped early";
    // The length of the common beginning of the two logs. When it falls short of lineStart, the
    // message shows up to 200 characters before the first difference and the text after it.
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(log.begin(), log.begin() + lineStart, whole.begin()).first - log.begin());
    EXPECT_EQ(same, lineStart) << "the log differs from the run's at " << same << ": "
                               << log.substr(same > 200 ? same - 200 : 0, 400);
    EXPECT_NE(log.find("\ncursor ", finalScreen), std::string::npos);
    EXPECT_TRUE(log.ends_with('\n'));
}

TEST_F(CommandLine, AnMp3ProbeSaysNothingBeforeOurMessage) {
    write("song.mp3", std::string("\xFF\xFB\x90\x64", 4) + std::string(3000, '\x55'));
    const Outcome outcome = run("--headless --audio-in song.mp3 --mode 45");
    EXPECT_EQ(outcome.status, 2);
    expectOneLine(outcome.err);
    // Together with the single line above, this leaves no room for anything a decoding library
    // might print on standard error while it looks at the file.
    EXPECT_TRUE(outcome.err.starts_with("rtty: song.mp3: ")) << outcome.err;
}

TEST_F(CommandLine, HelpAndVersionAnswerOnStandardOutputAndExitZero) {
    const struct {
        const char* arguments;
        const char* shown;
    } cases[] = {{"--help", "--headless"}, {"--version", "rtty " RTTY_VERSION "\n"}};
    // Both are run without --headless, a scenario or a mode, so they must be answered before the
    // checks that refuse an incomplete command line.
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
    // A call in small letters is accepted, so the refusal below is due to the exclamation mark and
    // not to the case.
    EXPECT_EQ(run("--headless --script ok.scn --call w1aw").status, 0);
    const Outcome outcome = run("--headless --script ok.scn --call 'W1AW!' --log run.log");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err,
              "rtty: --call W1AW!: no Morse code for '!' (letters, digits and . , - "
              "? / can be keyed)\n");
    // The refusal comes before the log is opened: not even an empty file is left.
    EXPECT_FALSE(exists("run.log"));
}

}  // namespace

namespace {

// The runs build on one another through t.txt, so their order matters: the second appends to what
// the first left, and the third, without --append, has to drop all of it.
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
    // The stamped line is checked by its first two digits and its end, which leaves the time
    // between them free to be anything.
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
    write("station.conf", "call = W1AW\nmode = 45\nmark = 1275\nshift = 200\nusos = true\n");
    const Outcome plain = run("--headless --script id.scn --mode 45");
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Two letters of DE make 3 + 1 elements and URCALL makes 3 + 3 + 4 + 2 + 4 + 4 = 20, so 24
    // elements and 48 changes are expected below.
    const int placeholder = breakChanges(plain.out);  // DE URCALL
    // The test's directory is the configuration home.
    struct Case {
        std::string arguments;
        int breaks;  // two for each element: DE W1AW has 17, DE K1 12, DE URCALL 24
    };
    // W1AW has 3 + 5 + 2 + 3 = 13 elements and K1 has 3 + 5 = 8; with the 4 of DE that makes 17
    // and 12, or 34 and 24 changes. As the counts differ from each other and from the 48 of the
    // placeholder, they tell which source the call came from.
    const Case cases[] = {
        {"--headless --script id.scn", 34},
        {"--headless --script id.scn --call K1", 24},
        {"--headless --script id.scn --config other.conf", 24},
        // The station's TU settings stay in the file for the runs that use the TU.
        {"--headless --script id.scn --config station.conf", 34},
    };
    EXPECT_EQ(placeholder, 48);
    for (const Case& c : cases) {
        // Set in the test's own process, because the shell started by run() inherits its
        // environment, and unset straight afterwards so that later runs are not sent to this
        // directory.
        setenv("XDG_CONFIG_HOME", directory().c_str(), 1);
        const Outcome outcome = run(c.arguments);
        unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(outcome.status, 0) << c.arguments << outcome.err;
        EXPECT_EQ(breakChanges(outcome.out), c.breaks) << c.arguments;
    }

    // The default file, when something stands there, must be one that can be read.
    const struct {
        const char* what;
        // Puts the faulty settings in place when its turn comes, not when the table is built,
        // since all of the cases use the same path.
        std::function<void()> make;
        std::string told;
    } refusals[] = {
        {"an unknown setting", [&] { write("rtty/config", "# mine\ncal = W1AW\n"); },
         "rtty/config:2: unknown setting 'cal'; did you mean 'call'?\n"},
        {"a line without its '='", [&] { write("rtty/config", "call = W1AW\nmark 2125\n"); },
         "rtty/config:2: 'mark 2125' is not OPTION = VALUE (a long option without its dashes, "
         "as call = \"W1AW\")\n"},
        {"a section", [&] { write("rtty/config", "[station]\ncall = W1AW\n"); },
         "rtty/config:1: '[station]' is not OPTION = VALUE (a long option without its dashes, "
         "as call = \"W1AW\")\n"},
        {"a value without its name", [&] { write("rtty/config", "usos\n= W1AW\n"); },
         "rtty/config:2: no option before the '='\n"},
        {"a folder",
         [&] {
             // A folder cannot take the name while the file is there. This case stands last
             // because the others write to rtty/config as a file, which is no longer possible once
             // it is a folder.
             remove("rtty/config");
             fs::create_directory(directory() + "/rtty/config");
         },
         "rtty/config: cannot read the settings (Is a directory)\n"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        c.make();
        setenv("XDG_CONFIG_HOME", directory().c_str(), 1);
        const Outcome refused = run("--headless --script id.scn");
        unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(refused.status, 2);
        // Only the end is compared, as the message begins with the path of the test's directory,
        // which differs from run to run.
        EXPECT_TRUE(refused.err.ends_with(c.told)) << refused.err;
        expectOneLine(refused.err);
    }
    // A file named with --config has to exist; a missing one is refused and not passed over.
    EXPECT_EQ(run("--headless --script id.scn --config missing.conf").status, 2);

    // Without HOME the home is the user's own, never the current directory.
    fs::create_directories(directory() + "/.config/rtty");
    // This file sits where an empty home would lead, under the current directory, and holds an
    // unknown setting. Had it been read, the run below would end with status 2, so its status of 0
    // shows that it was not.
    write(".config/rtty/config", "cal = W1AW\n");
    const Outcome homeless = run("--headless --script id.scn", "env -u HOME -u XDG_CONFIG_HOME");
    EXPECT_EQ(homeless.status, 0) << homeless.err;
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
        {"--macros none.txt",
         "rtty: none.txt: cannot read the macros (No such file or directory)\n"},
        {"--adif no/such/dir/log.adi", "rtty: no/such/dir/log.adi: cannot write the ADIF log"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run("--headless --script ok.scn " + c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        // Position 0 means that the message begins with this text. Some cases leave out its end,
        // such as the system's reason.
        EXPECT_EQ(outcome.err.find(c.error), 0u) << outcome.err;
    }
    // The macros refused in the first case are accepted once a call is given. The scenario logs no
    // contact, so the new ADIF file ends with its header.
    EXPECT_EQ(run("--headless --script ok.scn --macros m.txt --call W1AW --adif log.adi").status,
              0);
    EXPECT_TRUE(contents("log.adi").ends_with("<EOH>\n"));
}

}  // namespace

namespace {

// The number in each tag is the length of the value behind it: 5 for 3.1.4 and 4 for rtty. The
// header takes two lines, which the line count further down relies on.
constexpr std::string_view adifHeader =
    "ADIF log of rtty\n<ADIF_VER:5>3.1.4 <PROGRAMID:4>rtty <EOH>\n";

// A contact with `call` entered with Ctrl+] C and logged with Ctrl+] L.
std::string logsAContactWith(const std::string& call) {
    // The doubled backslashes put the escapes into the scenario as text, to be read by its type
    // event. With a single one the C++ compiler would take the c, a hexadecimal digit, as part of
    // the escape.
    return "0.5 key F1\n1 type \\x1Dc" + call + "\\r\n1.5 type \\x1Dl\n2 key F10\n2.5 key F10\n";
}

int occurrences(const std::string& text, std::string_view part) {
    int count = 0;
    // Going on from one past the last match also counts matches that overlap.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Several runs creating one new log at once: the header once, every record whole on its line.
TEST_F(CommandLine, TheAdifLogSharedByRunsStartedAtOnceHasOneHeaderAndWholeRecords) {
    // Each its own call: a call logged before would be a dupe.
    const std::string calls[] = {"W1AW", "K1ABC", "G4XYZ", "DL1ZZ"};
    for (const std::string& call : calls)
        write(call + ".scn", logsAContactWith(call));
    // Whether the runs really collide is a matter of timing, so the race is repeated. Removing the
    // file first makes every trial one in which the log has to be created.
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        remove("shared.adi");
        // Leaves at once when the directory cannot be entered; the semicolon alone would go on and
        // start the runs somewhere else.
        std::string command = "cd '" + directory() + "' || exit 1; ";
        for (const std::string& call : calls)
            command += "'" RTTY_BINARY "' --headless --script " + call +
                       ".scn --log /dev/null --adif shared.adi & ";
        // A wait without arguments returns 0 whatever the background runs returned, so it is the
        // contents of the log, checked below, that show whether each run did its work.
        command += "wait";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string log = contents("shared.adi");
        EXPECT_TRUE(log.starts_with(adifHeader)) << log;
        EXPECT_EQ(occurrences(log, "<EOH>"), 1) << log;
        for (const std::string& call : calls) {
            EXPECT_EQ(occurrences(log, "\n<CALL:" + std::to_string(call.size()) + ">" + call + " "),
                      1)
                << log;
        }
        // Every line the header's or a whole record.
        EXPECT_EQ(occurrences(log, "\n"), 2 + 4) << log;
        // Two lines of header and four records make the six newlines counted above. With four of
        // those newlines ending a record, no line is left over for a fragment.
        EXPECT_EQ(occurrences(log, " <EOR>\n"), 4) << log;
    }
}

// A log that cannot be written is told as the other outputs are, with status 3; a record that
// did not fit is taken out again, so that the file ends with the last whole one.
TEST_F(CommandLine, AFailedWriteOfTheAdifLogIsToldAndLeavesNoPartOfARecord) {
    write("qso.scn", logsAContactWith("W1AW"));
    const Outcome full = run("--headless --script qso.scn --log /dev/null --adif /dev/full");
    EXPECT_EQ(full.status, 3);
    EXPECT_EQ(full.err,
              "rtty: /dev/full: cannot write the ADIF log (No space left on device); the ADIF "
              "log stops there\n");

    // A file size limit plays the full disk: 1000 bytes there, room for 1024.
    const std::string earlier =
        std::string(adifHeader) + std::string(999 - adifHeader.size(), '#') + "\n";
    // 1000 bytes under a limit of 2 blocks of 512 leave 24. The call's field alone takes 13 of
    // them, so the record starts to fit and is cut part of the way through, which is the state
    // that has to be undone.
    write("log.adi", earlier);
    // The limit holds for every file the process writes, so the run's own log goes to /dev/null,
    // where it cannot run into the limit and add a failure of its own.
    const Outcome limited = run("--headless --script qso.scn --log /dev/null --adif log.adi",
                                "trap '' XFSZ; ulimit -f 2;");
    EXPECT_EQ(limited.status, 3);
    EXPECT_EQ(limited.err,
              "rtty: log.adi: cannot write the ADIF log (File too large); the ADIF log stops "
              "there\n");
    EXPECT_TRUE(contents("log.adi") == earlier) << contents("log.adi");

    // The same run with room logs its contact after what was there.
    const Outcome room = run("--headless --script qso.scn --log /dev/null --adif log.adi");
    EXPECT_EQ(room.status, 0) << room.err;
    // The record follows the earlier text directly: a log that already has content gets no second
    // header.
    EXPECT_TRUE(contents("log.adi").starts_with(earlier + "<CALL:4>W1AW "));
}

}  // namespace

namespace {

TEST_F(CommandLine, AudioInDashReadsARecordingFromStandardInputEvenOfUnknownLength) {
    const std::string wav =
        testing_support::readFile(fs::path(RTTY_SOURCE_DIR) / "samples" / "qso_45baud.wav");
    write("qso.wav", wav);
    // As a program writing to a pipe gives it: the RIFF and data sizes not known.
    std::string streamed = wav;
    // The four bytes after this tag are the size of the samples, just as the four after RIFF, at
    // offset 4, are the size of the rest of the file.
    const auto data = streamed.find("data");
    ASSERT_NE(data, std::string::npos);
    streamed.replace(4, 4, "\xff\xff\xff\xff");
    streamed.replace(data + 4, 4, "\xff\xff\xff\xff");
    write("streamed.wav", streamed);
    const Outcome file = run("--headless --audio-in qso.wav --mode 45 --transcript -");
    ASSERT_EQ(file.status, 0) << file.err;
    // The piped runs are compared with this transcript, so it must first be shown to hold the text
    // of the recording; otherwise empty transcripts would agree.
    ASSERT_NE(file.out.find("DE K1ABC"), std::string::npos) << file.out;
    for (const char* input : {"qso.wav", "streamed.wav"}) {
        const Outcome piped = run("--headless --audio-in - --mode 45 --transcript -",
                                  std::string("cat ") + input + " |");
        EXPECT_EQ(piped.status, 0) << input << piped.err;
        EXPECT_EQ(piped.out, file.out) << input;
    }
}

// The shipped recording (8-bit mono WAV) in the right channel of a stereo file, the left silent.
std::string inTheRightChannel(const std::string& wav) {
    // Changes the header in place and so relies on its layout: the fmt chunk first, at offset 12,
    // a rate of 8000 and the data chunk last, since everything after its size is taken as samples.
    const auto data = wav.find("data");
    const std::string samples = wav.substr(data + 8);
    std::string stereo = wav.substr(0, data + 8);
    // Writes a 32-bit value lowest byte first, as WAV files have it: 16000, or 3E80h, becomes 80
    // 3E 00 00.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            stereo[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    stereo[22] = 2;       // channels
    put32(28, 2 * 8000);  // bytes a second
    stereo[32] = 2;       // bytes a frame
    // The whole file less the eight bytes of the tag and this size. With the data tag at 36 and
    // 100 samples it is 36 + 8 + 200 - 8 = 236, for a file of 244 bytes.
    put32(4, static_cast<std::uint32_t>(data + 8 + 2 * samples.size() - 8));
    put32(data + 4, static_cast<std::uint32_t>(2 * samples.size()));
    // A frame holds the left sample and then the right one, so the silence has to be added before
    // the sample. Silence in 8-bit WAV is the middle of the unsigned range, not zero.
    for (const char sample : samples) {
        stereo += static_cast<char>(0x80);  // 8-bit silence
        stereo += sample;
    }
    return stereo;
}

TEST_F(CommandLine, AStereoRecordingIsHeardOnTheChannelThatCarriesItUnlessOneIsForced) {
    write("right.wav", inTheRightChannel(testing_support::readFile(fs::path(RTTY_SOURCE_DIR) /
                                                                   "samples" / "qso_45baud.wav")));
    write("left.conf", "channel = left\n");
    struct Case {
        const char* options;
        bool heard;
    };
    // With the signal on the right, forcing the left channel leaves silence to decode: the run
    // still completes with status 0, but its transcript lacks the text. The last two cases show
    // that the settings file can force a channel and that the command line overrides it.
    const Case cases[] = {
        {"", true},
        {"--channel right", true},
        {"--channel mix", true},
        {"--channel left", false},
        {"--config left.conf", false},
        {"--config left.conf --channel auto", true},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(std::string("--headless --audio-in right.wav --mode 45 "
                                                "--transcript - ") +
                                    c.options);
        ASSERT_EQ(outcome.status, 0) << c.options << outcome.err;
        EXPECT_EQ(outcome.out.find("DE K1ABC") != std::string::npos, c.heard)
            << c.options << ": " << outcome.out;
    }
    const Outcome wrong = run("--headless --audio-in right.wav --mode 45 --channel centre");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--channel"), std::string::npos) << wrong.err;
}

TEST_F(CommandLine, ASoundCardThatCannotBeOpenedPointsToListAudio) {
    const Outcome outcome = run("--headless --audio-in nosuchcard --mode 45");
    // The name is neither a dash nor a WAV file that exists, so it is tried as a sound device, and
    // the failure counts as bad input, with status 2.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("rtty: nosuchcard: "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("(audio input; rtty --list-audio lists the sound devices, or "
                               "give a WAV file)\n"),
              std::string::npos)
        << outcome.err;
}

}  // namespace
