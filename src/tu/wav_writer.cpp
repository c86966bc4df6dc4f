/*
 * Turns blocks of float samples into a mono WAV file, opened in the constructor and finished by
 * close() or the destructor. A rate out of range or a failed open throws, so a constructed writer
 * starts with an open handle. That handle becomes null once closed, which makes later writes and a
 * second close do nothing.
 */
#include "tu/wav_writer.h"

#include <sndfile.h>

#include "pc/user_error.h"
#include "tu/audio_file_reader.h"

namespace tu {

WavWriter::WavWriter(const std::string& path, int rate, int bits) : rate_(rate) {
    if (rate < lowestAudioRate || rate > highestAudioRate)
        throw pc::UserError("audio rate " + std::to_string(rate) + " Hz is out of range (" +
                            std::to_string(lowestAudioRate) + " to " +
                            std::to_string(highestAudioRate) + " Hz)");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    // A width other than 8 or 32 falls through to 16-bit PCM, so 24 gives a 16-bit file.
    info.format = SF_FORMAT_WAV | (bits == 8    ? SF_FORMAT_PCM_U8
                                   : bits == 32 ? SF_FORMAT_FLOAT
                                                : SF_FORMAT_PCM_16);
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle to ask, the null argument fetches the error of the failed open.
    if (!file_) throw pc::UserError(path + ": cannot write (" + sf_strerror(nullptr) + ")");
    sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    // Full-scale floats map onto the 16-bit range without wrapping.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

WavWriter::~WavWriter() {
    close();
}

void WavWriter::write(std::span<const float> samples) {
    if (file_) sf_writef_float(file_, samples.data(), static_cast<sf_count_t>(samples.size()));
}

void WavWriter::close() {
    if (file_) sf_close(file_);
    file_ = nullptr;
}

}  // namespace tu
