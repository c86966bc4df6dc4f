#include "tu/wav_writer.h"

#include <sndfile.h>

#include <string_view>
#include <utility>

#include "pc/user_error.h"
#include "tu/audio_file_reader.h"

namespace tu {

namespace {

// libsndfile's "System error : No space left on device." as "No space left on device".
std::string reasonOf(std::string text) {
    constexpr std::string_view prefix = "System error : ";
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
    if (text.ends_with('.')) text.pop_back();
    return text;
}

}  // namespace

WavWriter::WavWriter(const std::string& path, int rate, int bits, Failed failed)
    : rate_(rate), failed_(std::move(failed)) {
    if (rate < lowestAudioRate || rate > highestAudioRate)
        throw pc::UserError("audio rate " + std::to_string(rate) + " Hz is out of range (" +
                            std::to_string(lowestAudioRate) + " to " +
                            std::to_string(highestAudioRate) + " Hz)");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_RF64 | (bits == 8    ? SF_FORMAT_PCM_U8
                                    : bits == 32 ? SF_FORMAT_FLOAT
                                                 : SF_FORMAT_PCM_16);
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_) throw pc::UserError(path + ": cannot write (" + sf_strerror(nullptr) + ")");
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    // Full-scale floats map onto the 16-bit range without wrapping.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

WavWriter::~WavWriter() {
    close();
}

void WavWriter::write(std::span<const float> samples) {
    if (!file_) return;
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_writef_float(file_, samples.data(), count) != count) fail(reasonOf(sf_strerror(file_)));
}

void WavWriter::close() {
    if (!file_) return;
    const int error = sf_close(file_);
    file_ = nullptr;
    if (error != SF_ERR_NO_ERROR && failed_) failed_(reasonOf(sf_error_number(error)));
}

// Nothing more is written after a failure: the header, rewritten as the file closes, counts
// what reached the disk.
void WavWriter::fail(const std::string& reason) {
    sf_close(file_);
    file_ = nullptr;
    if (failed_) failed_(reason);
}

}  // namespace tu
