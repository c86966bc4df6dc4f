#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

// Running the independent modem that the measurements and the interoperability tests compare
// ours with.
namespace channel {

inline bool minimodemInstalled() {
    return std::system("command -v minimodem >/dev/null 2>&1") == 0;
}

// What a shell command writes on its standard output.
inline std::string commandOutput(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, n);
        }
        pclose(pipe);
    }
    return text;
}

}  // namespace channel
