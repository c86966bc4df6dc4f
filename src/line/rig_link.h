#pragma once
#include <optional>
#include <string>

namespace line {

// One connection to a radio's CAT, as a CAT PTT's worker uses it: every call may take up to
// the link's timeout (a second or so), so none is made on the machine's loop.
class RigLink {
  public:
    virtual ~RigLink() = default;
    // Opens (again): empty once open, else why not.
    virtual std::string open() = 0;
    virtual void close() = 0;
    // False when the rig did not take it: error() says why, and the link is closed.
    virtual bool setPtt(bool keyed) = 0;
    // The PTT as the rig reports it; nothing when it cannot say (error() empty) or the link
    // failed (error() says why, and the link is closed).
    virtual std::optional<bool> ptt() = 0;
    virtual const std::string& error() const = 0;
    virtual int errorCode() const = 0;  // Hamlib's (negative) code for it
    // The last resort at a crash, from a signal handler: system calls only.
    virtual void releaseAtCrash() const noexcept = 0;
};

}  // namespace line
