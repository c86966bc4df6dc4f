/*
 * Runs a scenario through a session, captures its log in memory and picks that text apart for
 * tests. The queries build on each other: lines() splits the log, events() filters those lines,
 * and eventsNamed() narrows them by name, while screen() and cursor() find dumps by their heading
 * lines. Nothing is cached, so each call parses the log again.
 */
#include "support/scenario_run.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/session.h"

namespace testing_support {

ScenarioRun runScenario(std::string_view scenario, app::MachineSettings settings,
                        const control::ProgramData& program) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    if (!out) throw std::runtime_error("open_memstream failed");
    pc::Machine::RunEnd end;
    {
        app::SessionConfig config;
        config.machine = settings;
        config.program = program;
        config.scenario = line::parseScenario(scenario, "test.scn");
        config.log = app::borrowedFile(out);
        end = app::Session(std::move(config)).run().run;
    }
    // Closing the stream flushes it and settles buffer and size, so the log may be copied only
    // after this. The copy must in turn come before free(), as the buffer belongs to the caller.
    std::fclose(out);
    ScenarioRun run{std::string(buffer, size), end};
    std::free(buffer);
    return run;
}

std::vector<std::string> ScenarioRun::lines() const {
    std::vector<std::string> result;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<std::string> ScenarioRun::events() const {
    std::vector<std::string> result;
    for (const auto& line : lines()) {
        // Drops framed screen rows and cursor lines, but a dump's heading, which ends in "
        // screen", stays among the events.
        if (line.empty() || line[0] == '|' || line.rfind("cursor ", 0) == 0) continue;
        result.push_back(line);
    }
    return result;
}

std::vector<std::string> ScenarioRun::eventsNamed(
    std::initializer_list<std::string_view> names) const {
    std::vector<std::string> result;
    for (const auto& line : events()) {
        const auto space = line.find(' ');
        const auto rest = std::string_view(line).substr(space + 1);
        for (const auto name : names) {
            // Compares the whole second word, so "tx" doesn't match a longer name that begins with
            // it.
            if (rest.substr(0, rest.find(' ')) == name) result.push_back(line);
        }
    }
    return result;
}

namespace {
std::vector<std::size_t> dumpStarts(const std::vector<std::string>& lines) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > 7 && lines[i].compare(lines[i].size() - 7, 7, " screen") == 0) {
            starts.push_back(i);
        }
    }
    return starts;
}
}  // namespace

std::vector<std::string> ScenarioRun::screen(int n) const {
    const auto all = lines();
    const auto starts = dumpStarts(all);
    // A negative n counts from the end: with 3 dumps, -1 gives index 2. An index outside the dumps
    // makes at() throw std::out_of_range.
    const std::size_t index = n < 0 ? starts.size() + n : static_cast<std::size_t>(n);
    std::vector<std::string> rows;
    // The 25 rows follow the heading directly, and each loses its first and last character, the
    // frame bars.
    for (std::size_t i = starts.at(index) + 1; i < starts.at(index) + 26; ++i) {
        const std::string& row = all.at(i);
        rows.push_back(row.substr(1, row.size() - 2));
    }
    return rows;
}

std::string ScenarioRun::cursor(int n) const {
    const auto all = lines();
    const auto starts = dumpStarts(all);
    const std::size_t index = n < 0 ? starts.size() + n : static_cast<std::size_t>(n);
    // Heading plus 25 rows puts the cursor line at offset 26.
    return all.at(starts.at(index) + 26);
}

double timeOf(const std::string& line) {
    return std::strtod(line.c_str(), nullptr);
}

}  // namespace testing_support

namespace testing_support {

// Integer arithmetic avoids rounding. The fraction is taken as a count of microseconds, so it must
// have six digits: "1.050000 rx" gives 1000000 + 50000 = 1050000.
std::int64_t microsOf(const std::string& line) {
    const auto dot = line.find('.');
    const auto space = line.find(' ');
    return std::stoll(line.substr(0, dot)) * 1'000'000 +
           std::stoll(line.substr(dot + 1, space - dot - 1));
}

std::vector<std::string> eventsBetween(const ScenarioRun& run, double from, double to) {
    std::vector<std::string> result;
    for (const std::string& line : run.events()) {
        const double time = timeOf(line);
        // The range is half-open, so adjoining ranges never report an event twice.
        if (time >= from && time < to) result.push_back(line.substr(line.find(' ') + 1));
    }
    return result;
}

std::string sentBytes(const ScenarioRun& run) {
    std::string bytes;
    for (const auto& event : run.eventsNamed({"tx"})) {
        if (!bytes.empty()) bytes += ' ';
        bytes += event.substr(event.rfind(' ') + 1);
    }
    return bytes;
}

int beeps(const ScenarioRun& run) {
    int count = 0;
    for (const auto& event : run.eventsNamed({"speaker"})) {
        // Adds 1 for a matching start and 0 for other speaker events, such as "speaker off".
        count += event.ends_with(" speaker on 1165");
    }
    return count;
}

std::string trimmed(std::string row) {
    // For a row of blanks the search gives npos, and adding 1 wraps to 0, so the whole row is
    // erased.
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

}  // namespace testing_support
