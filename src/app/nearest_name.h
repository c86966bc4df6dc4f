#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The known name a mistyped one most likely meant: the nearest by edit distance (insertions,
// deletions, substitutions and swaps of neighbours), if it is near enough to be a slip, a third
// of the name's letters at most. Nothing when none is.
std::optional<std::string> nearestName(std::string_view name,
                                       const std::vector<std::string>& known);

}  // namespace app
