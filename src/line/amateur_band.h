#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace line {

// The band of a frequency as ADIF names it ("20m"); empty outside the amateur bands.
std::string_view bandOf(std::int64_t hz);

// "14.085" for 14085000 Hz: megahertz as ADIF's FREQ takes it, to the hertz, without the
// zeros that end it.
std::string formatMegahertz(std::int64_t hz);

}  // namespace line
