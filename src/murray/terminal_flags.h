#pragma once
#include <cstdint>

namespace murray {

// The flags that terminal control and the code conversion share; all clear at start.
struct TerminalFlags {
    static constexpr std::uint8_t asciiMode = 0x01;
    static constexpr std::uint8_t framingMarkShown = 0x08;
    static constexpr std::uint8_t controlMarkShown = 0x20;
    static constexpr std::uint8_t transmitting = 0x40;
    static constexpr std::uint8_t figuresShift = 0x80;

    std::uint8_t bits = 0;
    bool has(std::uint8_t flag) const { return bits & flag; }
    void set(std::uint8_t flag) { bits |= flag; }
    void clear(std::uint8_t flag) { bits &= static_cast<std::uint8_t>(~flag); }
    void toggle(std::uint8_t flag) { bits ^= flag; }
};

}  // namespace murray
