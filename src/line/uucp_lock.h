#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace line {

// The lock file's name for a device: "LCK..ttyS0" for /dev/ttyS0; below /dev/ the rest of the
// path with '/' as '_' ("LCK..pts_3").
std::string lockFileName(const std::string& devicePath);

// "process 1234 (minicom)", without the name when it cannot be read.
std::string describeProcess(pid_t pid);

// The processes other than this one that have the file open, as /proc shows them (all of them
// only to root).
std::vector<pid_t> processesUsing(const std::string& path);

// A UUCP lock: a file named for the device in the lock directory that holds the owner's
// process id as ten characters and a newline, made whole in one step (written aside, then
// linked), so two programs cannot both take it. A lock whose process is gone is taken over.
class UucpLock {
  public:
    enum class Outcome { taken, busy, unavailable };
    struct Attempt {
        Outcome outcome = Outcome::unavailable;
        std::string message;  // busy: who holds it; unavailable: why there is no lock
    };

    UucpLock() = default;
    ~UucpLock() { release(); }
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    Attempt acquire(const std::string& directory, const std::string& devicePath);
    void release();  // removes the file if it is still this process's
    const std::string& path() const { return path_; }  // empty while none is held

  private:
    std::string path_;
};

}  // namespace line
