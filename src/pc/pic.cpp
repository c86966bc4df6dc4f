#include "pc/pic.h"

namespace pc {

void Pic::setRequestLine(int irq, bool level) {
    const auto bit = static_cast<std::uint8_t>(1u << irq);
    if (level && !(lineLevels_ & bit)) requests_ |= bit;  // a rising edge latches the request
    // A request must still stand when the processor takes it; one that went away is gone.
    if (!level) requests_ &= static_cast<std::uint8_t>(~bit);
    lineLevels_ = level ? (lineLevels_ | bit) : (lineLevels_ & ~bit);
}

std::uint8_t Pic::read(std::uint16_t port) const {
    if (port == maskPort) return mask_;
    return readInService_ ? inService_ : requests_;
}

void Pic::write(std::uint16_t port, std::uint8_t value) {
    if (port == maskPort) {
        mask_ = value;
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) readInService_ = value & 0x01;
        return;
    }
    if ((value & 0x18) != 0) return;  // ICW1 re-initialisation is not used on this machine
    switch (value & 0xE0) {
        case 0x20:  // non-specific EOI: the highest request in service ends
            for (int irq = 0; irq < 8; ++irq) {
                if (inService_ & (1u << irq)) {
                    inService_ &= static_cast<std::uint8_t>(~(1u << irq));
                    break;
                }
            }
            break;
        case 0x60:  // specific EOI
            inService_ &= static_cast<std::uint8_t>(~(1u << (value & 7)));
            break;
        default:
            break;
    }
}

std::optional<int> Pic::deliverable() const {
    for (int irq = 0; irq < 8; ++irq) {
        const auto bit = 1u << irq;
        if (inService_ & bit) return std::nullopt;  // a higher or equal one is still being served
        if ((requests_ & bit) && !(mask_ & bit)) return irq;
    }
    return std::nullopt;
}

void Pic::acknowledge(int irq) {
    const auto bit = static_cast<std::uint8_t>(1u << irq);
    requests_ &= static_cast<std::uint8_t>(~bit);
    inService_ |= bit;
}

}  // namespace pc
