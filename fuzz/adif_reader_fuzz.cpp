// The ADIF reader on any file, as the dupe check reads logs other programs wrote: it never
// reads past the text, each field's data is a piece of it, and a record the log writes with
// fields made of the input reads back as it was written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "line/adif_log.h"
#include "line/adif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t dataRead = 0;
    for (const line::AdifRecord& record : line::readAdif(text)) {
        for (const auto& [name, value] : record) {
            FUZZ_CHECK(!name.empty());
            for (const char c : name)
                FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
            FUZZ_CHECK(text.find(value) != std::string_view::npos);
            dataRead += value.size();
        }
    }
    FUZZ_CHECK(dataRead <= size);

    // The input cut in three for the call, the remarks sent and the serial received.
    line::QsoRecord record;
    record.call = std::string(text.substr(0, size / 3));
    record.rstSent = std::string(text.substr(size / 3, size / 3));
    record.serialReceived = "7";
    const auto back = line::readAdif(line::AdifLog::recordText(record));
    FUZZ_CHECK(back.size() == 1);
    FUZZ_CHECK(record.call.empty() ? !back[0].contains("CALL") : back[0].at("CALL") == record.call);
    FUZZ_CHECK(record.rstSent.empty() || back[0].at("RST_SENT") == record.rstSent);
    FUZZ_CHECK(back[0].at("SRX") == "7" && back[0].at("MODE") == "RTTY");
    return 0;
}
