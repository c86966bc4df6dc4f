#include "tu/input_monitor.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "tu/sample_clock.h"

namespace tu {

InputMonitor::InputMonitor(std::unique_ptr<SampleSource> input)
    : input_(std::move(input)), latest_(window, 0.0f), taper_(window) {
    for (std::size_t i = 0; i < window; ++i)  // Hann: a strong signal does not hide its neighbours
        taper_[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / window));
}

void InputMonitor::keep(std::span<const float> samples) {
    for (const float s : samples.last(std::min(samples.size(), window))) {
        latest_[next_] = s;
        next_ = (next_ + 1) % window;
    }
}

std::size_t InputMonitor::read(std::span<float> out) {
    const std::size_t got = input_->read(out);
    keep(out.first(got));
    return got;
}

std::int64_t InputMonitor::takeLost() {
    const std::int64_t lost = input_->takeLost();
    const std::vector<float> silence(
        static_cast<std::size_t>(std::min<std::int64_t>(lost, window)));
    keep(silence);
    return lost;
}

double InputMonitor::levelDb(double hz) const {
    // Goertzel's recurrence on the tapered window, oldest sample first: one bin of its
    // transform for a multiply and two adds a sample.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / modemRate);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < window; ++i) {
        const double s0 = latest_[(next_ + i) % window] * taper_[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2);
    // A sine of amplitude A gives A * window / 4 through the Hann taper.
    const double amplitude = 4 * std::sqrt(power) / window;
    return 20 * std::log10(std::max(amplitude, 1e-6));
}

void InputMonitor::spectrum(double lowHz, double highHz, std::span<float> out) const {
    const double width = (highHz - lowHz) / static_cast<double>(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(levelDb(lowHz + (static_cast<double>(i) + 0.5) * width));
}

}  // namespace tu
