#pragma once
#include <cstddef>
#include <string>

namespace app {

// The files a user writes by hand (the settings, the macros) are small.
inline constexpr std::size_t maxTextFileBytes = 1 << 20;

// The whole text of a file the user wrote by hand, `what` naming it in messages ("settings").
// Only a regular file of at most 1 MiB is read: a device or a pipe could give text without end
// or block. Throws pc::UserError naming the file and what is wrong with it.
std::string readTextFile(const std::string& path, const std::string& what);

}  // namespace app
