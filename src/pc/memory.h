#pragma once
#include <cstdint>
#include <vector>

namespace pc {

struct FarPointer {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

std::uint32_t linearAddress(FarPointer at);

// The megabyte the 8088 addresses. Words are little-endian; an address past the end wraps to
// the start, as the processor's 20 address lines do.
class Memory {
  public:
    static constexpr std::uint32_t bytes = 1 << 20;

    Memory() : bytes_(bytes) {}

    std::uint16_t word(FarPointer at) const;
    void setWord(FarPointer at, std::uint16_t value);

  private:
    std::vector<std::uint8_t> bytes_;
};

// The interrupt vector table at 0000:0000: vector n in the four bytes from 4n, its offset
// first, then its segment. Delivery and DOS both read a vector here.
FarPointer readVector(const Memory& memory, std::uint8_t number);
void writeVector(Memory& memory, std::uint8_t number, FarPointer handler);

}  // namespace pc
