#include "line/cat_ptt.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "line/cat_advice.h"
#include "line/hamlib_library.h"
#include "pc/user_error.h"
#include "safety/rigctld_client.h"

namespace line {

CatPtt::CatPtt(int model, std::string device, std::optional<int> baud)
    : library_(&hamlib()), model_(model), device_(std::move(device)), baud_(baud) {
    rig_ = library_->init(static_cast<rig_model_t>(model_));
    if (!rig_) {
        throw pc::UserError("--ptt cat:" + std::to_string(model_) +
                            ": no such rig model (rigctl -l lists them)");
    }
    const std::string problem = open();
    if (!problem.empty()) {
        library_->cleanup(rig_);
        throw pc::UserError(problem);
    }
}

CatPtt::~CatPtt() {
    close();
    library_->cleanup(rig_);
}

std::string CatPtt::name() const {
    return "CAT of rig " + std::to_string(model_) + (device_.empty() ? "" : " at " + device_);
}

std::string CatPtt::open() {
    pointRigAt(rig_, device_, baud_);
    hamlib_port_t& port = rig_->state.rigport;
    // A model whose PTT Hamlib does not know how to key is keyed by its CAT command: that is
    // what was asked for (the dummy rig is such a one).
    if (rig_->state.pttport.type.ptt == RIG_PTT_NONE) rig_->state.pttport.type.ptt = RIG_PTT_RIG;
    const int result = library_->open(rig_);
    if (result != RIG_OK)
        return withAdvice(name() + ": " + library_->error(result),
                          catOpenAdvice(model_, device_, result));
    open_ = true;
    socket_ = model_ == networkRigModel ? port.fd : -1;
    const int released = library_->setPtt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
    if (released != RIG_OK) {
        const std::string problem =
            withAdvice(name() + ": PTT cannot be released: " + library_->error(released),
                       catPttAdvice(model_, released));
        close();
        return problem;
    }
    safety::GuardianRelease guardian;
    if (model_ == networkRigModel) guardian = safety::GuardianRelease::rigctld(port.pathname);
    keying_.emplace(
        &CatPtt::releaseAtCrash, this, [this] { set(false); }, guardian);
    failure_.clear();
    return {};
}

void CatPtt::close() {
    if (!open_) return;
    keying_.reset();
    library_->close(rig_);
    open_ = false;
    socket_ = -1;
}

bool CatPtt::set(bool keyed) {
    if (!open_) return !keyed;
    if (keyed) keying_->setKeyed(true);
    const int result = library_->setPtt(rig_, RIG_VFO_CURR, keyed ? RIG_PTT_ON : RIG_PTT_OFF);
    if (result == RIG_OK) {
        if (!keyed) keying_->setKeyed(false);
        return true;
    }
    failure_ = withAdvice(name() + ": " + library_->error(result), "");
    if (!keyed) library_->setPtt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);  // once more, on the way out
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
    if (!open_ || library_->getPtt(rig_, RIG_VFO_CURR, &ptt) != RIG_OK) return std::nullopt;
    return ptt != RIG_PTT_OFF;
}

// A network rig is released by rigctld's own command on its socket, which a signal handler
// may write, in the form that either of rigctld's modes takes. Other rigs speak their own
// protocols, which only Hamlib knows: for them the crash release asks Hamlib, as the last thing
// the program does.
void CatPtt::releaseAtCrash(const void* ptt) noexcept {
    const auto* self = static_cast<const CatPtt*>(ptt);
    if (!self->open_) return;
    if (self->socket_ >= 0) {
        const auto& command = safety::RigctldClient::releaseInEitherMode;
        [[maybe_unused]] const ssize_t written =
            ::send(self->socket_, command, sizeof command - 1, MSG_NOSIGNAL);
        return;
    }
    self->library_->setPtt(self->rig_, RIG_VFO_CURR, RIG_PTT_OFF);
}

}  // namespace line
