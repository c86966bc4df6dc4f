/*
 * Finds the settings file of a run and splits its text into numbered lines. findSettingsFile scans
 * argv by itself, settles on a path from --config or the environment and loads the text through
 * readTextFile. settings() and otherLines() each walk that text again through lines(), so no
 * parsed state is kept. Where no default file exists, path and text stay empty and both lists come
 * out empty.
 */
#include "app/settings_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/text_file.h"
#include "pc/user_error.h"

namespace app {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string homeDirectory() {
    // A relative or empty HOME is passed over for the password database, so the path does not
    // depend on the current directory.
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

}  // namespace

std::vector<SettingsFile::Setting> SettingsFile::settings() const {
    return lines(true);
}

std::vector<SettingsFile::Setting> SettingsFile::otherLines() const {
    return lines(false);
}

std::vector<SettingsFile::Setting> SettingsFile::lines(bool withValue) const {
    std::vector<Setting> found;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // Clamping to the size keeps a last line that has no newline; start then lands past the
        // end and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        ++number;
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (!withValue && equals == std::string_view::npos)
            found.push_back({std::string(line), number});
        if (withValue && equals != std::string_view::npos)
            found.push_back({std::string(trimmed(line.substr(0, equals))), number});
    }
    return found;
}

std::string defaultSettingsPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/rtty/config";
    return homeDirectory() + "/.config/rtty/config";
}

SettingsFile findSettingsFile(int argc, char** argv) {
    std::optional<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--config" && i + 1 < argc) {
            // Overwrites an earlier --config, so the last one counts; the index moves on so that
            // the path is not itself read as an option.
            given = argv[++i];
        } else if (argument.starts_with("--config=")) {
            given = std::string(argument.substr(9));
        }
    }
    if (given && given->empty()) throw pc::UserError("--config: must not be empty");
    SettingsFile file;
    file.path = given ? *given : defaultSettingsPath();
    // The default file is read if it is there; whatever stands there must be readable.
    struct stat status {};
    // lstat does not follow links, so a default path that is a dangling link counts as present and
    // goes on to be refused by readTextFile.
    if (!given && lstat(file.path.c_str(), &status) != 0 && errno == ENOENT) return {};
    file.text = readTextFile(file.path, "settings");
    return file;
}

}  // namespace app
