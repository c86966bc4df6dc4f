#include "tu/live_input_lead.h"

#include "tu/afsk_receiver.h"
#include "tu/sample_clock.h"

namespace tu {

namespace {

constexpr std::int64_t inputBlock = modemRate / 50;     // the receiver's block, 20 ms
constexpr std::int64_t captureMargin = modemRate / 50;  // a period of 10 ms and 10 ms to spare

}  // namespace

std::int64_t liveInputLead(const Settings& settings) {
    AfskDemodulator demodulator(demodulatorSettingsFor(settings));
    Frame slowest;
    slowest.baud = 45.45;
    demodulator.setFrame(slowest);
    return demodulator.latency() + inputBlock + captureMargin;
}

}  // namespace tu
