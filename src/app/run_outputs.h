#pragma once
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

// The files a run writes (the log, the transcript, the audio) and what went wrong writing them.
//
// A file is checked when it is added and opened (created, or emptied) only by open(), when the
// run starts, so that a run refused before then leaves it as it was. Its writes are watched: the
// first that fails is told at once, and what follows is dropped, so that the file holds the run
// up to the failure with no gap in it. A reader that stops reading (a pipe, a terminal) never
// holds the run up: what it has not taken waits, and once it has taken nothing for a while
// the output is given up as stalled, told like a failed write.
class RunOutputs : public std::enable_shared_from_this<RunOutputs> {
  public:
    // A stream for `path` ("-": standard output, left open), `what` naming it in messages
    // ("log"); `append` adds to the file instead of emptying it. Throws pc::UserError when the
    // file plainly cannot be written.
    std::shared_ptr<std::FILE> add(const std::string& path, std::string what, bool append = false);

    // Opens every file added: throws pc::UserError when one cannot be written after all.
    void open();
    // What waits for a slow reader is written as far as it takes it now, and an output whose
    // reader took nothing for a while is given up: now and then while the run goes on.
    void pump();
    // The end of the run: what still waits for a slow reader is given its time to go.
    void finish();

    // A write of the `what` at `path` failed for `reason`: told to the report (now, or once
    // there is one).
    void failed(const std::string& what, const std::string& path, const std::string& reason);

    // Where failures are told: standard error, or the panel of the user's terminal. The message
    // is "PATH: cannot write the WHAT (REASON); ...", without the program's name.
    using Report = std::function<void(const std::string& what, const std::string& message)>;
    void setReport(Report report);
    // Told, beside the report, when the `what` stalled.
    void setStallHandler(std::function<void(const std::string& what)> stalled);

    bool anyFailed() const { return !messages_.empty(); }
    const std::vector<std::string>& messages() const { return messages_; }

    struct Output;  // one watched file

  private:
    friend struct Output;
    std::vector<Output*> outputs_;                               // removed as their streams close
    std::vector<std::pair<std::string, std::string>> failures_;  // what, message
    std::vector<std::string> messages_;
    Report report_;
    std::function<void(const std::string&)> stalled_;
};

// Throws pc::UserError ("PATH: cannot write the WHAT (REASON)") when `path` plainly cannot be
// written: a directory, a file without write permission, a missing file in a folder that
// cannot take it.
void refuseUnwritable(const std::string& path, const std::string& what);

// The same file, by device and inode: a file that exists at both paths.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace app
