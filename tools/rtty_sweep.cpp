// The sweep: every condition of the modem bench decoded through the whole machine, each
// condition's character errors held to a baseline checked in beside the tests. A condition
// fails when its errors fall outside the baseline's band on either side: more is worse, and
// fewer than the band allows means the receiver changed and the baseline must be rewritten to
// hold the new figures. The reduced sweep (shorter texts) runs in every test run; the whole
// one on demand. Each text is measured in a process of its own, as many at once as --jobs.
//
// The audio and the decoder are deterministic, so the same build gives the same counts on
// every run; the band is for what moves them a little without being better or worse (the
// last bits of the C library's mathematics on another machine, a harmless change of the
// decoder): three standard deviations of a binomial count of errors, plus three characters.
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_conditions.h"
#include "error_breakdown.h"
#include "pc/user_error.h"
#include "sweep_baseline.h"

namespace {

namespace fs = std::filesystem;

// The two sizes of the sweep: characters a text (the white noise takes five times as many).
struct Size {
    const char* name;
    std::size_t characters;
};
constexpr Size reduced{"reduced", 2000};
constexpr Size whole{"whole", 10000};

using Count = channel::SweepCount;
using Baseline = channel::SweepBaseline;

std::string keyOf(const Size& size, const channel::Condition& c) {
    return std::string(size.name) + "\t" + c.section + ": " + c.name;
}

Baseline readBaseline(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw pc::UserError(path + ": cannot be read (write it with --write-baseline)");
    return channel::readSweepBaseline(in, path);
}

void writeBaseline(const std::string& path, const Baseline& baseline) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary);
        out << "# The software terminal unit's character errors under each condition of the "
               "modem bench,\n"
               "# decoded through the whole machine: SIZE, ERRORS, CHARACTERS and CONDITION "
               "between tabs.\n"
               "# Written by rtty_sweep --write-baseline (see doc/sweep.md); do not edit by "
               "hand.\n";
        channel::writeSweepBaseline(out, baseline);
        if (!out.flush()) throw pc::UserError(temporary + ": cannot be written");
    }
    fs::rename(temporary, path);
}

// One text of one condition, measured in a child process; the counts come back on a pipe.
struct Job {
    std::size_t condition, scene;
};

// A text's errors, and those in the first characters of its overs where the condition asks;
// with --breakdown, the errors by kind and, under QSB, where in the fade they fall.
struct Measured {
    Count all, overStarts;
    std::size_t substituted = 0, dropped = 0, added = 0;
    bool faded = false;
    channel::FadeBreakdown fade;
};

Measured measure(const channel::Condition& c, const channel::Scene& scene, const fs::path& file,
                 bool breakdown) {
    const channel::SceneRecording r = channel::recordScene(file.string(), scene);
    std::string printed;  // a file the terminal unit refuses prints nothing
    try {
        printed = channel::printedFrom(r, *c.mode, c.settings);
    } catch (const pc::UserError&) {
    }
    const std::string& sent = channel::perfectCopy(r, c.settings);
    const channel::ErrorCount all = channel::characterErrors(sent, printed);
    Measured m;
    m.all = {all.errors, all.sent};
    if (c.overStarts) {
        const channel::ErrorCount starts = channel::overStartErrors(sent, printed);
        m.overStarts = {starts.errors, starts.sent};
    }
    if (breakdown) {
        m.substituted = all.substituted();
        m.dropped = all.dropped;
        m.added = all.added;
        if (scene.channel.qsb) {
            const auto fade =
                channel::fadeBreakdown(sent, printed, r.audio, r.rate, *scene.channel.qsb);
            m.faded = fade.has_value();
            if (fade) m.fade = *fade;
        }
    }
    fs::remove(file);
    return m;
}

