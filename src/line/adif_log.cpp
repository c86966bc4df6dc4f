#include "line/adif_log.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "line/amateur_band.h"
#include "pc/user_error.h"

namespace line {

namespace {

void addField(std::string& text, const char* name, const std::string& value) {
    if (value.empty()) return;
    text += std::string("<") + name + ":" + std::to_string(value.size()) + ">" + value + " ";
}

// A serial number as ADIF's STX and SRX take it: digits without the leading zeros sent.
std::string serialNumber(const std::string& sent) {
    const auto first = sent.find_first_not_of('0');
    return first == std::string::npos ? (sent.empty() ? "" : "0") : sent.substr(first);
}

}  // namespace

AdifLog::AdifLog(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
    if (!file_) {
        throw pc::UserError(path + ": cannot write the ADIF log (" + std::strerror(errno) + ")");
    }
    if (std::ftell(file_) == 0) {
        std::fputs("ADIF log of rtty\n<ADIF_VER:5>3.1.4 <PROGRAMID:4>rtty <EOH>\n", file_);
        std::fflush(file_);
    }
}

AdifLog::~AdifLog() {
    std::fclose(file_);
}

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

void AdifLog::write(const QsoRecord& record) {
    std::fprintf(file_, "%s\n", recordText(record).c_str());
    std::fflush(file_);
}

}  // namespace line
