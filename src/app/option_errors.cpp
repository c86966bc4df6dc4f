/*
 * Rewords CLI11's parse failures so that the user learns which settings line is at fault or which
 * known name lies near a misspelt one. parseErrorMessage picks its route by the exception's type:
 * settings errors are matched against the lines of the settings file, leftover arguments are
 * examined one by one, and other errors go through settingPlaces and locatedInSettings. Those two
 * also serve on their own, one listing where options were set and the other putting such a place
 * before a message.
 */
#include "app/option_errors.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/nearest_name.h"

namespace app {

namespace {

// "; did you mean --call?" (an option) or "; did you mean 'call'?" (a setting) when a known
// long name is near `name`.
std::string suggestion(const CLI::App& cli, const std::string& name, bool option) {
    std::vector<std::string> known;
    // The loop variable hides the bool parameter `option` only inside this loop; the return below
    // reads the bool again.
    for (const CLI::Option* option : cli.get_options()) {
        for (const std::string& longName : option->get_lnames())
            known.push_back(longName);
    }
    const auto nearest = nearestName(name, known);
    if (!nearest) return "";
    return "; did you mean " + (option ? "--" + *nearest : "'" + *nearest + "'") + "?";
}

// Whether `message` names the option `--name` (and not a longer one that starts the same).
bool namesOption(const std::string& message, const std::string& name) {
    const std::string option = "--" + name;
    // A hit counts only where the name ends: "--audio" is not found in "--audio-in: ...", since
    // '-' follows it, and the search goes on one character further.
    for (auto at = message.find(option); at != std::string::npos;
         at = message.find(option, at + 1)) {
        const std::size_t after = at + option.size();
        if (after == message.size()) return true;
        const auto next = static_cast<unsigned char>(message[after]);
        if (!std::isalnum(next) && next != '-') return true;
    }
    return false;
}

}  // namespace

std::string parseErrorMessage(const CLI::App& cli, const CLI::ParseError& error,
                              const SettingsFile& settings,
                              const std::function<bool(const std::string&)>& onCommandLine) {
    const std::string message = error.what();
    const auto where = [&](int line) { return settings.path + ":" + std::to_string(line) + ": "; };
    // "INI was not able to parse NAME": a setting that no option has.
    if (dynamic_cast<const CLI::ConfigError*>(&error)) {
        constexpr std::string_view unparsed = "INI was not able to parse ";
        // Without the known prefix the last word is taken as the name; with no space at all, rfind
        // gives npos, npos + 1 is 0, and the whole message is used.
        const std::string name = message.starts_with(unparsed)
                                     ? message.substr(unparsed.size())
                                     : message.substr(message.rfind(' ') + 1);
        for (const auto& setting : settings.settings()) {
            if (setting.name.empty()) return where(setting.line) + "no option before the '='";
            if (setting.name == name) {
                return where(setting.line) + "unknown setting '" + name + "'" +
                       suggestion(cli, name, false);
            }
        }
        // A line that is not OPTION = VALUE (a lone flag's name is one CLI11 takes).
        for (const auto& line : settings.otherLines()) {
            if (!cli.get_option_no_throw("--" + line.name)) {
                return where(line.line) + "'" + line.name +
                       "' is not OPTION = VALUE (a long option without its dashes, as call = "
                       "\"W1AW\")";
            }
        }
        return settings.path + ": " + message;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        for (const std::string& extra : cli.remaining()) {
            // At most two dashes are stripped. "--" alone gives 2, which is its size, and is
            // skipped, as is a plain word, which gives 0.
            const std::size_t dashes = std::min<std::size_t>(extra.find_first_not_of('-'), 2);
            if (dashes == 0 || dashes >= extra.size()) continue;
            // For "--cal=W1AW" this takes 5 - 2 = 3 characters, "cal"; without '=' the count is
            // huge and substr stops at the end.
            const std::string name = extra.substr(dashes, extra.find('=') - dashes);
            if (name.empty()) continue;
            return "unknown option " + extra.substr(0, dashes) + name + suggestion(cli, name, true);
        }
        return message;
    }
    return locatedInSettings(message, settingPlaces(cli, settings, onCommandLine));
}

std::string locatedInSettings(const std::string& message,
                              const std::vector<Options::SettingPlace>& fromSettings) {
    for (const auto& [option, place] : fromSettings) {
        // namesOption puts the dashes on itself, so they are cut off here.
        if (namesOption(message, option.substr(2))) return place + ": " + message;
    }
    return message;
}

std::vector<Options::SettingPlace> settingPlaces(
    const CLI::App& cli, const SettingsFile& settings,
    const std::function<bool(const std::string&)>& onCommandLine) {
    std::vector<Options::SettingPlace> places;
    for (const auto& setting : settings.settings()) {
        const std::string option = "--" + setting.name;
        if (setting.name.empty() || onCommandLine(option) || !cli.get_option_no_throw(option))
            continue;
        places.push_back({option, settings.path + ":" + std::to_string(setting.line)});
    }
    return places;
}

}  // namespace app
