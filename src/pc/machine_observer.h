#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/clock.h"

namespace pc {

// Told of what happens inside the machine, for the log and the host.
class MachineObserver {
  public:
    virtual ~MachineObserver() = default;
    virtual void portRead(Ticks, std::uint16_t /*port*/, std::uint8_t /*value*/) {}
    virtual void portWritten(Ticks, std::uint16_t /*port*/, std::uint8_t /*value*/) {}
    virtual void toneChanged(Ticks, std::optional<int> /*hz*/) {}
    virtual void programEnded(Ticks) {}
    // INT 10h 09h wrote a character on the shown page; the window scrolled up.
    virtual void characterWritten(Ticks, std::uint8_t /*row*/, std::uint8_t /*column*/,
                                  std::uint8_t /*character*/) {}
    virtual void scrolled(Ticks, std::uint8_t /*top*/, std::uint8_t /*bottom*/) {}
    // Typed keys that never reach the program: refused because the type-ahead was full, or
    // dropped because F10 went ahead of them.
    virtual void typedKeysRefused(Ticks, std::size_t /*count*/) {}
    virtual void typedKeysDropped(Ticks, std::size_t /*count*/) {}
    // INT 21h 09h is to print a text (without its "$") from the cursor, on page 0's `row`.
    virtual void stringPrinted(Ticks, std::uint8_t /*row*/, std::string_view /*text*/) {}
};

using MachineObservers = std::vector<MachineObserver*>;

}  // namespace pc
