#pragma once
#include <cstdio>

#include "line/serial_device.h"

namespace line {

// The serial device's events in the run's log, in its "TIME EVENT ARGS" form: `device open
// PATH`, `device frame RATE FRAME` (what the device took), `device lost REASON`, `warning TEXT`,
// and `rx HH` with the errors as a scenario writes them.
class SerialDeviceLog : public DeviceReport {
  public:
    explicit SerialDeviceLog(std::FILE* out) : out_(out) {}

    void opened(pc::Ticks, const std::string& path, bool dataOnly) override;
    void frameApplied(pc::Ticks, const std::string& frame,
                      const std::vector<std::string>& differences) override;
    void warning(pc::Ticks, const std::string& text) override;
    void lost(pc::Ticks, const std::string& reason) override;
    void received(pc::Ticks, std::uint8_t character, std::uint8_t errorBits) override;

  private:
    void event(pc::Ticks time, const std::string& text);

    std::FILE* out_;
};

}  // namespace line
