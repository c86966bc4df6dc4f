#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "app/options.h"
#include "app/settings_file.h"

namespace app {

// CLI11's message for a refused command line, made to say where the mistake is: a setting of
// the settings file gets the file and line it is on, and an unknown option or setting the
// nearest known one. `onCommandLine("--name")` tells an option given on the command line, which
// overrides the file.
std::string parseErrorMessage(const CLI::App& cli, const CLI::ParseError& error,
                              const SettingsFile& settings,
                              const std::function<bool(const std::string&)>& onCommandLine);

// `message` with the file and line in front when it names an option the settings file set:
// "FILE:LINE: --mark 12x: not a frequency".
std::string locatedInSettings(const std::string& message,
                              const std::vector<Options::SettingPlace>& fromSettings);

// The options that `settings` sets and the command line does not override, with their places.
std::vector<Options::SettingPlace> settingPlaces(
    const CLI::App& cli, const SettingsFile& settings,
    const std::function<bool(const std::string&)>& onCommandLine);

}  // namespace app
