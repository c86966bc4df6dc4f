// The real binary as a station on a sound card, through a real ALSA stack (PCMs of the `file`
// plugin on `null` in an ~/.asoundrc of the test's own; HOME is the test's directory) and with
// its PTT on Hamlib's dummy rig behind rigctld: a recording played into the input decodes; a
// typed transmission comes out of the output, keyed, and decodes with minimodem; every ending
// releases the PTT; the watchdog releases it and says so. These run on the host's clock, as a
// live station does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "peer_command.h"
#include "support/kenwood_rig.h"
#include "support/rigctld.h"
#include "support/test_directory.h"
#include "tu/audio_file_reader.h"
#include "tu/wav_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#define REQUIRE_PEERS()                                                                     \
    if (!channel::minimodemInstalled() || !testing_support::rigctldInstalled())             \
    GTEST_SKIP() << "minimodem or rigctld is not installed (Debian packages minimodem and " \
                    "libhamlib-utils): the station's tests are skipped"

class Station : public testing::Test {
  protected:
    void SetUp() override {
        std::ofstream(path(".asoundrc"))
            << "pcm.radio_in { type file slave.pcm \"null\" file \"/dev/null\" infile \""
            << path("in.f32") << "\" format \"raw\" }\n"
            << "pcm.radio_out { type file slave.pcm \"null\" file \"" << path("out.f32")
            << "\" format \"raw\" }\n"
            << "pcm.radio { type asym playback.pcm \"radio_out\" capture.pcm \"radio_in\" }\n";
    }
    std::string path(const std::string& name) const { return (directory_.path() / name).string(); }

    // Starts the binary in the test's directory, HOME there, with these arguments; its standard
    // output to stdout.txt, or to `output`.
    pid_t start(const std::vector<std::string>& arguments, int output = -1) const {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(directory_.path().c_str()) != 0) _exit(126);
            setenv("HOME", directory_.path().c_str(), 1);
            if (output >= 0) {
                dup2(output, STDOUT_FILENO);
            } else {
                std::freopen("stdout.txt", "w", stdout);
            }
            std::freopen("stderr.txt", "w", stderr);
            std::vector<char*> argv{const_cast<char*>(RTTY_BINARY)};
            for (const auto& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(RTTY_BINARY, argv.data());
            _exit(127);
        }
        return pid;
    }
    // The process's first child (the binary's keying guardian), or 0.
    static pid_t childOf(pid_t pid) {
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                               "/children");
        pid_t child = 0;
        children >> child;
        return child;
    }
    // Whether `pid` still runs: neither gone nor a zombie waiting for whoever reaps it.
    static bool running(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const auto end = text.rfind(')');
        return pid > 0 && end != std::string::npos && text.size() > end + 2 && text[end + 2] != 'Z';
    }
    static int wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    std::string contents(const std::string& name) const {
        return testing_support::readFile(directory_.path() / name);
    }
    void script(const std::string& text) const { directory_.write("keys.scn", text); }

    // The recording's samples at 8 kHz as the input device gives them.
    void playIntoTheInput(const std::string& wav) const {
        tu::AudioFileReader reader(wav);
        std::vector<float> samples(static_cast<std::size_t>(reader.length()));
        samples.resize(reader.read(samples));
        // Silence after it, beyond the end of the run: past its file, the plugin repeats what it
        // has in its buffer.
        samples.resize(samples.size() + 30 * 8000, 0.0f);
        // The input device is read in stereo (as `null` offers it): the same on both channels.
        std::vector<float> stereo;
        for (const float sample : samples)
            stereo.insert(stereo.end(), {sample, sample});
        std::ofstream(path("in.f32"), std::ios::binary)
            .write(reinterpret_cast<const char*>(stereo.data()),
                   static_cast<std::streamsize>(stereo.size() * sizeof(float)));
    }
    // What came out of the output device, as a WAV file for minimodem.
    std::string outputAsWav() const {
        std::ifstream in(path("out.f32"), std::ios::binary);
        std::vector<float> samples(fs::file_size(path("out.f32")) / sizeof(float));
        in.read(reinterpret_cast<char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
        tu::WavWriter(path("out.wav"), 8000).write(samples);
        return path("out.wav");
    }

    // Waits up to `limit` for the rig to report `state`.
    static bool pttBecomes(const testing_support::Rigctld& rig, const std::string& state,
                           std::chrono::milliseconds limit = 3000ms) {
        for (auto waited = 0ms; waited < limit; waited += 20ms) {
            if (rig.ptt() == state) return true;
            std::this_thread::sleep_for(20ms);
        }
        return rig.ptt() == state;
    }

  private:
    testing_support::TestDirectory directory_;
};

