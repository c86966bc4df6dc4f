#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line/parmrk_parser.h"
#include "line/serial_device_transmitter.h"
#include "line/uucp_lock.h"
#include "pc/machine.h"
#include "pc/user_error.h"
#include "safety/keying_registry.h"

struct termios2;  // <asm/termbits.h>, which <termios.h> excludes

namespace line {

// What the serial device tells the user about, for the log, the panel and the terminal.
class DeviceReport {
  public:
    virtual ~DeviceReport() = default;
    // Open (at the start, and again after it was lost); `dataOnly` for a pseudo-terminal.
    virtual void opened(pc::Ticks, const std::string& /*path*/, bool /*dataOnly*/) {}
    // The rate and frame the device took ("45 5N1.5"), and what it does otherwise than asked
    // (each also given as a warning).
    virtual void frameApplied(pc::Ticks, const std::string& /*frame*/,
                              const std::vector<std::string>& /*differences*/) {}
    virtual void warning(pc::Ticks, const std::string& /*text*/) {}
    virtual void lost(pc::Ticks, const std::string& /*reason*/) {}
    // The transmitter was released from outside the program's own keying ("PTT RELEASED: ...");
    // empty once the program keys it again.
    virtual void released(pc::Ticks at, const std::string& text) {
        if (!text.empty()) warning(at, text);
    }
    // A character given to the UART, with its LSR error bits.
    virtual void received(pc::Ticks, std::uint8_t /*character*/, std::uint8_t /*errorBits*/) {}
    // Characters that came faster than the line carries them, lost as in an overrun: `lost`
    // since the start, and the same as a warning's text. Said at the first loss, then at most
    // once a second while losses go on, and at the close for any not yet said.
    virtual void overrun(pc::Ticks at, long /*lost*/, const std::string& text) {
        warning(at, text);
    }
};

// COM1's line bound to a Linux serial device. What the program does to its UART happens on the
// device: the rate and frame (termios2, read back and compared), DTR and RTS, the break held as
// long as the program holds it, each character sent as it enters the shift register, whose end
// waits for the device's transmitter. The device's input reaches the UART with its errors (PARMRK
// marks, the driver's counts), no faster than the line carries characters; what comes faster than
// that (a pseudo-terminal, an adapter set to another rate) waits at most `inputLimit` characters
// deep, and beyond that overwrites the last one waiting, which the UART then receives with an
// overrun, as the 8250 does when characters come faster than they are read. Its modem lines are
// polled. A device that goes away leaves COM1 with DSR, CTS and DCD off and is opened again, with
// the same settings, when it is back. While it is open the device is registered with the keying
// registry, which releases it however the program ends. The terminal the program runs in is
// refused.
class SerialDevice : public pc::SerialLine, public pc::EventSource {
  public:
    static constexpr pc::Ticks pollTicks = pc::ticksPerSecond / 100;  // modem lines and input
    static constexpr pc::Ticks reopenTicks = pc::ticksPerSecond / 2;
    // Characters read and waiting for the UART: a 16550's receive FIFO, 2.3 s of the line at
    // 45 baud, room for what a busy host or the driver's buffering hands over at once.
    static constexpr std::size_t inputLimit = 16;
    static constexpr std::size_t readLimit = 4096;  // bytes read at one look
    static constexpr pc::Ticks overrunReportTicks = pc::ticksPerSecond;

    // Locks and opens the device (lock files in `lockDirectory`); throws pc::UserError when it
    // is in use or cannot be opened. Warnings and the settings go to `reports` from time 0.
    SerialDevice(std::string path, std::string lockDirectory, std::vector<DeviceReport*> reports);
    ~SerialDevice() override;  // close()
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Becomes COM1's line and one of the machine's event sources; the UART's modem inputs are
    // the device's as they stand at power-on.
    void attachTo(pc::Machine& machine);

    // For the host's waits: the descriptor to watch (-1: none now), and that it is ready.
    int descriptor() const { return inputPending_ ? -1 : fd_; }
    void inputReady(pc::Ticks now);

    bool isLost() const { return fd_ < 0; }
    // RTS as the device has it: the program's, unless it was released from outside since.
    bool rtsOn() const { return rts_; }

    // The run was held up while keyed, or an output stalled (`why`): RTS and break released
    // (the keying guardian may have done so already) and said, and the transmitter kept released
    // until the program keys it again. Nothing when it is not keyed.
    void releasedElsewhere(pc::Ticks now, const std::string& why);

