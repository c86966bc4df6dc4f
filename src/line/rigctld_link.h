#pragma once
#include <atomic>
#include <string>

#include "line/rig_link.h"
#include "safety/rigctld_client.h"

namespace line {

// A rig shared through rigctld (Hamlib's network rig, model 2), spoken to in its own protocol
// with a bound on every call: a stopped or unreachable rigctld costs a second, never a hang.
class RigctldLink : public RigLink {
  public:
    static constexpr int timeoutMs = 1000;

    // `name` begins what error() says.
    RigctldLink(std::string address, std::string name)
        : client_(std::move(address), timeoutMs), name_(std::move(name)) {}

    std::string open() override;
    void close() override;
    bool setPtt(bool keyed) override;
    std::optional<bool> ptt() override;
    const std::string& error() const override { return error_; }
    int errorCode() const override { return client_.errorCode(); }
    void releaseAtCrash() const noexcept override;

  private:
    void published();  // the descriptor, for the crash release, and the error

    safety::RigctldClient client_;
    std::string name_;
    std::string error_;
    std::atomic<int> descriptor_{-1};
};

}  // namespace line
