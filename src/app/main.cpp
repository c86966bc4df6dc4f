#include "app/headless_run.h"
#include "app/interactive_run.h"
#include "app/options.h"

int main(int argc, char** argv) {
    int status = 0;
    const auto options = app::parseOptions(argc, argv, status);
    if (!options) return status;
    return options->headless ? app::runHeadless(*options) : app::runInteractive(*options);
}
