#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_time.h"
#include "pc/machine_observer.h"

namespace host {

// What became of typed keys that never reached the program, for the panel to say a while:
// "paste cut: N keys refused" when the type-ahead was full, "F10 first: N keys dropped" when
// F10 went ahead of them, "N keys refused, M dropped" for both. Counts told while the notice is
// up add to it, so that a paste that comes in several reads gets one total.
class TypedKeysNotice : public pc::MachineObserver {
  public:
    static constexpr std::int64_t shownNs = 10'000'000'000;

    TypedKeysNotice() : TypedKeysNotice(steadyHostTime()) {}
    explicit TypedKeysNotice(const HostTime& time) : time_(time) {}

    void typedKeysRefused(pc::Ticks, std::size_t count) override;
    void typedKeysDropped(pc::Ticks, std::size_t count) override;

    // The notice as it stands now; empty when there is none.
    std::string text() const;

  private:
    bool shown() const;
    void told();

    const HostTime& time_;
    std::size_t refused_ = 0;
    std::size_t dropped_ = 0;
    std::int64_t toldNs_ = 0;
};

}  // namespace host
