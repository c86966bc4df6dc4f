#include "tu/alsa_capture.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pc/user_error.h"
#include "tu/audio_devices.h"
#include "tu/sample_clock.h"

namespace tu {

namespace {

constexpr std::size_t chunkFrames = 1024;  // read from the device at most at once

PcmStream::Request captureRequest() {
    PcmStream::Request request;
    request.rate = modemRate;
    request.bufferMicros = 500'000;  // rides out a stall of the host of half a second
    request.periodMicros = 10'000;
    return request;
}

// Converts a span of time to samples at the modem's rate, rounded down; a negative span counts as
// 0. Half a second, 500,000,000 ns, gives half of modemRate.
std::int64_t samplesIn(std::int64_t ns) {
    return std::max<std::int64_t>(0, ns) * modemRate / 1'000'000'000;
}

}  // namespace

AlsaCapture::AlsaCapture(std::string device, std::int64_t leadSamples,
                         std::shared_ptr<LiveAudioReport> report, MonotonicNs clock,
                         PcmOpener opener, InputChannel channel)
    : device_(std::move(device)),
      report_(std::move(report)),
      clock_(std::move(clock)),
      opener_(std::move(opener)),
      channel_(channel),
      lead_(leadSamples) {
    const std::string problem = open();
    if (!problem.empty()) throw pc::UserError(unopenedDeviceMessage(problem, "input"));
}

AlsaCapture::~AlsaCapture() = default;

std::string AlsaCapture::open() {
    std::string error;
    pcm_ = opener_(device_, PcmStream::Direction::capture, captureRequest(), error);
    if (!pcm_) return error;
    // The same device back keeps its filter's history and the channel chosen.
    if (pcm_->rate() != rate_ || !conditioner_ || pcm_->channels() != conditioner_->channels()) {
        rate_ = pcm_->rate();
        conditioner_ =
            std::make_unique<InputConditioner>(channel_, pcm_->channels(), rate_, modemRate, false);
    }
    lastReadNs_ = clock_();
    LiveAudioStatus& status = report_->status();
    status.inputDevice = device_;
    status.inputRate = rate_;
    status.inputLost.clear();
    report_->changed();
    return {};
}

void AlsaCapture::loseInput(std::int64_t since) {
    lost_ += samplesIn(clock_() - since);
    report_->status().lostSamples += samplesIn(clock_() - since);
}

// The length of the gap is not known yet, so nothing is counted here: the start is kept in
// lostSinceNs_, and refill turns it into lost samples once the device is open again.
void AlsaCapture::lose(const std::string& reason, std::int64_t since) {
    pcm_.reset();
    lostSinceNs_ = since;
    nextReopenNs_ = clock_() + reopenNs;
    report_->status().inputLost = reason;
    report_->changed();
}

std::int64_t AlsaCapture::takeLost() {
    // What was read before a gap is given first.
    if (pendingNext_ < pending_.size()) return 0;
    // Handing the count over also clears it, which lets read go on to the device.
    return std::exchange(lost_, 0);
}

bool AlsaCapture::refill() {
    if (!pcm_) {
        if (clock_() < nextReopenNs_) return false;
        if (!open().empty()) {
            nextReopenNs_ = clock_() + reopenNs;
            return false;
        }
        loseInput(lostSinceNs_);  // the time it was away
        return false;
    }
    const auto channels = static_cast<std::size_t>(conditioner_->channels());
    deviceSamples_.resize(chunkFrames * channels);
    long got = pcm_->read(deviceSamples_);
    if (got < 0 && !meansDeviceGone(static_cast<int>(got))) {
        // An overrun: what came in since the last read is gone.
        ++report_->status().overruns;
        loseInput(lastReadNs_);
        const int result = pcm_->recover(static_cast<int>(got));
        lastReadNs_ = clock_();
        report_->changed();
        if (result < 0) lose(pcmErrorText(result), lastReadNs_);
        return false;
    }
    if (got < 0) {
        lose(pcmErrorText(static_cast<int>(got)), lastReadNs_);
        return false;
    }
    if (got == 0) return false;
    lastReadNs_ = clock_();
    deviceSamples_.resize(static_cast<std::size_t>(got) * channels);
    pendingNext_ = 0;
    if (conditioner_->passesAsItIs()) {
        pending_.swap(deviceSamples_);
        return true;
    }
    pending_.clear();
    conditioner_->push(deviceSamples_, pending_);
    return !pending_.empty();
}

std::size_t AlsaCapture::read(std::span<float> out) {
    std::size_t written = 0;
    if (!reading_ && pcm_) {
        // What the device took in between the open and the run's first read is not the run's:
        // it would lengthen the delay to the screen for good.
        pcm_->recover(-EPIPE);
        // Otherwise an overrun at the first read would count the time since the open as lost too.
        lastReadNs_ = clock_();
    }
    reading_ = true;
    if (lead_ > 0) {
        written = static_cast<std::size_t>(
            std::min<std::int64_t>(lead_, static_cast<std::int64_t>(out.size())));
        std::fill_n(out.begin(), written, 0.0f);
        lead_ -= static_cast<std::int64_t>(written);
        return written;
    }
    while (written < out.size()) {
        // lost_ is tested before refill is called, so samples from after a gap cannot follow those
        // from before it in the same read. The caller can then put the gap in its right place.
        if (pendingNext_ == pending_.size()) {
            if (lost_ > 0 || !refill()) break;  // a gap ends the read
        }
        const std::size_t n = std::min(out.size() - written, pending_.size() - pendingNext_);
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingNext_), n,
                    out.begin() + static_cast<std::ptrdiff_t>(written));
        pendingNext_ += n;
        written += n;
    }
    return written;
}

}  // namespace tu
