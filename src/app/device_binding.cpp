/*
 * Connects a real serial device to the simulated machine and turns its reports into text for the
 * user. A caller first rejects scenarios that script the line, then opens the device, and only
 * then binds it to COM1 and to the host's input. The two report classes keep a little state
 * between calls, because a later report is worded by what an earlier one said.
 */
#include "app/device_binding.h"

#include <filesystem>

namespace app {

std::string defaultLockDirectory() {
    std::error_code error;
    // The error_code overload does not throw; a failed lookup counts as no directory and gives
    // /var/lock.
    return std::filesystem::is_directory("/run/lock", error) ? "/run/lock" : "/var/lock";
}

std::optional<std::string> lineEventInScenario(const line::Scenario& scenario,
                                               const std::string& fileName) {
    for (const auto& event : scenario.events) {
        // Other kinds, such as keys, get a null name and are passed over.
        const char* name = event.kind == line::EventKind::receive ? "rx"
                           : event.kind == line::EventKind::dsr   ? "dsr"
                           : event.kind == line::EventKind::cts   ? "cts"
                           : event.kind == line::EventKind::dcd   ? "dcd"
                                                                  : nullptr;
        if (!name) continue;
        return fileName + ":" + std::to_string(event.sourceLine) + ": " + name +
               " plays the scripted line, but --line gives COM1 to the device";
    }
    return std::nullopt;
}

std::unique_ptr<line::SerialDevice> openLineDevice(const Options& options,
                                                   std::vector<line::DeviceReport*> reports) {
    const std::string lockDirectory =
        options.lockDirectory.empty() ? defaultLockDirectory() : options.lockDirectory;
    try {
        return std::make_unique<line::SerialDevice>(options.line, lockDirectory,
                                                    std::move(reports));
    } catch (const line::DeviceError& e) {
        std::fprintf(stderr, "rtty: %s\n", e.what());
        return nullptr;
    }
}

void bindLineDevice(line::SerialDevice& device, pc::Machine& machine, host::HostInput& input) {
    device.attachTo(machine);
    // Both lambdas hold a reference, so the device must outlive their use by the input. The
    // descriptor is asked for by a call, so it need not stay the same number.
    input.watchDevice([&device] { return device.descriptor(); },
                      [&device](pc::Ticks now) { device.inputReady(now); });
}

void DeviceMessages::opened(pc::Ticks, const std::string& path, bool) {
    // Silent on the first opening, as lost_ is set only by a loss.
    if (lost_) std::fprintf(out_, "rtty: %s is back\n", path.c_str());
    // Kept because lost() is given a reason but no path.
    path_ = path;
    lost_ = false;
}

void DeviceMessages::warning(pc::Ticks, const std::string& text) {
    std::fprintf(out_, "rtty: warning: %s\n", text.c_str());
}

void DeviceMessages::lost(pc::Ticks, const std::string& reason) {
    std::fprintf(out_, "rtty: %s lost (%s); waiting for it to come back\n", path_.c_str(),
                 reason.c_str());
    lost_ = true;
}

void DevicePanel::opened(pc::Ticks, const std::string&, bool dataOnly) {
    dataOnly_ = dataOnly;
    panel_.setLineLost(false);
    panel_.setDeviceNote(dataOnly ? "pty: data only" : "");
}

void DevicePanel::frameApplied(pc::Ticks, const std::string&,
                               const std::vector<std::string>& differences) {
    // The data-only note from opened() stays in place for such a device.
    if (dataOnly_) return;
    std::string note = differences.empty() ? std::string() : "device " + differences.front();
    // Three differences show the first one followed by " +2".
    if (differences.size() > 1) note += " +" + std::to_string(differences.size() - 1);
    panel_.setDeviceNote(note);
}

}  // namespace app
