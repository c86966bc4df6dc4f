/*
 * Turns ADIF text into one field map per EOR tag and fetches that text from a log on disk. A
 * single cursor steps past each tag and then over as many bytes as a field's length names, so a
 * '<' inside such data starts no tag. readAdifFile rules out anything but a regular file before it
 * hands the whole content to readAdif.
 */
#include "line/adif_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/user_error.h"

namespace line {

namespace {

std::string upper(std::string_view text) {
    std::string u(text);
    for (char& c : u)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return u;
}

}  // namespace

std::vector<AdifRecord> readAdif(std::string_view text) {
    std::vector<AdifRecord> records;
    std::size_t at = 0;
    if (!text.starts_with('<')) {
        const std::string upperText = upper(text);
        const auto header = upperText.find("<EOH>");
        if (header == std::string::npos) return records;
        at = header + 5;
    }
    AdifRecord record;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const auto close = text.find('>', at);
        if (close == std::string_view::npos) break;
        const std::string tag = upper(text.substr(at + 1, close - at - 1));
        at = close + 1;
        if (tag == "EOR") {
            records.push_back(std::move(record));
            // A moved-from map has no promised content; clearing it makes the next record start
            // empty.
            record.clear();
            continue;
        }
        if (tag == "EOH") continue;
        const auto colon = tag.find(':');
        if (colon == std::string::npos || colon == 0) continue;  // no field without a name
        const std::string name = tag.substr(0, colon);
        std::string lengthText = tag.substr(colon + 1);
        // Cuts off a type after the length: QSO_DATE:8:D leaves 8:D, then 8.
        lengthText = lengthText.substr(0, lengthText.find(':'));
        // At most nine digits, so that stoul stays in range even where long has 32 bits.
        if (lengthText.empty() || lengthText.size() > 9 ||
            lengthText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::size_t length = std::stoul(lengthText);
        // Checked first because substr would quietly shorten the data; the record begun is lost
        // too, as only EOR stores one.
        if (length > text.size() - at) break;
        record[name] = std::string(text.substr(at, length));
        at += length;
    }
    return records;
}

std::vector<AdifRecord> readAdifFile(const std::string& path) {
    // A log written to a device or a pipe (/dev/null, /dev/full, a logger's FIFO) holds no
    // earlier records, and reading one could block or never end.
    std::error_code error;
    if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error))
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return {};
        throw pc::UserError(path + ": cannot read the ADIF log (" + std::strerror(errno) + ")");
    }
    std::stringstream text;
    text << in.rdbuf();
    return readAdif(text.str());
}

}  // namespace line
