#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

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
// then a record a line, each flushed as it is written. The file is added to, never replaced.
class AdifLog {
  public:
    // Throws pc::UserError when the file cannot be opened for adding to.
    explicit AdifLog(const std::string& path);
    ~AdifLog();
    AdifLog(const AdifLog&) = delete;
    AdifLog& operator=(const AdifLog&) = delete;

    void write(const QsoRecord& record);

    // The record as one line: "<CALL:4>W1AW <QSO_DATE:8>20261222 <TIME_ON:6>083001 ... <EOR>".
    static std::string recordText(const QsoRecord& record);

  private:
    std::FILE* file_;
};

}  // namespace line
