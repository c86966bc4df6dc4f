/*
 * Writes interleaved float samples to a WAV file through libsndfile, turning failures to open or
 * write into user errors.
 */
#include "wav_frames.h"

#include <sndfile.h>

#include "pc/user_error.h"

namespace channel {

void writeWavFrames(const std::string& path, const std::vector<float>& frames, int rate,
                    int channels, int bits) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (bits == 8    ? SF_FORMAT_PCM_U8
                                   : bits == 32 ? SF_FORMAT_FLOAT
                                                : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle to ask, a null argument fetches the error of the failed open.
    if (file == nullptr) throw pc::UserError(path + ": " + sf_strerror(nullptr));
    const auto count = static_cast<sf_count_t>(frames.size());
    // sf_write_float counts single samples, not frames, so the vector's size fits.
    const bool whole = sf_write_float(file, frames.data(), count) == count;
    sf_close(file);
    if (!whole) throw pc::UserError(path + ": cannot write the samples");
}

}  // namespace channel
