#pragma once
#include <cstdint>
#include <optional>

#include "pc/machine_observer.h"
#include "pc/port_map.h"

namespace pc {

class Pic;
class Processor;
class Scheduler;
class Speaker;
class Uart;

// IN and OUT: each access costs its time, goes through the port map to the device that
// answers, is told to the observers, and ends at a service boundary. A read that the program
// repeats to no avail lets time go to the next event.
class PortBus {
  public:
    struct Devices {
        Pic& pic;
        Speaker& speaker;
        Uart* uart;  // null without COM1
        std::uint16_t uartBase;
    };

    PortBus(Scheduler& scheduler, Processor& processor, const Devices& devices,
            const MachineObservers& observers);

    std::uint8_t in(std::uint16_t port);
    void out(std::uint16_t port, std::uint8_t value);

  private:
    Scheduler& scheduler_;
    Processor& processor_;
    Devices devices_;
    const MachineObservers& observers_;
    PortMap map_;
};

}  // namespace pc
