#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace line {

// One contact as the log keeps it; empty fields are left out of the record.
struct QsoRecord {
    std::string call;                         // the other station
    std::string stationCall;                  // ours
    std::time_t timeOn = 0;                   // when the contact began
    std::time_t timeOff = 0;                  // when it was logged
    std::optional<std::int64_t> frequencyHz;  // none: not known; the band follows from it
    std::string mode = "RTTY";
    std::string submode;  // "ASCI" for ASCII at 110 baud
    std::string rstSent, rstReceived;
    std::string serialSent, serialReceived;
};

// A log of contacts in ADIF, the format logging programs read: a header when the file is new,
// then a record a line. The file is added to, never replaced, and may be shared: each record is
// appended whole in one write, under an exclusive flock, and the header is written by whoever
// finds the file empty under that lock, so that several programs logging to one file at once
// neither interleave their records nor repeat the header. A record that cannot be written whole
// is taken back out, so that the file never holds part of one.
class AdifLog {
  public:
    // Told of the first write that fails, with its reason ("No space left on device"); nothing
    // is written after it.
    using FailureReport = std::function<void(const std::string& reason)>;

    // Nothing is touched until open().
    explicit AdifLog(std::string path, FailureReport failed = {});
    AdifLog(const AdifLog&) = delete;
    AdifLog& operator=(const AdifLog&) = delete;

    // Creates the file with its header if it is not there or empty. Throws pc::UserError when
    // the file cannot be opened for adding to; a header that cannot be written is a failed write.
    void open();

    // False when the record was not written (now, or by an earlier failure).
    bool write(const QsoRecord& record);

    // The record as one line: "<CALL:4>W1AW <QSO_DATE:8>20261222 <TIME_ON:6>083001 ... <EOR>".
    static std::string recordText(const QsoRecord& record);

    static constexpr std::string_view header =
        "ADIF log of rtty\n<ADIF_VER:5>3.1.4 <PROGRAMID:4>rtty <EOH>\n";

  private:
    // The file opened for adding to and locked: its descriptor, or -errno.
    int openLocked() const;
    // Appends `text` (after the header if the file is empty) and closes `fd`: 0, or the errno
    // of the failure.
    int append(int fd, std::string_view text);
    bool fail(int error);

    std::string path_;
    FailureReport failed_;
    bool broken_ = false;
    bool streamStarted_ = false;
};

}  // namespace line
