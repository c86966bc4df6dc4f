/*
 * Passes blocks of samples to a sound device, keeping the queue short and opening the device again
 * when it has gone. The constructor opens it and fixes the rate; after that write() drives
 * everything, reopening included, so nothing is retried while no one writes. A null pcm_ means the
 * device is away, and nextReopenNs_ says when it may next be tried. Changes of state reach the
 * shared report through open(), lose() and write().
 */
#include "tu/alsa_playback.h"

#include <utility>

#include "pc/user_error.h"
#include "tu/audio_devices.h"

namespace tu {

namespace {

constexpr std::int64_t bufferMicros = 100'000;
constexpr std::int64_t highWaterMicros = 80'000;  // queued beyond this is dropped

}  // namespace

AlsaPlayback::AlsaPlayback(std::string device, int rate, std::shared_ptr<LiveAudioReport> report,
                           MonotonicNs clock, PcmOpener opener)
    : device_(std::move(device)),
      report_(std::move(report)),
      clock_(std::move(clock)),
      opener_(std::move(opener)) {
    const std::string problem = open(rate);
    if (!problem.empty()) throw pc::UserError(unopenedDeviceMessage(problem, "output"));
    rate_ = pcm_->rate();
}

std::string AlsaPlayback::open(int rate) {
    PcmStream::Request request;
    request.rate = rate;
    request.bufferMicros = bufferMicros;
    request.periodMicros = 10'000;
    request.startMicros = queuedMicros;
    std::string error;
    pcm_ = opener_(device_, PcmStream::Direction::playback, request, error);
    if (!pcm_) return error;
    // rate_ is still zero on the constructor's call, so any rate is accepted then. Later the
    // device must return at that same rate, since the caller makes its samples for what rate()
    // told it.
    if (rate_ != 0 && pcm_->rate() != rate_) {
        pcm_.reset();
        return device_ + ": came back at " + std::to_string(rate) + " Hz, not " +
               std::to_string(rate_) + " Hz";
    }
    LiveAudioStatus& status = report_->status();
    status.outputDevice = device_;
    status.outputRate = pcm_->rate();
    status.outputLost.clear();
    report_->changed();
    return {};
}

// Dropping pcm_ sends later writes down the reopening path; the reason stays in the status until
// open() succeeds and clears it.
void AlsaPlayback::lose(const std::string& reason) {
    pcm_.reset();
    nextReopenNs_ = clock_() + reopenNs;
    report_->status().outputLost = reason;
    report_->changed();
}

void AlsaPlayback::write(std::span<const float> samples) {
    if (closed_) return;
    if (!pcm_) {
        if (clock_() < nextReopenNs_) return;
        const std::string problem = open(rate_);
        if (!problem.empty()) {
            // The wait counts from the end of the failed attempt, so a slow open does not lead
            // straight into another.
            nextReopenNs_ = clock_() + reopenNs;
            return;
        }
    }
    LiveAudioStatus& status = report_->status();
    const long queued = pcm_->queued();
    const long highWater = static_cast<long>(highWaterMicros * rate_ / 1'000'000);
    const long target = static_cast<long>(queuedMicros * rate_ / 1'000'000);
    const long size = static_cast<long>(samples.size());
    // A negative count is an error, left for the write below to meet and handle. At 48000 Hz the
    // limit is 3840 frames and the target 1440: with 1000 queued, a block of 3000 loses 4000 -
    // 1440 = 2560 and 440 are written. What is already queued cannot be taken back, so the cut
    // stops at the block's own size.
    if (queued >= 0 && queued + size > highWater) {
        // The device plays slower than the host's clock: the oldest part of this block goes,
        // so that the delay comes back to what it should be.
        const long drop = std::min(size, queued + size - target);
        samples = samples.subspan(static_cast<std::size_t>(drop));
        status.droppedFrames += drop;
    }
    // The second attempt is for the same samples after a successful recovery.
    for (int attempt = 0; attempt < 2 && !samples.empty(); ++attempt) {
        const long put = pcm_->write(samples);
        if (put >= 0) {
            samples = samples.subspan(static_cast<std::size_t>(put));
            // The device took only part, or nothing if its buffer was full. The rest is dropped
            // and counted rather than waited for.
            if (!samples.empty()) status.droppedFrames += static_cast<long>(samples.size());
            return;
        }
        if (meansDeviceGone(static_cast<int>(put))) {
            lose(pcmErrorText(static_cast<int>(put)));
            return;
        }
        ++status.underruns;  // the host fell behind the device: start again
        const int result = pcm_->recover(static_cast<int>(put));
        report_->changed();
        if (result < 0) {
            lose(pcmErrorText(result));
            return;
        }
    }
}

void AlsaPlayback::close() {
    if (closed_) return;
    // Set before draining; later writes and a second close() then do nothing.
    closed_ = true;
    if (pcm_) pcm_->drain();
    pcm_.reset();
}

}  // namespace tu
