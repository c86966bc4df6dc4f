#pragma once
#include <optional>
#include <string>

#include "line/ptt_key.h"
#include "line/uucp_lock.h"
#include "safety/keying_registry.h"

namespace line {

enum class ModemLine { rts, dtr };

// The modem-line calls a serial PTT makes, so that a test can watch them on a device that has
// no modem lines (a pseudo-terminal). Each gives 0 or -1 with errno set, as ioctl does, and
// must be async-signal-safe: the crash release calls `clear`.
struct ModemLineCalls {
    int (*set)(int descriptor, int bits) noexcept;    // TIOCMBIS
    int (*clear)(int descriptor, int bits) noexcept;  // TIOCMBIC
};
extern const ModemLineCalls kernelModemLines;

// PTT on a serial port's RTS or DTR, with the safety of --line: the port is locked (UUCP lock
// file), opened exclusively, and both lines are cleared as soon as it is open.
class SerialPtt : public PttKey {
  public:
    // Throws pc::UserError when the port is in use, cannot be opened or has no modem lines.
    SerialPtt(std::string path, ModemLine line, std::string lockDirectory,
              const ModemLineCalls& calls = kernelModemLines);
    ~SerialPtt() override;
    SerialPtt(const SerialPtt&) = delete;
    SerialPtt& operator=(const SerialPtt&) = delete;

    std::string name() const override;
    bool set(bool keyed) override;
    const std::string& failure() const override { return failure_; }
    bool reopen() override;
    Status status() override;

    const std::string& lockPath() const { return lock_.path(); }

  private:
    std::string open();  // empty once open and released, else why not
    void close();
    int bit() const;
    static void releaseAtCrash(const void* ptt) noexcept;

    std::string path_;
    ModemLine line_;
    std::string lockDirectory_;
    const ModemLineCalls& calls_;
    UucpLock lock_;
    int fd_ = -1;
    std::optional<safety::KeyingRegistration> keying_;  // while fd_ is open
    std::string failure_;
};

}  // namespace line
