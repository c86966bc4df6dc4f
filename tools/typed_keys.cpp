/*
 * Draws a random pause before each key, the first included, and adds it to a running time that
 * stamps the key's scenario line.
 */
#include "typed_keys.h"

#include <cstdio>
#include <random>

namespace channel {

TypedKeys typedKeys(std::string_view text, double startSeconds, double keysMin, double keysMax,
                    std::uint32_t seed) {
    std::mt19937_64 random(seed);
    // The limits are keys per second and must be above zero: 5 to 10 gives pauses of 0.1 to 0.2 s.
    std::uniform_real_distribution<double> pause(1 / keysMax, 1 / keysMin);
    TypedKeys out;
    double t = startSeconds;
    for (const char c : text) {
        t += pause(random);
        const std::string key = c == '\n'   ? "\\r"
                                : c == ' '  ? "\\s"
                                : c == '\\' ? "\\\\"
                                            : std::string(1, c);
        char time[32];
        std::snprintf(time, sizeof time, "%.6f", t);
        out.lines += std::string(time) + " type " + key + "\n";
    }
    out.lastSeconds = t;
    return out;
}

}  // namespace channel
