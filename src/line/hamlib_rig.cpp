#include "line/hamlib_rig.h"

#include <utility>

#include "line/cat_advice.h"
#include "line/hamlib_library.h"
#include "pc/user_error.h"

namespace line {

HamlibRig::HamlibRig(int model, std::string device, std::optional<int> baud, std::string name)
    : library_(&hamlib()), device_(std::move(device)), baud_(baud), name_(std::move(name)) {
    rig_ = library_->init(static_cast<rig_model_t>(model));
    if (!rig_) {
        throw pc::UserError("--ptt cat:" + std::to_string(model) +
                            ": no such rig model (rigctl -l lists them)");
    }
}

HamlibRig::~HamlibRig() {
    close();
    library_->cleanup(rig_);
}

std::string HamlibRig::open() {
    close();
    pointRigAt(rig_, device_, baud_);
    rig_->state.rigport.timeout = timeoutMs;
    rig_->state.rigport.retry = 1;
    // A model whose PTT Hamlib does not know how to key is keyed by its CAT command: that is
    // what was asked for (the dummy rig is such a one).
    if (rig_->state.pttport.type.ptt == RIG_PTT_NONE) rig_->state.pttport.type.ptt = RIG_PTT_RIG;
    const int result = openRig(*library_, rig_);
    if (result != RIG_OK) {
        fail(result);
        return error_;
    }
    open_ = true;
    error_.clear();
    errorCode_ = 0;
    return {};
}

void HamlibRig::close() {
    if (!open_) return;
    open_ = false;
    library_->close(rig_);
}

// Hamlib's own word ends in a line end.
void HamlibRig::fail(int result) {
    error_ = withAdvice(name_ + ": " + library_->error(result), "");
    errorCode_ = result;
    close();
}

bool HamlibRig::setPtt(bool keyed) {
    error_.clear();
    errorCode_ = 0;
    if (!open_) {
        error_ = name_ + ": not open";
        return false;
    }
    const int result = library_->setPtt(rig_, RIG_VFO_CURR, keyed ? RIG_PTT_ON : RIG_PTT_OFF);
    if (result == RIG_OK) return true;
    if (!keyed) library_->setPtt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);  // once more, on the way out
    fail(result);
    return false;
}

std::optional<bool> HamlibRig::ptt() {
    error_.clear();
    errorCode_ = 0;
    ptt_t ptt = RIG_PTT_OFF;
    if (!open_) return std::nullopt;
    const int result = library_->getPtt(rig_, RIG_VFO_CURR, &ptt);
    if (result == RIG_OK) return ptt != RIG_PTT_OFF;
    // A rig that cannot say is not a failed link.
    if (result == -RIG_ENAVAIL || result == -RIG_ENIMPL) return std::nullopt;
    fail(result);
    return std::nullopt;
}

// Other rigs speak their own protocols, which only Hamlib knows: the crash release asks
// Hamlib, as the last thing the program does.
void HamlibRig::releaseAtCrash() const noexcept {
    if (open_) library_->setPtt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
}

}  // namespace line