std::string trimmed(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != '\r') out += c;
    const auto first = out.find_first_not_of(" \n");
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(" \n") - first + 1);
}

TEST_F(Station, ARecordingPlayedIntoTheInputDecodes) {
    REQUIRE_PEERS();
    const std::string text = "CQ CQ DE TEST LIVE";
    std::system(("printf '%s\\n' '" + text +
                 "' | minimodem --tx -q --baudot --stopbits 1.5 45 -M " + "2125 -S 2295 -f " +
                 path("peer.wav") + " 2>/dev/null")
                    .c_str());
    playIntoTheInput(path("peer.wav"));
    script("0.1 key F1\n4.5 end\n");
    const int status = wait(start(
        {"--headless", "--script", "keys.scn", "--audio-in", "radio_in", "--transcript", "-"}));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contents("stderr.txt");
    // minimodem's signal stops dead after its last character, which the receiver may take for
    // one more, with a framing error, on the next line (it does so from the file as well).
    const std::string shown = trimmed(contents("stdout.txt"));
    EXPECT_EQ(shown.substr(0, shown.find('\n')), text) << shown;
}

TEST_F(Station, ATypedTransmissionIsKeyedComesOutAndDecodesWithMinimodem) {
    REQUIRE_PEERS();
    testing_support::Rigctld rig;
    ASSERT_TRUE(rig.running());
    const std::string text = "RYRY DE TEST PSE K";
    tu::WavWriter(path("silence.wav"), 8000).write(std::vector<float>(800, 0.0f));
    script("0.1 key F1\n0.6 key F5\n1 type " + text + "\\r\n4.5 key F10\n6 end\n");
    playIntoTheInput(path("silence.wav"));
    const pid_t pid = start({"--headless", "--script", "keys.scn", "--audio", "radio", "--ptt",
                             "cat:2:" + rig.address(), "--log", "log.txt"});
    EXPECT_TRUE(pttBecomes(rig, "1"));
    EXPECT_TRUE(pttBecomes(rig, "0", 6000ms)) << "F10 released it";
    const int status = wait(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contents("stderr.txt");
    EXPECT_EQ(rig.ptt(), "0");
    const std::string heard = channel::commandOutput("minimodem --rx -q -f " + outputAsWav() +
                                                     " --baudot --stopbits 1.5 45 -M 2125 -S "
                                                     "2295 2>/dev/null");
    EXPECT_EQ(trimmed(heard), text);
}

TEST_F(Station, EveryEndingReleasesThePtt) {
    REQUIRE_PEERS();
    script("0.1 key F1\n0.3 key F5\n60 end\n");
    enum class Outcome { stops, dies, goesOn };
    struct Ending {
        int signal;
        Outcome outcome;  // a stop signal ends the run; another kills the program
    };
    // Every signal whose default action ends a process; SIGKILL, which nothing in the program
    // can see, is released by the guardian; SIGPIPE is ignored.
    const Ending endings[] = {
        {SIGTERM, Outcome::stops},  {SIGHUP, Outcome::stops},   {SIGINT, Outcome::stops},
        {SIGQUIT, Outcome::stops},  {SIGSEGV, Outcome::dies},   {SIGABRT, Outcome::dies},
        {SIGKILL, Outcome::dies},   {SIGUSR1, Outcome::dies},   {SIGUSR2, Outcome::dies},
        {SIGALRM, Outcome::dies},   {SIGXCPU, Outcome::dies},   {SIGVTALRM, Outcome::dies},
        {SIGPROF, Outcome::dies},   {SIGIO, Outcome::dies},     {SIGPWR, Outcome::dies},
        {SIGSYS, Outcome::dies},    {SIGTRAP, Outcome::dies},   {SIGRTMIN + 3, Outcome::dies},
        {SIGPIPE, Outcome::goesOn}, {SIGXFSZ, Outcome::goesOn},
    };
    // rigctld -o, where every command names its VFO: the endings that take each way out.
    const Ending inVfoMode[] = {
        {SIGTERM, Outcome::stops}, {SIGSEGV, Outcome::dies}, {SIGKILL, Outcome::dies}};
    for (const bool vfoMode : {false, true}) {
        testing_support::Rigctld rig(vfoMode);
        ASSERT_TRUE(rig.running());
        for (const Ending& ending :
             vfoMode ? std::span<const Ending>(inVfoMode) : std::span<const Ending>(endings)) {
            SCOPED_TRACE(std::string(strsignal(ending.signal)) + (vfoMode ? ", rigctld -o" : ""));
            const pid_t pid =
                start({"--headless", "--script", "keys.scn", "--audio-out", "radio_out", "--ptt",
                       "cat:2:" + rig.address(), "--log", "log.txt"});
            ASSERT_TRUE(pttBecomes(rig, "1")) << contents("stderr.txt");
            const pid_t guardian = childOf(pid);
            kill(pid, ending.signal);
            if (ending.outcome == Outcome::goesOn) {
                std::this_thread::sleep_for(300ms);
                EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "ended by an ignored signal";
                EXPECT_EQ(rig.ptt(), "1");
                kill(pid, SIGTERM);
            }
            const int status = wait(pid);
            if (ending.outcome == Outcome::dies) {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal);
            } else {
                const int stop = ending.outcome == Outcome::stops ? ending.signal : SIGTERM;
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + stop);
            }
            // At a crash the release is written to rigctld's socket without waiting for its
            // answer, and at SIGKILL the guardian releases: the rig takes it a moment after the
            // program is gone.
            EXPECT_TRUE(pttBecomes(rig, "0", 2500ms));
            // Its guardian's own release done before the next run keys the same rig.
            for (int i = 0; i < 300 && running(guardian); ++i)
                std::this_thread::sleep_for(10ms);
        }
    }
}

