#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "host/line_panel.h"
#include "line/serial_device.h"

namespace app {

// The device's warnings and losses on standard error, for headless runs.
class DeviceMessages : public line::DeviceReport {
  public:
    explicit DeviceMessages(std::FILE* out) : out_(out) {}
    void opened(pc::Ticks, const std::string& path, bool) override;
    void warning(pc::Ticks, const std::string& text) override;
    void lost(pc::Ticks, const std::string& reason) override;
    void released(pc::Ticks, const std::string& text) override;

  private:
    std::FILE* out_;
    std::string path_;
    bool lost_ = false;
};

// The device as the interactive panel shows it: lost, or the first thing it does otherwise
// than asked (the log has them all), and how many characters came faster than the line.
class DevicePanel : public line::DeviceReport {
  public:
    explicit DevicePanel(host::LinePanel& panel) : panel_(panel) {}
    void opened(pc::Ticks, const std::string&, bool dataOnly) override;
    void frameApplied(pc::Ticks, const std::string& frame,
                      const std::vector<std::string>& differences) override;
    void lost(pc::Ticks, const std::string&) override { panel_.setLineLost(true); }
    void overrun(pc::Ticks, long lost, const std::string&) override;
    // Shown before the device's note until the program keys again.
    void released(pc::Ticks, const std::string& text) override;

  private:
    void showNote();

    host::LinePanel& panel_;
    bool dataOnly_ = false;
    std::string note_;
    std::string released_;
    long overruns_ = 0;
};

}  // namespace app