// Every text of every condition, `jobs` processes at a time; `done` is told each condition
// as its last text is in.
void measureAll(const std::vector<channel::Condition>& conditions, unsigned jobs, bool breakdown,
                const fs::path& work,
                const std::function<void(std::size_t, const Measured&)>& done) {
    std::vector<Job> queue;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        for (std::size_t k = 0; k < conditions[i].scenes.size(); ++k)
            queue.push_back({i, k});
    }
    std::vector<Measured> totals(conditions.size());
    std::vector<std::size_t> left(conditions.size());
    for (std::size_t i = 0; i < conditions.size(); ++i)
        left[i] = conditions[i].scenes.size();
    struct Running {
        pid_t pid;
        int from;
        Job job;
    };
    std::vector<Running> running;
    std::size_t next = 0;
    const auto reap = [&] {
        int status = 0;
        const pid_t pid = wait(&status);
        const auto it = std::ranges::find(running, pid, &Running::pid);
        if (it == running.end()) throw std::runtime_error("wait failed");
        Measured count;
        const bool read = ::read(it->from, &count, sizeof count) == sizeof count;
        close(it->from);
        if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("measuring " + conditions[it->job.condition].name + " failed");
        Measured& total = totals[it->job.condition];
        for (auto [sum, part] :
             {std::pair{&total.all, &count.all}, std::pair{&total.overStarts, &count.overStarts}}) {
            sum->errors += part->errors;
            sum->characters += part->characters;
        }
        total.substituted += count.substituted;
        total.dropped += count.dropped;
        total.added += count.added;
        total.faded = total.faded || count.faded;
        total.fade += count.fade;
        if (--left[it->job.condition] == 0) done(it->job.condition, total);
        running.erase(it);
    };
    while (next < queue.size() || !running.empty()) {
        if (next < queue.size() && running.size() < jobs) {
            const Job job = queue[next++];
            int ends[2];
            if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
            std::fflush(stdout);
            const pid_t pid = fork();
            if (pid < 0) throw std::runtime_error("fork failed");
            if (pid == 0) {
                close(ends[0]);
                int code = 1;
                try {
                    const Measured count = measure(
                        conditions[job.condition], conditions[job.condition].scenes[job.scene],
                        work / ("text" + std::to_string(next) + ".wav"), breakdown);
                    code = write(ends[1], &count, sizeof count) == sizeof count ? 0 : 1;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "rtty_sweep: %s\n", e.what());
                }
                _exit(code);
            }
            close(ends[1]);
            running.push_back({pid, ends[0], job});
            continue;
        }
        reap();
    }
}

// The errors by kind under a condition's line, and under QSB by where in the fade they fall.
void printBreakdown(const Measured& m, const std::optional<channel::Qsb>& qsb) {
    std::printf("        substituted %zu, dropped %zu, added %zu\n", m.substituted, m.dropped,
                m.added);
    if (!m.faded || !qsb) return;
    const double quarter = qsb->depthDb / channel::fadeQuarters;
    for (const bool lifting : {false, true}) {
        for (std::size_t q = 0; q < channel::fadeQuarters; ++q) {
            const channel::FadeBin& b = m.fade.bins[lifting][q];
            const std::size_t errors = b.substituted + b.dropped + b.added;
            std::printf(
                "        %4.1f-%4.1f dB down, %-9s %5zu sent, %4zu errors (%5.1f %%): "
                "substituted %zu, dropped %zu, added %zu\n",
                quarter * static_cast<double>(q), quarter * static_cast<double>(q + 1),
                lifting ? "lifting:" : "deepening:", b.sent, errors,
                b.sent == 0 ? 0.0
                            : 100.0 * static_cast<double>(errors) / static_cast<double>(b.sent),
                b.substituted, b.dropped, b.added);
        }
    }
}

struct Options {
    bool reducedOnly = false, wholeOnly = false, write = false, breakdown = false;
    std::string baseline = RTTY_SWEEP_BASELINE;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> sections;
};

