#include "tu/afsk_terminal_unit.h"

#include <algorithm>
#include <utility>

#include "tu/sample_clock.h"

namespace tu {

namespace {

constexpr std::int64_t inputBlock = modemRate / 50;  // 20 ms
constexpr std::int64_t outputBlockSeconds = 50;      // blocks of 1/50 s
constexpr double transitionBits = 0.18;  // each tone change glides over this much of a bit
// Enough of the recording to restart the demodulator at a new frame from the moment it came.
constexpr std::size_t keptSeconds = 4;

}  // namespace

AfskTerminalUnit::AfskTerminalUnit(const Settings& settings, std::unique_ptr<SampleSource> input,
                                   std::unique_ptr<SampleSink> output)
    : settings_(settings), input_(std::move(input)), output_(std::move(output)) {
    validateSettings(settings_);
    block_.resize(inputBlock);
    if (output_) {
        SynthesizerSettings synth;
        synth.markHz = settings_.reverse ? settings_.markHz + settings_.shiftHz : settings_.markHz;
        synth.spaceHz = settings_.reverse ? settings_.markHz : settings_.markHz + settings_.shiftHz;
        if (settings_.autoMark) {  // nothing to follow when sending: the set tones
            synth.markHz = settings_.markHz;
            synth.spaceHz = settings_.markHz + settings_.shiftHz;
        }
        synth.rate = output_->rate();
        synth.transitionSeconds = transitionBits / 45.45;
        synthesizer_ = std::make_unique<FskSynthesizer>(synth);
    }
}

void AfskTerminalUnit::attach(pc::Machine& machine) {
    machine_ = &machine;
    machine.attachLine(this);
    machine.addEventSource(this);
}

DemodulatorSettings AfskTerminalUnit::demodulatorSettings() const {
    DemodulatorSettings d;
    d.tones.markHz = settings_.markHz;
    d.tones.shiftHz = settings_.shiftHz;
    d.tones.reverse = settings_.reverse;
    d.tones.autoMark = settings_.autoMark;
    d.tones.afc = settings_.afc;
    d.tones.rate = modemRate;
    d.decisions.timing = settings_.timing;
    d.decisions.atc = settings_.atc;
    d.decisions.squelch = settings_.squelch;
    return d;
}

pc::Ticks AfskTerminalUnit::recordingEnd() const {
    return input_ ? ticksOfSample(input_->length(), modemRate) : pc::never;
}

double AfskTerminalUnit::markHz() const {
    return demodulator_ ? demodulator_->markHz() : settings_.markHz;
}

double AfskTerminalUnit::spaceHz() const {
    return demodulator_ ? demodulator_->spaceHz() : settings_.markHz + settings_.shiftHz;
}

// ---------------------------------------------------------------- receiving

void AfskTerminalUnit::settingsChanged(pc::Ticks now, const pc::LineSettings& settings) {
    const Frame frame = Frame::from(settings);
    if (synthesizer_ && frame.decodable())
        synthesizer_->setTransitionSeconds(transitionBits / frame.baud);
    if (!input_ || (frame_ && *frame_ == frame)) return;
    frame_ = frame;
    // The demodulator runs ahead: start a new one at the moment the frame changed, on the
    // samples it has already been given since then.
    std::erase_if(deliveries_, [now](const Delivery& d) { return d.time >= now; });
    demodulator_ = std::make_unique<AfskDemodulator>(demodulatorSettings());
    demodulator_->setFrame(frame);
    // Each block goes in early enough that what it reveals is due no sooner than now.
    latency_ = demodulator_->latency() + inputBlock;
    const std::int64_t from = std::clamp<std::int64_t>(
        sampleAtOrAfter(now, modemRate), read_ - static_cast<std::int64_t>(recent_.size()), read_);
    demodulatorOrigin_ = from;
    decoded_.clear();
    const auto offset = static_cast<std::ptrdiff_t>(recent_.size()) - (read_ - from);
    demodulator_->push(std::span<const float>(recent_).subspan(static_cast<std::size_t>(offset)),
                       decoded_);
    queue(decoded_);
}

pc::Ticks AfskTerminalUnit::nextInputTime() const {
    if (!input_ || inputEnded_) return pc::never;
    // Each block goes in early enough that what it reveals is due no sooner than now.
    return ticksOfSample(std::max<std::int64_t>(0, read_ - latency_), modemRate);
}

void AfskTerminalUnit::decodeNextBlock() {
    const std::size_t got = input_->read(block_);
    if (got == 0) {
        inputEnded_ = true;
        if (demodulator_) {
            decoded_.clear();
            demodulator_->finish(decoded_);
            queue(decoded_);
        }
        return;
    }
    const std::span<const float> fresh(block_.data(), got);
    read_ += static_cast<std::int64_t>(got);
    recent_.insert(recent_.end(), fresh.begin(), fresh.end());
    if (recent_.size() > 2 * keptSeconds * modemRate)
        recent_.erase(recent_.begin(), recent_.end() - keptSeconds * modemRate);
    if (!demodulator_) return;
    decoded_.clear();
    demodulator_->push(fresh, decoded_);
    queue(decoded_);
}

void AfskTerminalUnit::queue(const std::vector<DecodedCharacter>& characters) {
    for (const DecodedCharacter& c : characters)
        deliveries_.push_back(
            {ticksOfSample(demodulatorOrigin_ + c.sample, modemRate), c.byte, c.errors});
}

// ---------------------------------------------------------------- sending

void AfskTerminalUnit::transmitStarted(pc::Ticks now, std::uint8_t character,
                                       const pc::LineSettings& settings) {
    if (synthesizer_) keying_.addCharacter(now, character, settings);
}

void AfskTerminalUnit::breakChanged(pc::Ticks now, bool on) {
    if (synthesizer_) keying_.setBreak(now, on);
}

void AfskTerminalUnit::rtsChanged(pc::Ticks now, bool on) {
    if (synthesizer_) keying_.setKeyed(now, on);
}

pc::Ticks AfskTerminalUnit::nextOutputTime() const {
    if (!synthesizer_) return pc::never;
    const int rate = output_->rate();
    return ticksOfSample(rendered_ + rate / outputBlockSeconds, rate);
}

void AfskTerminalUnit::renderUntil(pc::Ticks time) {
    if (!synthesizer_) return;
    const int rate = output_->rate();
    const std::int64_t end = sampleAtOrAfter(time, rate);
    if (end <= rendered_) return;
    changes_.clear();
    keying_.takeChangesBefore(ticksOfSample(end, rate), changes_);
    audio_.resize(static_cast<std::size_t>(end - rendered_));
    synthesizer_->render(rendered_, changes_, audio_);
    output_->write(audio_);
    rendered_ = end;
}

void AfskTerminalUnit::finish(pc::Ticks now) {
    if (!synthesizer_) return;
    // Whatever the program left, the transmitter is released; its ramp down is written too.
    keying_.setKeyed(now, false);
    keying_.setBreak(now, false);
    renderUntil(now + pc::ticksPerSecond / 50);
    output_->close();
    synthesizer_.reset();
}

// ---------------------------------------------------------------- the machine's clock

pc::Ticks AfskTerminalUnit::nextEventTime() const {
    pc::Ticks next = std::min(nextInputTime(), nextOutputTime());
    if (!deliveries_.empty()) next = std::min(next, deliveries_.front().time);
    if (stopAfter_ && !stopped_ && input_) next = std::min(next, recordingEnd() + *stopAfter_);
    return next;
}

void AfskTerminalUnit::runEvent(pc::Machine& machine) {
    const pc::Ticks now = machine.now();
    if (!deliveries_.empty() && deliveries_.front().time <= now) {
        const Delivery d = deliveries_.front();
        deliveries_.pop_front();
        if (pc::Uart* uart = machine.uart()) uart->receive(now, d.byte, d.errors);
        ++delivered_;
        return;
    }
    if (nextInputTime() <= now) {
        decodeNextBlock();
        return;
    }
    if (nextOutputTime() <= now) {
        renderUntil(now);
        return;
    }
    if (stopAfter_ && !stopped_ && input_ && now >= recordingEnd() + *stopAfter_) {
        stopped_ = true;
        machine.stop();
    }
}

}  // namespace tu
