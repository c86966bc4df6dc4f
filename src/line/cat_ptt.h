#pragma once
#include <optional>
#include <string>

#include "line/ptt_key.h"
#include "safety/keying_registry.h"

struct s_rig;

namespace line {

struct HamlibLibrary;

// PTT through a radio's CAT link with Hamlib: the rig model as `rigctl -l` numbers it, its
// serial port (at `baud`, or the model's default) or, for the network rig (model 2), the
// host:port of a rigctld that shares the radio between programs. PTT is commanded off as soon
// as the link is open.
class CatPtt : public PttKey {
  public:
    static constexpr int networkRigModel = 2;

    // Throws pc::UserError when the model is unknown or the link cannot be opened.
    CatPtt(int model, std::string device, std::optional<int> baud);
    ~CatPtt() override;
    CatPtt(const CatPtt&) = delete;
    CatPtt& operator=(const CatPtt&) = delete;

    std::string name() const override;
    bool set(bool keyed) override;
    const std::string& failure() const override { return failure_; }
    bool reopen() override;
    // The PTT as the rig reports it; nothing while the link is down or the rig cannot say.
    std::optional<bool> reported();

  private:
    std::string open();  // empty once open and released, else why not
    void close();
    static void releaseAtCrash(const void* ptt) noexcept;

    const HamlibLibrary* library_;  // loaded with the first CAT PTT
    int model_;
    std::string device_;
    std::optional<int> baud_;
    s_rig* rig_ = nullptr;
    bool open_ = false;
    int socket_ = -1;  // the network rig's connection, for the crash release
    std::optional<safety::KeyingRegistration> keying_;  // while open
    std::string failure_;
};

}  // namespace line
