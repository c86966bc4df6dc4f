// The interactive terminal in a pseudo-terminal of 80x26: CPU used while idle in receive mode
// (percent of one core) and key-to-screen latency (a key typed in transmit mode until its echo
// reaches the terminal). Prints the figures; the goals are < 0.5 % and < 5 ms.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The parent's end of the pseudo-terminal, filled in by forkpty in main; send writes keys to it
// and waitFor reads the screen output from it.
int master = -1;
// Everything read so far, never trimmed, so a position taken from its size stays valid as a later
// `from`.
std::string seen;

// Reads what the terminal gets until `text` has appeared after position `from`.
bool waitFor(const std::string& text, std::size_t from, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // The text is sought before any read, so output that an earlier wait collected counts at once.
    // Searching the joined string also finds a text split between two reads.
    while (seen.find(text, from) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{master, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides
        // whether to give up.
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        // Reading the master fails once the child has gone, so a dead terminal ends the wait
        // early.
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

void send(const std::string& keys) {
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::exit(1);
}

// Skips 13 fields of the stat line to reach user and system time, both in clock ticks. This counts
// fields by white space, so the program's name must contain none. At 100 ticks a second one tick
// is 0.1 % of a 10 s idle period.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 1; i <= 13; ++i)
        stat >> field;
    double user = 0, system = 0;
    stat >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
    const char* binary = argc > 1 ? argv[1] : RTTY_BINARY;
    const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    winsize size{26, 80, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        // A failed exec ends the child with 127, and the parent then finds no menu.
        execl(binary, binary, "--no-sound", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0 || !waitFor("F10: END Program", 0, 10)) {
        std::fprintf(stderr, "interactive_bench: the menu did not appear\n");
        return 1;
    }
    send("\033OR");  // F3: ASCII, 110 baud
    if (!waitFor("F10=END", 0, 10)) return 1;
    // Lets the work of entering the mode finish before the first CPU reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const double cpuBefore = cpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const double idlePercent = 100 * (cpuSeconds(pid) - cpuBefore) / idleSeconds;

    send("\033[15~");  // F5: transmit
    if (!waitFor("Transmitting...", 0, 10)) return 1;
    std::vector<double> latencies;
    for (int i = 0; i < 40; ++i) {
        // Taken before the key goes out, so a Q already collected cannot pass for this echo.
        const std::size_t from = seen.size();
        const auto start = Clock::now();
        send("Q");
        if (!waitFor("Q", from, 5)) return 1;
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // longer than a character
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);

    std::sort(latencies.begin(), latencies.end());
    std::printf("idle CPU in receive mode: %.3f %% of one core over %.0f s (goal < 0.5 %%)\n",
                idlePercent, idleSeconds);
    // With 40 sorted values these are indices 20, 36 and 39.
    std::printf(
        "key-to-screen latency: median %.2f ms, 90th percentile %.2f ms, max %.2f ms "
        "(goal < 5 ms)\n",
        latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10], latencies.back());
    std::printf("exit status after SIGTERM: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