// A rig on its own serial port (a pseudo-terminal, as a bridge to a rig elsewhere gives): keyed by
// its CAT command, and released by the guardian's own Hamlib once the program is killed.
TEST_F(Station, ARigOnItsOwnPortKilledWhileKeyedIsReleasedByTheGuardian) {
    testing_support::KenwoodRig rig;
    script("0.1 key F1\n0.3 key F5\n30 end\n");
    const pid_t pid =
        start({"--headless", "--script", "keys.scn", "--audio-out", "radio_out", "--ptt",
               "cat:" + std::to_string(testing_support::KenwoodRig::model) + ":" + rig.device()});
    ASSERT_TRUE(rig.timeUntil("TX;", 5000ms)) << contents("stderr.txt");
    const std::size_t keyedAt = rig.commands().size();
    kill(pid, SIGKILL);
    wait(pid);
    const auto start = std::chrono::steady_clock::now();
    bool released = false;
    while (!released && std::chrono::steady_clock::now() - start < 2500ms) {
        const std::vector<std::string> commands = rig.commands();
        for (std::size_t i = keyedAt; i < commands.size(); ++i)
            released |= commands[i] == "RX;";
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(released) << "still keyed after SIGKILL";
}

TEST_F(Station, AProgramHeldUpWhileKeyedIsReleasedByTheGuardianAndSaysSo) {
    REQUIRE_PEERS();
    testing_support::Rigctld rig(true);
    ASSERT_TRUE(rig.running());
    script("0.1 key F1\n0.3 key F5\n2.5 end\n");
    const pid_t pid = start({"--headless", "--script", "keys.scn", "--audio-out", "radio_out",
                             "--ptt", "cat:2:" + rig.address(), "--log", "log.txt"});
    ASSERT_TRUE(pttBecomes(rig, "1"));
    kill(pid, SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(pttBecomes(rig, "0", 4000ms)) << "still keyed while the program is stopped";
    const auto released = std::chrono::steady_clock::now() - stopped;
    EXPECT_GT(released, 1500ms) << "released while the program could still answer";
    kill(pid, SIGCONT);
    const int status = wait(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contents("stderr.txt");
    EXPECT_NE(contents("stderr.txt").find("PTT RELEASED: the program was held up"),
              std::string::npos)
        << contents("stderr.txt");
    EXPECT_EQ(rig.ptt(), "0");
}

// However the run is held up, a second stop signal ends it at once, released: here both come
// while it is stopped, and the second is taken before the run can look at the first (which
// of the two is second is the kernel's choice of threads).
TEST_F(Station, ASecondStopSignalEndsAHeldUpRunAtOnceReleased) {
    REQUIRE_PEERS();
    testing_support::Rigctld rig;
    ASSERT_TRUE(rig.running());
    script("0.1 key F1\n0.3 key F5\n60 end\n");
    const pid_t pid = start({"--headless", "--script", "keys.scn", "--audio-out", "radio_out",
                             "--ptt", "cat:2:" + rig.address()});
    ASSERT_TRUE(pttBecomes(rig, "1"));
    kill(pid, SIGSTOP);
    kill(pid, SIGINT);
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    const int status = wait(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGINT))
        << status << " " << contents("stderr.txt");
    EXPECT_TRUE(pttBecomes(rig, "0", 1000ms));
}

TEST_F(Station, ALogThatNobodyReadsStallsIsToldAndReleasesThePtt) {
    REQUIRE_PEERS();
    testing_support::Rigctld rig;
    ASSERT_TRUE(rig.running());
    script("0.1 key F1\n0.3 key F5\n0.5 type RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY\n9 end\n");
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    fcntl(pipe[1], F_SETPIPE_SZ, 4096);  // full within a second of the port trace
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = start({"--headless", "--script", "keys.scn", "--audio-out", "radio_out",
                             "--ptt", "cat:2:" + rig.address(), "--trace-io", "--log", "-"},
                            pipe[1]);
    close(pipe[1]);
    ASSERT_TRUE(pttBecomes(rig, "1"));
    EXPECT_TRUE(pttBecomes(rig, "0", 8000ms)) << "still keyed behind a log nobody reads";
    const int status = wait(pid);
    const auto took = std::chrono::steady_clock::now() - started;
    close(pipe[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << contents("stderr.txt");
    EXPECT_LT(took, 14s) << "the run was held up by its log";
    const std::string said = contents("stderr.txt");
    EXPECT_NE(said.find("standard output: cannot write the log (output stalled"), std::string::npos)
        << said;
    EXPECT_NE(said.find("PTT RELEASED: the log stalled"), std::string::npos) << said;
}

TEST_F(Station, ALiveTranscriptHasTheRealTimeAfterAStall) {
    REQUIRE_PEERS();
    script("0.1 key F1\n1 key F5\n1.5 end\n");
    const pid_t pid = start({"--headless", "--script", "keys.scn", "--audio-out", "radio_out",
                             "--transcript", "t.txt", "--transcript-format", "timestamped"});
    std::this_thread::sleep_for(300ms);
    kill(pid, SIGSTOP);
    std::this_thread::sleep_for(3s);  // machine time leaves this out
    const std::time_t resumed = std::time(nullptr);
    kill(pid, SIGCONT);
    const int status = wait(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contents("stderr.txt");
    const std::string text = contents("t.txt");
    const auto line = text.find(" -- Transmitting...");
    ASSERT_NE(line, std::string::npos) << text;
    std::tm utc{};
    ASSERT_NE(strptime(text.substr(line - 20, 20).c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc), nullptr)
        << text;
    const std::time_t said = timegm(&utc);
    // F5 came 0.7 s of machine time after the stall.
    EXPECT_GE(said, resumed - 1) << text;
    EXPECT_LE(said, resumed + 3) << text;
}

TEST_F(Station, TheWatchdogReleasesThePttAndSaysSo) {
    REQUIRE_PEERS();
    testing_support::Rigctld rig;
    ASSERT_TRUE(rig.running());
    script("0.1 key F1\n0.3 key F5\n3 end\n");
    const pid_t pid =
        start({"--headless", "--script", "keys.scn", "--audio-out", "radio_out", "--ptt",
               "cat:2:" + rig.address(), "--ptt-timeout", "1", "--log", "log.txt"});
    ASSERT_TRUE(pttBecomes(rig, "1"));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(pttBecomes(rig, "0", 1500ms)) << "still keyed after the watchdog's second";
    wait(pid);
    EXPECT_NE(contents("stderr.txt").find("PTT TIMEOUT"), std::string::npos)
        << contents("stderr.txt");
}

TEST_F(Station, TheUsersOwnPcmsAreListed) {
    const int status = wait(start({"--list-audio"}));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string listing = contents("stdout.txt");
    EXPECT_NE(listing.find("radio_in"), std::string::npos) << listing;
    EXPECT_NE(listing.find("radio_out"), std::string::npos) << listing;
}

}  // namespace
