#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "host/host_input.h"
#include "host/line_panel.h"
#include "line/scenario.h"
#include "line/serial_device.h"

namespace app {

// Where lock files go when --lock-dir does not say: /run/lock, else /var/lock.
std::string defaultLockDirectory();

// A scenario for a run on a serial device carries keys only: its line events (rx, dsr, cts,
// dcd) would fight the device. The message for the first one, naming FILE:LINE.
std::optional<std::string> lineEventInScenario(const line::Scenario& scenario,
                                               const std::string& fileName);

// Opens the device of --line, telling `reports` of it; prints why not and gives null when it
// cannot be used.
std::unique_ptr<line::SerialDevice> openLineDevice(const Options& options,
                                                   std::vector<line::DeviceReport*> reports);

// Binds the device to the machine's COM1 and its input to the host's waits.
void bindLineDevice(line::SerialDevice& device, pc::Machine& machine, host::HostInput& input);

// The device's warnings and losses on standard error, for headless runs.
class DeviceMessages : public line::DeviceReport {
  public:
    explicit DeviceMessages(std::FILE* out) : out_(out) {}
    void opened(pc::Ticks, const std::string& path, bool) override;
    void warning(pc::Ticks, const std::string& text) override;
    void lost(pc::Ticks, const std::string& reason) override;

  private:
    std::FILE* out_;
    std::string path_;
    bool lost_ = false;
};

// The device as the interactive panel shows it: lost, or the first thing it does otherwise
// than asked (the log has them all).
class DevicePanel : public line::DeviceReport {
  public:
    explicit DevicePanel(host::LinePanel& panel) : panel_(panel) {}
    void opened(pc::Ticks, const std::string&, bool dataOnly) override;
    void frameApplied(pc::Ticks, const std::string& frame,
                      const std::vector<std::string>& differences) override;
    void lost(pc::Ticks, const std::string&) override { panel_.setLineLost(true); }

  private:
    host::LinePanel& panel_;
    bool dataOnly_ = false;
};

}  // namespace app