    // The end of the run: nothing more sent, RTS, break and DTR off, the device's own settings
    // given back and its exclusive mode cleared, then the device closed and unlocked.
    void close();

    void settingsChanged(pc::Ticks, const pc::LineSettings&) override;
    void transmitStarted(pc::Ticks, std::uint8_t, const pc::LineSettings&) override;
    void breakChanged(pc::Ticks, bool) override;
    void dtrChanged(pc::Ticks, bool) override;
    void rtsChanged(pc::Ticks, bool) override;
    bool transmitterIdle(pc::Ticks) override;

    pc::Ticks nextEventTime() const override;
    void runEvent(pc::Machine& machine) override;

  private:
    struct Arrival {
        pc::Ticks at;
        std::uint8_t character;
        std::uint8_t errorBits;
    };
    struct ModemChange {
        pc::Ticks at;
        pc::ModemInputs inputs;
    };
    struct Counts {
        long cts = 0, dsr = 0, ring = 0, carrier = 0;
        long framing = 0, parity = 0, breaks = 0, overruns = 0;
    };

    // Opening: empty when open, else why not; `busy` when another program holds the device.
    std::string open(pc::Ticks now, bool& busy);
    void probe(pc::Ticks now);
    bool devicesTransmitterIdle(pc::Ticks now);
    void applySettings(pc::Ticks now);
    void applyOutputs();
    void lose(pc::Ticks now, const std::string& reason);
    bool gone(int result, pc::Ticks now, const char* what);  // true when the call lost the line
    void reopen(pc::Ticks now);
    void readInput(pc::Ticks arrival);
    void queueArrival(pc::Ticks arrival, std::uint8_t character, std::uint8_t errorBits);
    void reportOverruns(pc::Ticks now, bool atClose);
    void pollModem(pc::Ticks now);
    Counts readCounts();
    pc::ModemInputs lastModemInputs() const;  // as the UART has them, or will have them next
    void noteModemInputs(pc::Ticks now, const pc::ModemInputs& inputs);
    template <typename Call>
    void report(Call call);
    bool keyed() const { return rts_ || break_; }  // what keys a terminal unit's transmitter
    void tellKeyed() const;                        // to the guardian
    void keyedAgain(pc::Ticks now);                // after a release from outside: said no longer
    void release() const noexcept;  // releaseSerialPort, with the settings found at the open
    static void releaseAtCrash(const void* device) noexcept;

    std::string path_;
    std::string lockDirectory_;
    std::vector<DeviceReport*> reports_;
    UucpLock lock_;
    int fd_ = -1;
    std::unique_ptr<termios2> before_;  // the device's settings as the open found them
    std::optional<safety::KeyingRegistration> keying_;  // while fd_ is open
    pc::Uart* uart_ = nullptr;
    bool releasedFromOutside_ = false;  // said, until the program keys it again

    // What the device can do, found at each open.
    bool pseudoTerminal_ = false;
    bool modemLines_ = false;
    bool countsKept_ = false;
    bool lineStatusKept_ = false;
    std::string driver_;  // as sysfs names it: "serial8250", "ftdi_sio", ...
    bool breakWarned_ = false;
    bool busyWarned_ = false;
    bool stallWarned_ = false;

    // The line as the program holds it, for every (re)open.
    pc::LineSettings settings_ = pc::lineSettingsFrom(12, 0x03);  // the UART's power-on
    bool dtr_ = false, rts_ = false, break_ = false;

    // Input.
    ParmrkParser parser_;
    std::vector<MarkedCharacter> marked_;
    ErrorCounts unexplained_;
    Counts counts_;
    std::deque<Arrival> arrivals_;
    pc::Ticks lastArrival_ = -pc::ticksPerSecond;
    long overrunsLost_ = 0;      // characters that did not fit in `arrivals_`
    long overrunsReported_ = 0;  // of them, said
    pc::Ticks overrunsReportedAt_ = -overrunReportTicks;
    pc::Ticks lastEventAt_ = 0;  // for what the close says
    bool inputPending_ = false;
    pc::Ticks inputAt_ = 0;
    pc::Ticks nextPoll_ = 0;
    pc::Ticks nextReopen_ = pc::never;
    pc::ModemInputs deviceInputs_;  // as found at the open
    pc::ModemInputs modem_;         // as the UART has them
    std::deque<ModemChange> modemChanges_;

    QueueDrainClock drain_;                  // for devices without a line status
    std::vector<std::string> openWarnings_;  // said at an open, not again at the next
};

}  // namespace line
