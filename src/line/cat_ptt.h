#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "line/ptt_key.h"
#include "line/rig_link.h"
#include "safety/keying_registry.h"

namespace line {

// PTT through a radio's CAT link: a rigctld that shares the radio between programs (Hamlib's
// network rig, model 2, at host:port), or any other model as `rigctl -l` numbers it through
// Hamlib on its serial port (at `baud`, or the model's default). PTT is commanded off as soon
// as the link is open.
//
// The rig's calls run on a worker of their own, never on the machine's loop: set() takes the
// request and returns; the worker keys or releases, asks the rig whether it did (where the rig
// can say), asks again every `checkInterval` while keyed so that a link that drops is found
// at once, and opens a failed link again in the background, every second. status() is slow
// while a call has been waiting for half a second.
class CatPtt : public PttKey {
  public:
    static constexpr int networkRigModel = 2;
    static constexpr std::chrono::milliseconds checkInterval{300};
    static constexpr std::chrono::milliseconds slowAfter{500};
    static constexpr std::chrono::milliseconds reopenInterval{1000};

    // Throws pc::UserError when the model is unknown or the link cannot be opened.
    CatPtt(int model, std::string device, std::optional<int> baud);
    ~CatPtt() override;  // released, within a bound
    CatPtt(const CatPtt&) = delete;
    CatPtt& operator=(const CatPtt&) = delete;

    std::string name() const override;
    bool set(bool keyed) override;
    const std::string& failure() const override { return failure_; }
    bool reopen() override;
    Status status() override;
    std::string linkKind() const override { return "CAT"; }

    struct Shared;  // between the loop and the worker

  private:
    static void releaseAtCrash(const void* ptt) noexcept;

    int model_;
    std::string device_;
    std::shared_ptr<Shared> shared_;
    std::optional<safety::KeyingRegistration> keying_;
    std::string failure_;
    std::thread worker_;
};

}  // namespace line
