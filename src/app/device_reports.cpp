/*
 * Two listeners to a serial device's events: one prints them as lines on a stream, the other folds
 * them into one note for the panel. The panel's handlers each store their own part and then call
 * showNote(), which rebuilds the whole note from what is stored.
 */
#include "app/device_reports.h"

namespace app {

void DeviceMessages::opened(pc::Ticks, const std::string& path, bool) {
    // The first opening prints nothing; only one that follows a loss does.
    if (lost_) std::fprintf(out_, "rtty: %s is back\n", path.c_str());
    // Kept because lost() is not given the path.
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

void DeviceMessages::released(pc::Ticks, const std::string& text) {
    if (!text.empty()) std::fprintf(out_, "rtty: %s\n", text.c_str());
}

void DevicePanel::opened(pc::Ticks, const std::string&, bool dataOnly) {
    dataOnly_ = dataOnly;
    panel_.setLineLost(false);
    note_ = dataOnly ? "pty: data only" : "";
    showNote();
}

void DevicePanel::frameApplied(pc::Ticks, const std::string&,
                               const std::vector<std::string>& differences) {
    if (dataOnly_) return;
    note_ = differences.empty() ? std::string() : "device " + differences.front();
    // Three differences show as the first one and "+2".
    if (differences.size() > 1) note_ += " +" + std::to_string(differences.size() - 1);
    showNote();
}

void DevicePanel::overrun(pc::Ticks, long lost, const std::string&) {
    // The count replaces the old one and is not added to it.
    overruns_ = lost;
    showNote();
}

void DevicePanel::released(pc::Ticks, const std::string& text) {
    released_ = text;
    showNote();
}

void DevicePanel::showNote() {
    std::string note = note_;
    if (overruns_ > 0) note += (note.empty() ? "" : ", ") + std::to_string(overruns_) + " overrun";
    // A release comes first, as in "<release>, pty: data only, 3 overrun".
    if (!released_.empty()) note = note.empty() ? released_ : released_ + ", " + note;
    panel_.setDeviceNote(note);
}

}  // namespace app
