#pragma once
#include <optional>
#include <string>

#include "line/rig_link.h"

struct s_rig;

namespace line {

struct HamlibLibrary;

// A rig that Hamlib speaks to on its own port (its serial CAT, or the dummy rig), with a
// timeout of a second on each exchange.
class HamlibRig : public RigLink {
  public:
    static constexpr int timeoutMs = 1000;

    // Throws pc::UserError when Hamlib cannot be loaded or does not know the model.
    HamlibRig(int model, std::string device, std::optional<int> baud, std::string name);
    ~HamlibRig() override;
    HamlibRig(const HamlibRig&) = delete;
    HamlibRig& operator=(const HamlibRig&) = delete;

    std::string open() override;
    void close() override;
    bool setPtt(bool keyed) override;
    std::optional<bool> ptt() override;
    const std::string& error() const override { return error_; }
    int errorCode() const override { return errorCode_; }
    void releaseAtCrash() const noexcept override;

  private:
    void fail(int result);

    const HamlibLibrary* library_;  // loaded with the first CAT PTT
    std::string device_;
    std::optional<int> baud_;
    std::string name_;
    s_rig* rig_ = nullptr;
    bool open_ = false;
    std::string error_;
    int errorCode_ = 0;
};

}  // namespace line
