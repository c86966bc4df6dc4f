#include "line/cat_ptt.h"

#include <hamlib/rig.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "pc/user_error.h"

namespace line {

namespace {

// Hamlib reports on standard error unless told not to; that would write over the terminal.
void quietHamlib() {
    static const bool quiet = [] {
        rig_set_debug(RIG_DEBUG_NONE);
        return true;
    }();
    (void)quiet;
}

}  // namespace

CatPtt::CatPtt(int model, std::string device, std::optional<int> baud)
    : model_(model), device_(std::move(device)), baud_(baud) {
    quietHamlib();
    rig_ = rig_init(static_cast<rig_model_t>(model_));
    if (!rig_) {
        throw pc::UserError("--ptt cat:" + std::to_string(model_) +
                            ": no such rig model (rigctl -l lists them)");
    }
    const std::string problem = open();
    if (!problem.empty()) {
        rig_cleanup(rig_);
        throw pc::UserError(problem);
    }
}

CatPtt::~CatPtt() {
    close();
    rig_cleanup(rig_);
}

std::string CatPtt::name() const {
    return "CAT of rig " + std::to_string(model_) + (device_.empty() ? "" : " at " + device_);
}

std::string CatPtt::open() {
    hamlib_port_t& port = rig_->state.rigport;
    if (!device_.empty()) {
        std::strncpy(port.pathname, device_.c_str(), HAMLIB_FILPATHLEN - 1);
        port.pathname[HAMLIB_FILPATHLEN - 1] = '\0';
    }
    if (baud_) port.parm.serial.rate = *baud_;
    // Opening a serial port raises RTS, which many interfaces wire to the PTT: unless the rig
    // needs it otherwise, it stays down.
    if (port.parm.serial.rts_state == RIG_SIGNAL_UNSET) port.parm.serial.rts_state = RIG_SIGNAL_OFF;
    // A model whose PTT Hamlib does not know how to key is keyed by its CAT command: that is
    // what was asked for (the dummy rig is such a one).
    if (rig_->state.pttport.type.ptt == RIG_PTT_NONE) rig_->state.pttport.type.ptt = RIG_PTT_RIG;
    const int result = rig_open(rig_);
    if (result != RIG_OK) return name() + ": " + rigerror2(result);
    open_ = true;
    socket_ = model_ == networkRigModel ? port.fd : -1;
    const int released = rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
    if (released != RIG_OK) {
        const std::string problem = name() + ": PTT cannot be released: " + rigerror2(released);
        close();
        return problem;
    }
    keying_.emplace(&CatPtt::releaseAtCrash, this, [this] { set(false); });
    failure_.clear();
    return {};
}

void CatPtt::close() {
    if (!open_) return;
    keying_.reset();
    rig_close(rig_);
    open_ = false;
    socket_ = -1;
}

bool CatPtt::set(bool keyed) {
    if (!open_) return !keyed;
    const int result = rig_set_ptt(rig_, RIG_VFO_CURR, keyed ? RIG_PTT_ON : RIG_PTT_OFF);
    if (result == RIG_OK) return true;
    failure_ = name() + ": " + rigerror2(result);
    if (!keyed) rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);  // once more, on the way out
    close();
    return false;
}

bool CatPtt::reopen() {
    if (open_) return true;
    const std::string problem = open();
    if (problem.empty()) return true;
    failure_ = problem;
    return false;
}

std::optional<bool> CatPtt::reported() {
    ptt_t ptt = RIG_PTT_OFF;
    if (!open_ || rig_get_ptt(rig_, RIG_VFO_CURR, &ptt) != RIG_OK) return std::nullopt;
    return ptt != RIG_PTT_OFF;
}

// A network rig is released by rigctld's own command on its socket, which a signal handler
// may write. Other rigs speak their own protocols, which only Hamlib knows: for them the crash
// release asks Hamlib, as the last thing the program does.
void CatPtt::releaseAtCrash(const void* ptt) noexcept {
    const auto* self = static_cast<const CatPtt*>(ptt);
    if (!self->open_) return;
    if (self->socket_ >= 0) {
        static const char command[] = "T 0\n";
        [[maybe_unused]] const ssize_t written =
            ::write(self->socket_, command, sizeof command - 1);
        return;
    }
    rig_set_ptt(self->rig_, RIG_VFO_CURR, RIG_PTT_OFF);
}

}  // namespace line
