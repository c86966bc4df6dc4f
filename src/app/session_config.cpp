/*
 * Wraps a FILE in an OutputFile whose deleter decides whether it is closed.
 */
#include "app/session_config.h"

namespace app {

OutputFile ownedFile(std::FILE* file) {
    return OutputFile(file, [](std::FILE* f) { std::fclose(f); });
}

OutputFile borrowedFile(std::FILE* file) {
    return OutputFile(file, [](std::FILE*) {});
}

}  // namespace app
