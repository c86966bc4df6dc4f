/*
 * Decides where a run's log and transcript go and refuses output choices that would destroy or mix
 * up files. refuseBadOutputs only looks at the options and at the file system, while addOutputs
 * enters the streams in the session's configuration. The checks are not repeated in addOutputs, so
 * refuseBadOutputs has to come first.
 */
#include "app/output_options.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/user_error.h"

namespace app {

namespace {

// Pairs a path with the option that gave it, so that a refusal can name both.
struct NamedFile {
    const char* option;
    std::string path;
};

// No output may be one of the inputs, nor two outputs the same file: compared by device and
// inode, whatever the paths are. Devices such as /dev/null may take anything.
void refuseClobbering(const Options& options) {
    const NamedFile inputs[] = {{"--script", options.script},
                                {"--audio-in", options.audioIn},
                                {"--macros", options.macros},
                                {"--config", options.settings},
                                {"--send", options.send == "-" ? "" : options.send}};
    // Only real paths are gathered: an empty one means no output, and "-" is standard output,
    // which has no path to compare.
    std::vector<NamedFile> outputs;
    for (const NamedFile& output :
         {NamedFile{"--log", options.log}, NamedFile{"--transcript", options.transcript},
          NamedFile{"--audio-out", options.audioOut}, NamedFile{"--adif", options.adif}}) {
        if (!output.path.empty() && output.path != "-") outputs.push_back(output);
    }
    // The error_code overload gives false for a path that does not exist instead of throwing, so
    // an output yet to be created still goes through the comparisons.
    const auto isDevice = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::is_character_file(path, error);
    };
    // Two outputs that do not exist yet have no inode to compare, so their resolved paths are
    // compared as well: "/tmp/a/../log" and "/tmp/log" are one file if /tmp/a is no symbolic link.
    const auto sameOutput = [](const std::string& a, const std::string& b) {
        std::error_code error;
        return sameFile(a, b) || std::filesystem::weakly_canonical(a, error) ==
                                     std::filesystem::weakly_canonical(b, error);
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Skipping a device here is what allows two outputs to share /dev/null.
        if (isDevice(outputs[i].path)) continue;
        for (const NamedFile& input : inputs) {
            if (!input.path.empty() && sameFile(outputs[i].path, input.path)) {
                throw pc::UserError(outputs[i].path + ": " + outputs[i].option +
                                    " would overwrite the " + input.option + " file");
            }
        }
        // Starting after i tests each pair once and never an output against itself.
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (sameOutput(outputs[i].path, outputs[j].path)) {
                throw pc::UserError(outputs[i].path + ": given to both " + outputs[i].option +
                                    " and " + outputs[j].option);
            }
        }
    }
}

}  // namespace

void refuseBadOutputs(const Options& options) {
    const bool interactive = !options.headless;
    if (interactive && options.transcript == "-")
        throw pc::UserError("--transcript - needs --headless (the screen is in use)");
    if (interactive && options.log == "-")
        throw pc::UserError("--log - needs --headless (the screen is in use)");
    refuseClobbering(options);
}

void addOutputs(SessionConfig& config, const Options& options) {
    config.outputs = std::make_shared<RunOutputs>();
    if (!options.log.empty()) {
        // The buffering must be set before anything is written to the stream, hence directly after
        // it is added.
        config.log = config.outputs->add(options.log, "log");
        // Nothing is lost if an interactive run crashes.
        if (!options.headless) std::setvbuf(config.log.get(), nullptr, _IOLBF, 0);
    } else if (options.headless && options.transcript != "-") {
        // Headless runs log to standard output by default, unless the transcript has claimed it.
        // An interactive run without --log gets no log.
        config.log = config.outputs->add("-", "log");
    }
    if (!options.transcript.empty())
        config.transcript = config.outputs->add(options.transcript, "transcript", options.append);
    if (options.transcriptFormat == "timestamped")
        config.transcriptFormat = SessionConfig::TranscriptFormat::timestamped;
}

}  // namespace app
