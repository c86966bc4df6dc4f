/*
 * Names the band of a frequency from a fixed table and writes the frequency as decimal megahertz,
 * both from whole hertz, so no floating-point rounding can move a value over a band edge.
 */
#include "line/amateur_band.h"

#include <array>
#include <cstdio>

namespace line {

namespace {

// Both edges belong to the band: 54'000'000 Hz is still 6m, and 5m starts one hertz higher.
struct Band {
    std::string_view name;
    std::int64_t lowHz, highHz;
};

// ADIF's band enumeration from LF to 23 cm, with its edges.
constexpr std::array<Band, 22> bands{{
    {"2190m", 135'700, 137'800},         {"630m", 472'000, 479'000},
    {"560m", 501'000, 504'000},          {"160m", 1'800'000, 2'000'000},
    {"80m", 3'500'000, 4'000'000},       {"60m", 5'060'000, 5'450'000},
    {"40m", 7'000'000, 7'300'000},       {"30m", 10'100'000, 10'150'000},
    {"20m", 14'000'000, 14'350'000},     {"17m", 18'068'000, 18'168'000},
    {"15m", 21'000'000, 21'450'000},     {"12m", 24'890'000, 24'990'000},
    {"10m", 28'000'000, 29'700'000},     {"8m", 40'000'000, 45'000'000},
    {"6m", 50'000'000, 54'000'000},      {"5m", 54'000'001, 69'900'000},
    {"4m", 70'000'000, 71'000'000},      {"2m", 144'000'000, 148'000'000},
    {"1.25m", 222'000'000, 225'000'000}, {"70cm", 420'000'000, 450'000'000},
    {"33cm", 902'000'000, 928'000'000},  {"23cm", 1'240'000'000, 1'300'000'000},
}};

}  // namespace

std::string_view bandOf(std::int64_t hz) {
    for (const Band& band : bands) {
        if (hz >= band.lowHz && hz <= band.highHz) return band.name;
    }
    return {};
}

std::string formatMegahertz(std::int64_t hz) {
    char text[32];
    // The remainder is padded to six digits: 14'085'000 leaves 85000, which must read 14.085000,
    // not 14.85000.
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(hz / 1'000'000),
                  static_cast<long long>(hz % 1'000'000));
    std::string megahertz = text;
    // One digit stays after the point: 7'000'000 Hz goes from 7.000000 to 7.0.
    while (megahertz.back() == '0' && megahertz[megahertz.size() - 2] != '.')
        megahertz.pop_back();
    return megahertz;
}

}  // namespace line
