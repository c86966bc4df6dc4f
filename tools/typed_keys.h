#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace channel {

struct TypedKeys {
    std::string lines;       // scenario lines, one "SECONDS type KEY" a key
    double lastSeconds = 0;  // when the last key is typed
};

// A person typing `text` into the terminal one key at a time from `startSeconds`: each key
// after a pause drawn from 1/keysMax to 1/keysMin seconds; '\n' is the Enter key.
TypedKeys typedKeys(std::string_view text, double startSeconds, double keysMin, double keysMax,
                    std::uint32_t seed);

}  // namespace channel
