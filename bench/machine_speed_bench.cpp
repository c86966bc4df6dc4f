// Machine seconds simulated per wall second: the counter "machine_s" is reported as a rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>

#include "app/session.h"
#include "line/scenario.h"

namespace {

// Machine time of reception in each stream benchmark, not wall time.
constexpr double streamSeconds = 600;

// A line mode chosen at 0.5 s, then `seconds` of reception with one character a frame.
std::string streamScenario(const char* modeKey, double frameSeconds, bool murray, double seconds) {
    std::string text = std::string("0.5 key ") + modeKey + "\n";
    const char* sample = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ";
    // Murray codes of the same text, letters and figures with their shifts, then CR LF.
    static constexpr unsigned char murrayLine[] = {16, 20, 1,  4,  23, 7,  6,  14, 15, 4,
                                                   25, 10, 24, 19, 12, 4,  13, 24, 29, 4,
                                                   27, 23, 19, 1,  10, 16, 31, 8,  2};
    char line[64];
    int i = 0;
    for (double t = 1.0; t < 1.0 + seconds; t += frameSeconds, ++i) {
        unsigned byte;
        if (murray) {
            byte = murrayLine[i % sizeof murrayLine];
        } else {
            // A line is 72 characters, then CR and LF. The 55-character sample starts again within
            // it: column 55 is its first T.
            const int column = i % 74;
            byte = column == 72 ? 0x0D : column == 73 ? 0x0A : sample[column % 55];
        }
        std::snprintf(line, sizeof line, "%.6f rx %02X\n", t, byte);
        text += line;
    }
    std::snprintf(line, sizeof line, "%.6f end\n", 1.0 + seconds);
    return text + line;
}

// The scenario is parsed once, outside the timed loop, and copied into a fresh configuration each
// time, because the session takes its configuration by move. The log file is shared by the
// iterations and closed here after the last.
void runFor(benchmark::State& state, const std::string& text, double machineSeconds) {
    const line::Scenario scenario = line::parseScenario(text, "bench.scn");
    std::FILE* sink = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        app::SessionConfig config;
        config.scenario = scenario;
        config.log = app::borrowedFile(sink);
        app::Session(std::move(config)).run();
    }
    std::fclose(sink);
    // The library multiplies this by the iterations and divides by the elapsed time: two runs of
    // 601 machine seconds in one second give 1202.
    state.counters["machine_s"] =
        benchmark::Counter(machineSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void idleTerminal(benchmark::State& state) {
    runFor(state, "0.5 key F1\n3600.5 end\n", 3600.5);
}

void ascii110Stream(benchmark::State& state) {
    // One frame is 11 bits of 1047/115200 s, about 0.09997 s, so characters arrive back to back.
    // The machine seconds passed on must equal the time of the scenario's end line, 1 s plus the
    // stream.
    runFor(state, streamScenario("F3", 11.0 * 1047 / 115200, false, streamSeconds),
           1 + streamSeconds);
}

void murray74Stream(benchmark::State& state) {
    // Here a frame is 7.5 bits of 1556/115200 s, about 0.1013 s.
    runFor(state, streamScenario("F2", 7.5 * 1556 / 115200, true, streamSeconds),
           1 + streamSeconds);
}

}  // namespace

BENCHMARK(idleTerminal)->Unit(benchmark::kMillisecond);
BENCHMARK(ascii110Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(murray74Stream)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
