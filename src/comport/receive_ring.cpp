#include "comport/receive_ring.h"

#include "comport/adapter.h"
#include "comport/port_control.h"
#include "console/console_services.h"
#include "pc/uart_registers.h"

namespace comport {

namespace {
constexpr std::uint16_t picCommandPort = 0x20;
constexpr std::uint16_t picMaskPort = 0x21;
constexpr std::uint8_t endOfInterrupt = 0x20;
constexpr std::uint8_t irq4MaskBit = 0x10;
}  // namespace

void receiveInterrupt(void* context) {
    auto& adapter = *static_cast<Adapter*>(context);
    pc::Machine& pc = adapter.pc;
    ReceiveRing& ring = adapter.ring;
    pc.sti();  // other devices may be served meanwhile; the PIC holds back IRQ4 until the EOI
    const std::uint8_t status =
        pc.in(static_cast<std::uint16_t>(adapter.portBase + uart::lineStatus));
    if (status & pc::lsr::dataReady) {
        const std::uint8_t data = pc.in(static_cast<std::uint16_t>(adapter.portBase + uart::data));
        // A full ring keeps its 32 waiting entries; the byte that finds it full is dropped.
        if (ring.count < ReceiveRing::size) {
            ring.dataBytes[ring.writeIndex] = data;
            ring.statusBytes[ring.writeIndex] = status;
            ring.writeIndex = static_cast<std::uint8_t>((ring.writeIndex + 1) % ReceiveRing::size);
            ++ring.count;
        }
    }
    pc.cli();
    pc.out(picCommandPort, endOfInterrupt);
}

RingEntry takeFromRing(Adapter& adapter) {
    ReceiveRing& ring = adapter.ring;
    adapter.pc.cli();
    const RingEntry entry{ring.dataBytes[ring.readIndex], ring.statusBytes[ring.readIndex]};
    ring.readIndex = static_cast<std::uint8_t>((ring.readIndex + 1) % ReceiveRing::size);
    --ring.count;
    adapter.pc.sti();
    return entry;
}

void installReceiveHandler(Adapter& adapter) {
    pc::Machine& pc = adapter.pc;
    // The vector in place is kept, so that removal can give it back.
    adapter.previousReceiveVector = console::getInterruptVector(pc, receiveVector);
    console::setInterruptVector(pc, receiveVector, pc.loadRoutine(&receiveInterrupt, &adapter));
    pc.out(picMaskPort, static_cast<std::uint8_t>(pc.in(picMaskPort) & ~irq4MaskBit));
}

void removeReceiveHandler(Adapter& adapter) {
    pc::Machine& pc = adapter.pc;
    pc.out(picMaskPort, static_cast<std::uint8_t>(pc.in(picMaskPort) | irq4MaskBit));
    console::setInterruptVector(pc, receiveVector, adapter.previousReceiveVector);
}

}  // namespace comport
