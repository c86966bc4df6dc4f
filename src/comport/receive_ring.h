#pragma once
#include <array>
#include <cstdint>

namespace comport {

struct Adapter;

// One received character with the line status read just before it.
struct RingEntry {
    std::uint8_t dataByte = 0;
    std::uint8_t lineStatus = 0;
    friend bool operator==(const RingEntry&, const RingEntry&) = default;
};

// The 32 slots that the receive interrupt fills and the foreground empties, oldest first.
// writeIndex belongs to the handler, readIndex to takeFromRing, and count to both (the
// foreground lowers it only with interrupts disabled).
struct ReceiveRing {
    static constexpr std::uint8_t size = 32;
    std::array<std::uint8_t, size> dataBytes{};
    std::array<std::uint8_t, size> statusBytes{};
    std::uint8_t writeIndex = 0;
    std::uint8_t readIndex = 0;
    std::uint8_t count = 0;
};

inline constexpr std::uint8_t receiveVector = 0x0C;  // IRQ4

// The handler of vector 0Ch; its context is the Adapter.
void receiveInterrupt(void* adapter);
RingEntry takeFromRing(Adapter& adapter);  // only when count is above 0
void installReceiveHandler(Adapter& adapter);
void removeReceiveHandler(Adapter& adapter);

}  // namespace comport