// Measures one size; checks each condition against the baseline unless writing it, and puts
// the counts into `measured`. Returns the number of conditions outside their band.
std::size_t sweep(const Size& size, const Options& o, const Baseline& baseline, Baseline& measured,
                  const fs::path& work) {
    std::vector<channel::Condition> conditions;
    for (channel::Condition& c : channel::benchConditions(size.characters)) {
        if (o.sections.empty() || std::ranges::find(o.sections, c.section) != o.sections.end())
            conditions.push_back(std::move(c));
    }
    std::printf("%s sweep: %zu conditions, %zu characters a text, %u processes\n", size.name,
                conditions.size(), size.characters, o.jobs);
    std::size_t outside = 0;
    const auto start = std::chrono::steady_clock::now();
    // Each count against its line of the baseline, told as it comes in.
    const auto report = [&](const std::string& name, const std::string& key, const Count& count) {
        measured[key] = count;
        std::string verdict = "measured";
        if (!o.write) {
            const auto base = baseline.find(key);
            std::string range;
            if (base != baseline.end()) {
                const channel::SweepBand band = channel::sweepBandOf(base->second);
                range = " (baseline " + std::to_string(base->second.errors) + ", band " +
                        std::to_string(band.low) + "-" + std::to_string(band.high) + ")";
            }
            switch (channel::judged(baseline, key, count)) {
                case channel::SweepVerdict::within:
                    verdict = "within" + range;
                    break;
                case channel::SweepVerdict::worse:
                    verdict = "FAILED: worse" + range;
                    break;
                case channel::SweepVerdict::better:
                    verdict = "FAILED: better than the baseline allows" + range +
                              ": rewrite the baseline";
                    break;
                case channel::SweepVerdict::otherText:
                    verdict = "FAILED: the baseline's text has " +
                              std::to_string(base->second.characters) + " characters";
                    break;
                case channel::SweepVerdict::missing:
                    verdict = "FAILED: not in the baseline";
                    break;
            }
            outside += verdict.starts_with("FAILED");
        }
        std::printf("%5zu errors in %6zu  %s  %s\n", count.errors, count.characters, name.c_str(),
                    verdict.c_str());
        std::fflush(stdout);
    };
    measureAll(conditions, o.jobs, o.breakdown, work, [&](std::size_t i, const Measured& m) {
        const channel::Condition& c = conditions[i];
        report(c.section + ": " + c.name, keyOf(size, c), m.all);
        if (o.breakdown) printBreakdown(m, c.scenes.front().channel.qsb);
        if (c.overStarts) {
            const std::string starts = " (the first " +
                                       std::to_string(channel::overStartCharacters) +
                                       " characters of each over)";
            report(c.section + ": " + c.name + starts, keyOf(size, c) + starts, m.overStarts);
        }
    });
    std::printf("%s sweep: %.0f s\n", size.name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return outside;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "The modem's conditions decoded through the whole machine, held to a baseline (the "
        "reduced and the whole sweep unless one is named)"};
    Options o;
    app.add_flag("--reduced", o.reducedOnly, "only the reduced sweep (2000 characters a text)");
    app.add_flag("--whole", o.wholeOnly, "only the whole sweep (10000 characters a text)");
    app.add_flag("--write-baseline", o.write,
                 "measure and rewrite the baseline instead of checking it (the sizes not "
                 "measured keep their lines)");
    app.add_option("--baseline", o.baseline, "the baseline file")->capture_default_str();
    app.add_option("--jobs,-j", o.jobs, "processes at once (the number of cores)")
        ->check(CLI::Range(1u, 512u));
    app.add_flag("--breakdown", o.breakdown,
                 "under each condition, its errors by kind (substituted, dropped, added) and, "
                 "under QSB, by where in the fade they fall");
    app.add_option("--section", o.sections, "only these sections of the bench")
        ->check(CLI::IsMember(channel::conditionSections()));
    CLI11_PARSE(app, argc, argv);
    if (o.reducedOnly && o.wholeOnly) {
        std::fprintf(stderr, "rtty_sweep: --reduced and --whole exclude each other\n");
        return 2;
    }
    if (o.write && !o.sections.empty()) {
        std::fprintf(stderr, "rtty_sweep: the baseline is written from every section\n");
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / ("rtty_sweep_" + std::to_string(getpid()));
    try {
        Baseline baseline;
        if (!o.write || fs::exists(o.baseline)) baseline = readBaseline(o.baseline);
        fs::create_directories(work);
        Baseline measured;
        std::size_t outside = 0;
        std::vector<Size> sizes;
        if (!o.wholeOnly) sizes.push_back(reduced);
        if (!o.reducedOnly) sizes.push_back(whole);
        for (const Size& size : sizes)
            outside += sweep(size, o, baseline, measured, work);
        fs::remove_all(work);
        const auto measuredSize = [&](const std::string& key) {
            return std::ranges::any_of(sizes, [&](const Size& size) {
                return key.starts_with(std::string(size.name) + "\t");
            });
        };
        if (o.write) {
            // The sizes measured replace theirs; the others are kept as they were.
            std::erase_if(baseline, [&](const auto& entry) { return measuredSize(entry.first); });
            baseline.merge(measured);
            writeBaseline(o.baseline, baseline);
            std::printf("%s: written\n", o.baseline.c_str());
            return 0;
        }
        if (o.sections.empty()) {
            for (const auto& [key, count] : baseline) {
                if (!measuredSize(key) || measured.contains(key)) continue;
                std::printf("FAILED: %s is in the baseline but no longer measured\n", key.c_str());
                ++outside;
            }
        }
        if (outside > 0) {
            std::printf(
                "%zu conditions outside the baseline. If the change is meant, rewrite it: "
                "rtty_sweep --write-baseline (doc/sweep.md)\n",
                outside);
            return 1;
        }
        std::printf("every condition within its baseline\n");
    } catch (const std::exception& e) {
        fs::remove_all(work);
        std::fprintf(stderr, "rtty_sweep: %s\n", e.what());
        return 2;
    }
    return 0;
}
