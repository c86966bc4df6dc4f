#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The settings file: lines of OPTION = VALUE, each setting a long option (without its dashes).
// It is found and read before the command line is parsed, so that it can be checked as a file
// and its lines named in messages.
struct SettingsFile {
    std::string path;  // empty: none is read
    std::string text;

    // The names the file sets, in order, each with its line.
    struct Setting {
        std::string name;
        int line = 0;
    };
    std::vector<Setting> settings() const;
    // The lines that are neither blank, a comment nor OPTION = VALUE ("mark 2125", "[rig]"),
    // each whole with its line.
    std::vector<Setting> otherLines() const;

  private:
    std::vector<Setting> lines(bool withValue) const;
};

// Where the settings file is looked for: $XDG_CONFIG_HOME/rtty/config, else
// ~/.config/rtty/config, the home from the password database where HOME is not set (never the
// current directory).
std::string defaultSettingsPath();

// The file --config names on the command line, else the default one if there is one. Throws
// pc::UserError naming the file when it cannot be read, or is not a regular file under 1 MiB.
SettingsFile findSettingsFile(int argc, char** argv);

}  // namespace app
