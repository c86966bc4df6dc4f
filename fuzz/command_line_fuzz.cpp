// The command line with its settings file, on any text: the input is the settings file's text,
// a NUL, then the arguments one a line. Parsed and checked as a run would be, the options come
// out consistent or refused with a pc::UserError that says something; any other exception
// escapes and is reported as a crash. Nothing is opened but the files the input names, and
// those only to be read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/call_sign.h"
#include "app/options.h"
#include "app/ptt_options.h"
#include "app/station_options.h"
#include "app/tu_options.h"
#include "fuzz_check.h"
#include "pc/user_error.h"

namespace {

// The settings file the input's first part is written to, made once for the whole run.
const std::string& settingsPath() {
    static const std::string path = [] {
        std::string name = std::string(P_tmpdir) + "/rtty-fuzz-settings.XXXXXX";
        const int fd = mkstemp(name.data());
        FUZZ_CHECK(fd >= 0);
        close(fd);
        return name;
    }();
    return path;
}

void checkOptions(const app::Options& options) {
    FUZZ_CHECK(!(options.log == "-" && options.transcript == "-"));
    FUZZ_CHECK(options.pttTimeoutSeconds >= 1 && options.pttTimeoutSeconds <= 86400);
    FUZZ_CHECK(options.rst.size() == 3);
    FUZZ_CHECK(!options.softwareTu || (options.line.empty() && options.com1));
    FUZZ_CHECK(options.audioRate >= 8000 && options.audioRate <= 48000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    if (std::FILE* file = std::fopen(settingsPath().c_str(), "wb")) {
        std::fwrite(input.data(), 1, split, file);
        std::fclose(file);
    }
    std::vector<std::string> words{"rtty", "--config", settingsPath()};
    for (std::size_t start = split + 1; start <= input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        words.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    try {
        const auto options = app::parseOptions(static_cast<int>(words.size()), argv.data());
        if (!options || options->listAudio) return 0;
        checkOptions(*options);
        // The checks of the values that a run makes before it touches anything.
        app::parsePtt(options->ptt);
        if (options->softwareTu) app::tuSettingsFor(*options);
        app::SessionConfig config;
        app::setOperatorStation(config, *options);
    } catch (const pc::UserError& error) {
        FUZZ_CHECK(!std::string_view(error.what()).empty());
    }
    return 0;
}
