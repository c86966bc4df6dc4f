#pragma once
#include <cstdint>

#include "pc/machine_observer.h"
#include "pc/video.h"

namespace pc {

class Processor;
class Scheduler;

struct VideoMode {
    std::uint8_t mode = 3;
    std::uint8_t columns = 80;
    std::uint8_t page = 0;
};

// The BIOS video services, INT 10h, that the program calls. Each costs a service call's time
// and ends at a service boundary.
class BiosVideo {
  public:
    BiosVideo(Scheduler& scheduler, Processor& processor, Video& video,
              const MachineObservers& observers)
        : scheduler_(scheduler), processor_(processor), video_(video), observers_(observers) {}

    VideoMode getMode();                                                       // 0Fh
    void setCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);  // 02h
    CursorPosition getCursor(std::uint8_t page);                               // 03h
    void scrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                  std::uint8_t bottom, std::uint8_t right);  // 06h
    void writeCharAttr(std::uint8_t character, std::uint8_t attribute, std::uint8_t page,
                       std::uint16_t count);  // 09h

  private:
    Scheduler& scheduler_;
    Processor& processor_;
    Video& video_;
    const MachineObservers& observers_;
};

}  // namespace pc
