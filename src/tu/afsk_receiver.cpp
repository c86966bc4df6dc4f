#include "tu/afsk_receiver.h"

#include <algorithm>
#include <utility>

#include "tu/sample_clock.h"
#include "tu/tone_pair.h"

namespace tu {

namespace {

constexpr std::int64_t inputBlock = modemRate / 50;  // 20 ms
// A stream that has nothing yet is asked again this much later: well within the block's
// margin, so that a character found late is still handed over on time.
constexpr pc::Ticks retryTicks = pc::ticksPerSecond / 200;

}  // namespace

AfskReceiver::AfskReceiver(const Settings& settings, std::unique_ptr<SampleSource> input)
    : settings_(settings),
      source_(std::move(input)),
      input_(static_cast<std::size_t>(ToneFrontEnd::heldSeconds * modemRate)) {
    block_.resize(inputBlock);
}

DemodulatorSettings demodulatorSettingsFor(const Settings& settings) {
    DemodulatorSettings d;
    d.tones.markHz = tonePair(settings).markHz;
    d.tones.shiftHz = settings.shiftHz;
    d.tones.reverse = settings.reverse;
    d.tones.autoMark = settings.autoMark;
    d.tones.autoShift = settings.autoShift;
    d.tones.afc = settings.afc;
    d.tones.rate = modemRate;
    d.decisions.atc = settings.atc;
    d.decisions.gate.squelch = settings.squelch;
    return d;
}

pc::Ticks AfskReceiver::streamEnd() const {
    if (inputEnded_) return endTime_(read_, modemRate);
    if (const auto length = source_->knownLength()) return endTime_(*length, modemRate);
    return pc::never;
}

double AfskReceiver::markHz() const {
    return demodulator_ ? demodulator_->markHz() : tonePair(settings_).markHz;
}

GateState AfskReceiver::gate() const {
    return demodulator_ && !inputEnded_ ? demodulator_->gate() : GateState{};
}

double AfskReceiver::spaceHz() const {
    return demodulator_ ? demodulator_->spaceHz() : tonePair(settings_).spaceHz;
}

void AfskReceiver::setFrame(pc::Ticks now, const Frame& frame) {
    if (frame_ && *frame_ == frame) return;
    frame_ = frame;
    deliveryGap_ = static_cast<pc::Ticks>(2 * static_cast<double>(pc::ticksPerSecond) / frame.baud);
    restart(now);
}

void AfskReceiver::retune(pc::Ticks now, const Settings& settings) {
    settings_ = settings;
    if (frame_) restart(now);
}

void AfskReceiver::restart(pc::Ticks now) {
    // The demodulator runs ahead: start a new one at the moment of the change, on the samples
    // it has already been given since then.
    std::erase_if(deliveries_, [now](const LineCharacter& c) { return c.time >= now; });
    lastQueued_ = deliveries_.empty() ? 0 : deliveries_.back().time;
    const std::int64_t from =
        std::clamp<std::int64_t>(sampleAtOrAfter(now, modemRate), input_.begin(), read_);
    demodulator_ =
        std::make_unique<AfskDemodulator>(demodulatorSettingsFor(settings_), input_, from);
    demodulator_->setFrame(*frame_);
    // Each block goes in early enough that what it reveals is due no sooner than now.
    latency_ = demodulator_->latency() + inputBlock;
    demodulatorOrigin_ = from;
    decoded_.clear();
    // (not the silence that a demodulator before it may have been given after the end)
    demodulator_->decideTo(read_, decoded_);
    queue(decoded_);
}

pc::Ticks AfskReceiver::blockDue() const {
    return nextBlockTime_(std::max<std::int64_t>(0, read_ - latency_), modemRate);
}

pc::Ticks AfskReceiver::nextEventTime() const {
    pc::Ticks next = pc::never;
    if (!inputEnded_) {
        // Each block goes in early enough that what it reveals is due no sooner than now.
        next = std::max(blockDue(), retryAt_);
    }
    if (!deliveries_.empty()) next = std::min(next, deliveries_.front().time);
    return next;
}

std::optional<LineCharacter> AfskReceiver::runEvent(pc::Ticks now) {
    if (!deliveries_.empty() && deliveries_.front().time <= now) {
        const LineCharacter c = deliveries_.front();
        deliveries_.pop_front();
        return c;
    }
    if (!inputEnded_ && nextEventTime() <= now) readInput(now);
    return std::nullopt;
}

void AfskReceiver::readInput(pc::Ticks now) {
    // The block is gathered from as many reads as the stream needs, the demodulator always
    // given whole blocks, so that what it finds does not depend on how the samples came.
    while (filled_ < block_.size()) {
        silence_ += source_->takeLost();
        if (silence_ > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
                silence_, static_cast<std::int64_t>(block_.size() - filled_)));
            std::fill_n(block_.begin() + static_cast<std::ptrdiff_t>(filled_), n, 0.0f);
            filled_ += n;
            silence_ -= static_cast<std::int64_t>(n);
            continue;
        }
        const std::size_t got = source_->read(std::span<float>(block_).subspan(filled_));
        if (got == 0) break;
        filled_ += got;
    }
    if (filled_ == block_.size()) {
        push(block_);
        return;
    }
    if (!source_->ended()) {
        retryAt_ = now + retryTicks;  // nothing more has come yet
        return;
    }
    push(std::span<const float>(block_.data(), filled_));
    inputEnded_ = true;
    if (demodulator_) {
        decoded_.clear();
        demodulator_->finish(decoded_);
        queue(decoded_);
    }
}

void AfskReceiver::push(std::span<const float> fresh) {
    filled_ = 0;
    if (fresh.empty()) return;
    read_ += static_cast<std::int64_t>(fresh.size());
    if (!demodulator_) {
        input_.push(fresh);
        return;
    }
    decoded_.clear();
    demodulator_->push(fresh, decoded_);
    queue(decoded_);
}

void AfskReceiver::queue(const std::vector<DecodedCharacter>& characters) {
    // (when the block just pushed was due at the latest: the same however the stream came)
    const pc::Ticks revealed = blockDue();
    for (const DecodedCharacter& c : characters) {
        const pc::Ticks time = std::max({ticksOfSample(demodulatorOrigin_ + c.sample, modemRate),
                                         revealed, lastQueued_ + deliveryGap_});
        deliveries_.push_back({time, c.byte, c.errors});
        lastQueued_ = time;
    }
}

}  // namespace tu
