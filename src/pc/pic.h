#pragma once
#include <cstdint>
#include <optional>

namespace pc {

// The 8259A interrupt controller as the PC's BIOS leaves it: edge-triggered requests, fully
// nested priority (IRQ0 highest), vectors 08h to 0Fh, non-specific and specific EOI.
class Pic {
  public:
    static constexpr std::uint16_t commandPort = 0x20;
    static constexpr std::uint16_t maskPort = 0x21;
    static constexpr std::uint8_t vectorBase = 0x08;

    void setRequestLine(int irq, bool level);
    std::uint8_t read(std::uint16_t port) const;
    void write(std::uint16_t port, std::uint8_t value);

    // The request the CPU would take now, if any: unmasked, and above every one in service.
    std::optional<int> deliverable() const;
    // Whether any request stands unmasked: without one, nothing is deliverable.
    bool requesting() const { return requests_ & ~mask_; }
    void acknowledge(int irq);

    std::uint8_t mask() const { return mask_; }
    std::uint8_t inService() const { return inService_; }
    std::uint8_t requests() const { return requests_; }

  private:
    std::uint8_t mask_ = 0xB8;  // the BIOS leaves the timer, keyboard, cascade and disk open
    std::uint8_t requests_ = 0;
    std::uint8_t inService_ = 0;
    std::uint8_t lineLevels_ = 0;
    bool readInService_ = false;  // OCW3 selects what a read of port 20h gives
};

}  // namespace pc
