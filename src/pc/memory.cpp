/*
 * Turns segment:offset pairs into indexes of one byte array and moves words there a byte at a
 * time. The vector functions add no storage of their own: a vector is just two such words, so a
 * plain memory write changes it too.
 */
#include "pc/memory.h"

namespace pc {

namespace {
FarPointer vectorAddress(std::uint8_t number) {
    return {0x0000, static_cast<std::uint16_t>(number * 4)};
}
}  // namespace

std::uint32_t linearAddress(FarPointer at) {
    return (std::uint32_t{at.segment} << 4) + at.offset;
}

std::uint16_t Memory::word(FarPointer at) const {
    // FFFF:FFFF is 10FFEFh, which the modulo brings to 0FFEFh. The high byte wraps on its own, for
    // a word at FFFFFh.
    const std::uint32_t low = linearAddress(at) % bytes;
    return static_cast<std::uint16_t>(bytes_[low] | bytes_[(low + 1) % bytes] << 8);
}

void Memory::setWord(FarPointer at, std::uint16_t value) {
    const std::uint32_t low = linearAddress(at) % bytes;
    bytes_[low] = static_cast<std::uint8_t>(value);
    bytes_[(low + 1) % bytes] = static_cast<std::uint8_t>(value >> 8);
}

FarPointer readVector(const Memory& memory, std::uint8_t number) {
    const FarPointer at = vectorAddress(number);
    return {memory.word({at.segment, static_cast<std::uint16_t>(at.offset + 2)}), memory.word(at)};
}

void writeVector(Memory& memory, std::uint8_t number, FarPointer handler) {
    const FarPointer at = vectorAddress(number);
    memory.setWord(at, handler.offset);
    memory.setWord({at.segment, static_cast<std::uint16_t>(at.offset + 2)}, handler.segment);
}

}  // namespace pc
