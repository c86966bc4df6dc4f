#pragma once
#include <optional>
#include <string>

namespace safety {

// One connection to a rigctld, speaking its protocol in either of its modes: plain ("T 1"), or
// with the VFO named in every command (`rigctld -o`: "T currVFO 1"), found by asking
// `\chk_vfo` once connected. Every call waits at most `timeoutMs`, so that a rigctld that is
// stopped or unreachable costs a bounded time, never a hang.
class RigctldClient {
  public:
    // "host:port", as rigctld's -T and -t give it; the port 4532 when it is left out.
    RigctldClient(std::string address, int timeoutMs);
    ~RigctldClient();
    RigctldClient(const RigctldClient&) = delete;
    RigctldClient& operator=(const RigctldClient&) = delete;

    // Connects (again, if it was) and finds the mode: empty on success, else why not.
    std::string connect();
    // Releases without waiting for any answer, in whichever mode rigctld is: for a rigctld that
    // may be stopped, where nothing else can be done.
    void releaseWithoutAnswer();
    bool connected() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    void disconnect();
    std::optional<bool> vfoMode() const { return vfoMode_; }

    // Keys or releases; false when rigctld did not confirm it (error() says why; a lost
    // connection is closed).
    bool setPtt(bool keyed);
    // The PTT as the rig reports it; nothing when it cannot be asked.
    std::optional<bool> ptt();

    const std::string& error() const { return error_; }  // why the last call failed
    // Hamlib's code for it, as rigctld reports it ("RPRT -1"): negative, 0 when all went well.
    int errorCode() const { return errorCode_; }
    const std::string& address() const { return address_; }

    // What releases the PTT in either mode, for a moment when nothing can be read back: in the
    // VFO mode the first command releases and the second waits for an argument that never
    // comes; in the plain mode the first is refused and the second releases.
    static constexpr const char releaseInEitherMode[] = "T currVFO 0\nT 0\n";

  private:
    bool openSocket();
    bool send(const std::string& text);
    std::optional<std::string> answerLine();  // one line, without its newline
    void fail(std::string why);

    std::string address_;
    int timeoutMs_;
    int fd_ = -1;
    std::optional<bool> vfoMode_;
    std::string received_;  // read past the last answer
    std::string error_;
    int errorCode_ = 0;
};

}  // namespace safety
