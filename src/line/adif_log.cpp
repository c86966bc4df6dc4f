#include "line/adif_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "line/amateur_band.h"
#include "pc/user_error.h"

namespace line {

namespace {

void addField(std::string& text, const char* name, const std::string& value) {
    // Fields without a value vanish here, so recordText() can pass them all.
    if (value.empty()) return;
    // The length counts the value's bytes, without the space after it: W1AW gives "<CALL:4>W1AW ".
    text += std::string("<") + name + ":" + std::to_string(value.size()) + ">" + value + " ";
}

// A serial number as ADIF's STX and SRX take it: digits without the leading zeros sent.
std::string serialNumber(const std::string& sent) {
    const auto first = sent.find_first_not_of('0');
    // "007" becomes "7" and "000" becomes "0", while an empty number stays empty and its field is
    // left out.
    return first == std::string::npos ? (sent.empty() ? "" : "0") : sent.substr(first);
}

}  // namespace

AdifLog::AdifLog(std::string path, FailureReport failed)
    : path_(std::move(path)), failed_(std::move(failed)) {}

std::string AdifLog::recordText(const QsoRecord& record) {
    const auto dateAndTime = [](std::time_t when) {
        std::tm utc{};
        gmtime_r(&when, &utc);
        char date[16], time[16];
        std::strftime(date, sizeof date, "%Y%m%d", &utc);
        std::strftime(time, sizeof time, "%H%M%S", &utc);
        return std::pair<std::string, std::string>(date, time);
    };
    const auto [dateOn, timeOn] = dateAndTime(record.timeOn);
    const auto [dateOff, timeOff] = dateAndTime(record.timeOff);
    std::string text;
    addField(text, "CALL", record.call);
    addField(text, "QSO_DATE", dateOn);
    addField(text, "TIME_ON", timeOn);
    addField(text, "QSO_DATE_OFF", dateOff);
    addField(text, "TIME_OFF", timeOff);
    if (record.frequencyHz) {
        addField(text, "BAND", std::string(bandOf(*record.frequencyHz)));
        addField(text, "FREQ", formatMegahertz(*record.frequencyHz));
    }
    addField(text, "MODE", record.mode);
    addField(text, "SUBMODE", record.submode);
    addField(text, "RST_SENT", record.rstSent);
    addField(text, "RST_RCVD", record.rstReceived);
    addField(text, "STX", serialNumber(record.serialSent));
    addField(text, "SRX", serialNumber(record.serialReceived));
    addField(text, "STATION_CALLSIGN", record.stationCall);
    return text + "<EOR>";
}

void AdifLog::open() {
    const int fd = openLocked();
    if (fd < 0) {
        throw pc::UserError(path_ + ": cannot write the ADIF log (" + std::strerror(-fd) + ")");
    }
    if (const int error = append(fd, {}); error != 0) fail(error);
}

bool AdifLog::write(const QsoRecord& record) {
    if (broken_) return false;
    const int fd = openLocked();
    const int error = fd < 0 ? -fd : append(fd, recordText(record) + "\n");
    return error == 0 || fail(error);
}

bool AdifLog::fail(int error) {
    broken_ = true;
    if (failed_) failed_(std::strerror(error));
    return false;
}

int AdifLog::openLocked() const {
    // Never waited on: a FIFO nobody reads is refused rather than held open.
    const int fd = ::open(path_.c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -errno;
    // Another program holds the lock for one write; one that keeps it longer (stopped, say) is
    // waited for half a second at most, and a file system without locks gets the record
    // unguarded, so that logging never holds up the terminal.
    for (int tries = 0; tries < 50; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) break;
        usleep(10'000);
    }
    return fd;
}

int AdifLog::append(int fd, std::string_view text) {
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // A file that is not a regular one (a pipe, a terminal) gets the header once, first.
    std::string whole;
    if (regular ? status.st_size == 0 : !streamStarted_) whole = header;
    whole += text;
    int error = 0;
    for (std::size_t done = 0; done < whole.size() && error == 0;) {
        const ssize_t written = ::write(fd, whole.data() + done, whole.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written == 0 || errno != EINTR) {
            error = written == 0 ? EIO : errno;
        }
    }
    // What went in of a record that did not fit is taken out again while the lock is held;
    // if even that fails, nothing more can be done here.
    if (error != 0 && regular) static_cast<void>(ftruncate(fd, status.st_size) == 0);
    if (::close(fd) != 0 && error == 0) error = errno;  // the lock goes with it
    if (error == 0) streamStarted_ = true;
    return error;
}

}  // namespace line
