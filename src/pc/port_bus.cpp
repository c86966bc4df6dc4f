/*
 * Carries a port access from the program to a device in a fixed order: time passes first, so that
 * events due by then have changed the device, then the device acts, and last the interrupts are
 * delivered. Reads also feed the scheduler's poll detection, while writes count as activity and
 * break a run of polls.
 */
#include "pc/port_bus.h"

#include "pc/pic.h"
#include "pc/processor.h"
#include "pc/scheduler.h"
#include "pc/service_costs.h"
#include "pc/speaker.h"
#include "pc/uart.h"

namespace pc {

// Without a UART the map gets no range for it, so in() and out() reach the UART pointer only when
// it is set.
PortBus::PortBus(Scheduler& scheduler, Processor& processor, const Devices& devices,
                 const MachineObservers& observers)
    : scheduler_(scheduler),
      processor_(processor),
      devices_(devices),
      observers_(observers),
      map_(devices.uart ? std::optional<std::uint16_t>(devices.uartBase) : std::nullopt) {}

std::uint8_t PortBus::in(std::uint16_t port) {
    const std::uint32_t what = Scheduler::portPoll | port;
    if (scheduler_.programWaits(what)) processor_.idleToNextEvent();
    // Not service(): a read that counted as activity would keep polling from being recognised.
    scheduler_.elapse(cycles(portAccessCycles));
    const PortMapping to = map_.decode(port);
    std::uint8_t value = 0xFF;
    switch (to.device) {
        case PortDevice::pic:
            value = devices_.pic.read(port);
            break;
        case PortDevice::speaker:
            value = devices_.speaker.read(port);
            break;
        case PortDevice::uart:
            value = devices_.uart->read(scheduler_.now(), to.offset);
            break;
        case PortDevice::none:
            break;
    }
    for (auto* o : observers_)
        o->portRead(scheduler_.now(), port, value);
    // Noted before interrupts are delivered, because this clears the activity mark that a handler
    // then sets.
    scheduler_.notePollResult(what, value);
    processor_.deliverInterrupts();
    return value;
}

void PortBus::out(std::uint16_t port, std::uint8_t value) {
    scheduler_.service(cycles(portAccessCycles));
    for (auto* o : observers_)
        o->portWritten(scheduler_.now(), port, value);
    const PortMapping to = map_.decode(port);
    switch (to.device) {
        case PortDevice::pic:
            devices_.pic.write(port, value);
            break;
        case PortDevice::speaker:
            devices_.speaker.write(port, value);
            break;
        case PortDevice::uart:
            devices_.uart->write(scheduler_.now(), to.offset, value);
            break;
        case PortDevice::none:
            break;
    }
    processor_.deliverInterrupts();
}

}  // namespace pc
