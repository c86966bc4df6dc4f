/*
 * Puts sampled audio through a simulated radio path whose stages run in a fixed order: tone
 * filter, fading and frequency shift, level swing, carriers, noise, crashes, gain control.
 * Carriers, noise and crashes take their level from one reference power, settled before the first
 * stage, so a fade also lowers the signal against them. A single generator seeded from the
 * settings feeds the fading taps, then the noise, then the crashes; reordering these draws changes
 * the output for the same seed. The remaining functions measure, mix and scale audio or make plain
 * noise.
 */
#include "channel_model.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include <liquid/liquid.h>

namespace channel {

namespace {

using Complex = std::complex<double>;

// The analytic signal of a real one, through liquid-dsp's FIR Hilbert transform, aligned so
// that sample i of the result belongs to sample i of the input.
std::vector<Complex> analytic(const std::vector<float>& signal) {
    constexpr unsigned semiLength = 40;
    constexpr std::size_t delay = 2 * semiLength + 1;
    firhilbf hilbert = firhilbf_create(semiLength, 70);
    std::vector<Complex> out(signal.size());
    // The loop runs 81 samples past the input, feeding zeros, to push the tail out of the filter.
    // The first 81 results are dropped, so the one read at i = 81 lands in out[0].
    for (std::size_t i = 0; i < signal.size() + delay; ++i) {
        std::complex<float> y;
        firhilbf_r2c_execute(hilbert, i < signal.size() ? signal[i] : 0.0f, &y);
        if (i >= delay) out[i - delay] = Complex(y.real(), y.imag());
    }
    firhilbf_destroy(hilbert);
    return out;
}

// A complex Gaussian tap gain of unit mean power whose spectrum is a Gaussian with the given
// spread, made at 100 Hz and interpolated to each sample.
class FadingTap {
  public:
    FadingTap(double spreadHz, std::mt19937_64& random) : random_(random) {
        // The spread is twice the standard deviation of the power spectrum: a Gaussian kernel
        // of this width in time has a power spectrum of that deviation (its amplitude
        // response is the square root, √2 as wide).
        const double sigmaHz = spreadHz / 2;
        // For a spread of 1 Hz, sigmaHz is 0.5 and this gives about 0.225 s; half is then 68 and
        // the kernel has 137 taps. The spread must be above zero, since it divides here.
        const double sigmaSeconds = 1 / (2 * std::numbers::sqrt2 * std::numbers::pi * sigmaHz);
        const int half = static_cast<int>(std::ceil(3 * sigmaSeconds * tapRate));
        double power = 0;
        for (int k = -half; k <= half; ++k) {
            const double t = k / tapRate;
            kernel_.push_back(std::exp(-t * t / (2 * sigmaSeconds * sigmaSeconds)));
            power += kernel_.back() * kernel_.back();
        }
        // With its squares summing to 1, the kernel's weighted sum of independent values of unit
        // mean power has unit mean power too.
        for (double& k : kernel_)
            k /= std::sqrt(power);
        history_.assign(kernel_.size(), 0);
        // Fills the history with noise first, so that the gain has its full mean power from t = 0
        // instead of growing from zero.
        for (std::size_t i = 0; i < kernel_.size(); ++i)
            next();
        previous_ = next();
        current_ = next();
    }

    // previous_ belongs to the time step_ / 100 and current_ to the step after it. At t = 0.025
    // two steps have been taken and the fraction is 0.5, halfway between them. Past steps are not
    // kept, so an earlier t cannot be reached again.
    Complex at(double t) {  // t in seconds, called with t rising
        while (t >= (step_ + 1) / tapRate) {
            previous_ = current_;
            current_ = next();
            ++step_;
        }
        const double fraction = t * tapRate - static_cast<double>(step_);
        return previous_ + fraction * (current_ - previous_);
    }

  private:
    static constexpr double tapRate = 100;

    Complex next() {
        std::normal_distribution<double> gauss(0, std::sqrt(0.5));
        history_[head_] = Complex(gauss(random_), gauss(random_));
        head_ = (head_ + 1) % history_.size();
        Complex sum = 0;
        for (std::size_t k = 0; k < kernel_.size(); ++k)
            sum += kernel_[k] * history_[(head_ + k) % history_.size()];
        return sum;
    }

    // Shared with the caller, whose generator must outlive the tap.
    std::mt19937_64& random_;
    std::vector<double> kernel_;
    std::vector<Complex> history_;
    std::size_t head_ = 0;
    Complex previous_, current_;
    std::int64_t step_ = 0;
};

// The input with one band lowered: a linear-phase band-pass around the tone (a Blackman-
// windowed sinc, flat over the tone and its keying, down at the other tone) takes the part
// that is to go.
std::vector<float> holdToneDown(const std::vector<float>& x, int rate, const ToneFade& fade) {
    const double halfWidth = 0.45 * fade.shiftHz;
    // The window's transition, about 5.5 / taps of the rate, spans 0.7 of a shift.
    int taps = static_cast<int>(std::ceil(5.5 * rate / (0.7 * fade.shiftHz)));
    // At 8000 Hz and a shift of 170 Hz, 370 taps become 371. An odd count has a centre tap, so the
    // delay is a whole number of samples, here 185, and the band lines up with the input it is
    // subtracted from.
    taps |= 1;
    const int middle = taps / 2;
    std::vector<float> h(static_cast<std::size_t>(taps));
    for (int n = 0; n < taps; ++n) {
        const double k = n - middle;
        // At k = 0 the sinc takes its limit, as the formula would give 0 / 0.
        const double lowPass =
            k == 0 ? 2 * halfWidth / rate
                   : std::sin(2 * std::numbers::pi * halfWidth / rate * k) / (std::numbers::pi * k);
        const double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * n / (taps - 1)) +
                         0.08 * std::cos(4 * std::numbers::pi * n / (taps - 1));
        // The cosine moves the low-pass to the tone but splits its response between plus and minus
        // hz; the factor 2 brings the gain back to about 1.
        h[static_cast<std::size_t>(n)] = static_cast<float>(
            lowPass * w * 2 * std::cos(2 * std::numbers::pi * fade.hz / rate * k));
    }
    // The share of the band to add to the input: 20 dB gives -0.9, which leaves a tenth of the
    // band's amplitude, and 0 dB gives 0, which changes nothing.
    const double keep = std::pow(10.0, -fade.db / 20) - 1;
    firfilt_rrrf filter = firfilt_rrrf_create(h.data(), static_cast<unsigned>(h.size()));
    std::vector<float> out(x.size());
    for (std::size_t i = 0; i < x.size() + static_cast<std::size_t>(middle); ++i) {
        firfilt_rrrf_push(filter, i < x.size() ? x[i] : 0.0f);
        if (i < static_cast<std::size_t>(middle)) continue;
        float band = 0;
        firfilt_rrrf_execute(filter, &band);
        const std::size_t at = i - static_cast<std::size_t>(middle);
        out[at] = static_cast<float>(x[at] + keep * band);
    }
    firfilt_rrrf_destroy(filter);
    return out;
}

// The signal's level over time, in decibels below its peak.
void applyQsb(std::vector<float>& audio, int rate, const Qsb& qsb) {
    const double step = 2 * std::numbers::pi * qsb.hz / rate;
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const double db = qsb.depthDb * 0.5 * (1 - std::cos(step * static_cast<double>(i)));
        audio[i] = static_cast<float>(audio[i] * std::pow(10.0, -db / 20));
    }
}

// Each crash a burst of white noise, its edges raised cosines a tenth of its length.
void addCrashes(std::vector<float>& audio, int rate, const Crashes& crashes, double power,
                std::mt19937_64& random) {
    std::vector<double> starts = crashes.at;
    // The exponential distribution needs a rate above zero; without one only the listed times are
    // used.
    if (crashes.perSecond > 0) {
        std::exponential_distribution<double> interval(crashes.perSecond);
        const double seconds = static_cast<double>(audio.size()) / rate;
        for (double t = interval(random); t < seconds; t += interval(random))
            starts.push_back(t);
    }
    const double crashPower = power * std::pow(10.0, crashes.levelDb / 10) * rate / 6000.0;
    std::normal_distribution<double> gauss(0, std::sqrt(crashPower));
    // 5 ms at 8000 Hz is 40 samples, with edges of 4. The minimum of one sample keeps a very short
    // crash from vanishing.
    const auto length =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(crashes.seconds * rate)));
    const std::size_t edge = std::max<std::size_t>(1, length / 10);
    for (const double t : starts) {
        // A time before the start is moved to sample 0, and one past the end adds nothing. Crashes
        // that overlap add up.
        const auto first = static_cast<std::size_t>(std::max(0.0, std::round(t * rate)));
        for (std::size_t k = 0; k < length && first + k < audio.size(); ++k) {
            const std::size_t fromEdge = std::min(k, length - 1 - k);
            const double shape =
                fromEdge >= edge
                    ? 1
                    : 0.5 * (1 - std::cos(std::numbers::pi * static_cast<double>(fromEdge + 1) /
                                          static_cast<double>(edge + 1)));
            audio[first + k] += static_cast<float>(shape * gauss(random));
        }
    }
}

// The AGC follows the power of each millisecond, and its gain moves smoothly between them.
void applyAgc(std::vector<float>& audio, int rate, const Agc& agc) {
    const auto block = std::max<std::size_t>(1, static_cast<std::size_t>(rate / 1000));
    const double blockSeconds = static_cast<double>(block) / rate;
    // The share of the gap to the new power that one block closes. With blocks of 1 ms, 2 ms of
    // attack gives about 0.39 and 200 ms of release about 0.005.
    const double attack = 1 - std::exp(-blockSeconds / agc.attackSeconds);
    const double release = 1 - std::exp(-blockSeconds / agc.releaseSeconds);
    constexpr double heldPower = 0.01;  // an RMS of a tenth of full scale
    double level = -1, gain = 1;
    for (std::size_t at = 0; at < audio.size(); at += block) {
        const std::size_t n = std::min(block, audio.size() - at);
        double power = 0;
        for (std::size_t k = 0; k < n; ++k)
            power += double{audio[at + k]} * audio[at + k];
        // The floor keeps the level above zero, so that silence gives a large but finite gain, at
        // most 100000.
        power = std::max(power / static_cast<double>(n), 1e-12);
        if (level < 0) level = power;
        level += (power > level ? attack : release) * (power - level);
        const double target = std::sqrt(heldPower / level);
        // The gain reaches the target on the block's last sample, so the next block carries on
        // from there without a jump.
        for (std::size_t k = 0; k < n; ++k) {
            const double g =
                gain + (target - gain) * static_cast<double>(k + 1) / static_cast<double>(n);
            audio[at + k] = static_cast<float>(audio[at + k] * g);
        }
        gain = target;
    }
}

}  // namespace

std::optional<FadingProfile> fadingProfile(std::string_view name) {
    for (const FadingProfile& p : fadingProfiles) {
        if (name == p.name) return p;
    }
    return std::nullopt;
}

// Silent means exactly zero. The samples 0, 0, 0.5, -0.5 give 0.25, not 0.125, and audio that is
// empty or wholly silent gives 0.
double keyedPower(const std::vector<float>& audio) {
    double power = 0;
    std::size_t keyed = 0;
    for (const float s : audio) {
        power += double{s} * s;
        keyed += s != 0;
    }
    return power / static_cast<double>(std::max<std::size_t>(1, keyed));
}

std::vector<float> passThroughChannel(const std::vector<float>& input, int rate,
                                      const ChannelSettings& settings) {
    std::mt19937_64 random(settings.seed);
    const double power = settings.referencePower.value_or(keyedPower(input));
    const std::vector<float> faded =
        settings.toneFade ? holdToneDown(input, rate, *settings.toneFade) : std::vector<float>{};
    const std::vector<float>& signal = settings.toneFade ? faded : input;

    std::vector<float> out(signal.size());
    if (settings.offsetHz != 0 || settings.driftHzPerSecond != 0 || settings.fading) {
        const std::vector<Complex> x = analytic(signal);
        const auto delay = static_cast<std::size_t>(std::lround(settings.delaySeconds * rate));
        // Both taps draw from the generator even when fading is off, so an offset or drift alone
        // also changes the noise that follows for the same seed.
        FadingTap first(settings.dopplerHz, random), second(settings.dopplerHz, random);
        const Complex turn = std::polar(1.0, 2 * std::numbers::pi * settings.offsetHz / rate);
        Complex rotor = 1;
        for (std::size_t i = 0; i < x.size(); ++i) {
            Complex y = x[i];
            if (settings.fading) {
                const double t = static_cast<double>(i) / rate;
                const Complex late = i >= delay ? x[i - delay] : Complex(0);
                // The root of a half gives each path half the power, which keeps the mean total at
                // that of the input. The late path is silent until its delay has passed.
                y = std::sqrt(0.5) * (first.at(t) * x[i] + second.at(t) * late);
            }
            if (settings.driftHzPerSecond != 0) {
                // (the phase of a frequency that grows linearly: pi times the rate times t²)
                const double t = static_cast<double>(i) / rate;
                y *= std::polar(1.0, std::numbers::pi * settings.driftHzPerSecond * t * t);
            }
            // Turning the analytic signal and taking its real part moves each frequency one way
            // only; turning the real signal would leave a mirror image on the other side.
            out[i] = static_cast<float>((y * rotor).real());
            rotor *= turn;
            // Repeated multiplication lets rounding errors build up in the rotor's length, which
            // would slowly change the signal's level.
            if (i % 1024 == 0) rotor /= std::abs(rotor);
        }
    } else {
        out = signal;
    }
    if (settings.qsb) applyQsb(out, rate, *settings.qsb);
    for (const Carrier& c : settings.carriers) {
        // A sine of amplitude A has the power A² / 2, hence the 2: at 0 dB the carrier is as
        // strong as the reference.
        const double amplitude = std::sqrt(2 * power * std::pow(10.0, c.levelDb / 10));
        const double step = 2 * std::numbers::pi * c.hz / rate;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] += static_cast<float>(amplitude * std::sin(step * static_cast<double>(i)));
    }
    if (settings.snrDb) {
        // Noise of this power in 3 kHz has rate / 6000 times as much over the whole band.
        const double noisePower = power / std::pow(10.0, *settings.snrDb / 10) * rate / 6000.0;
        std::normal_distribution<double> gauss(0, std::sqrt(noisePower));
        for (float& s : out)
            s = static_cast<float>(s + gauss(random));
    }
    // Coming after the noise, the crashes leave its random values as they were, so runs with and
    // without them can be compared at one seed.
    if (settings.crashes) addCrashes(out, rate, *settings.crashes, power, random);
    if (settings.agc) applyAgc(out, rate, *settings.agc);
    return out;
}

void mixIn(std::vector<float>& audio, const std::vector<float>& other, double levelDb,
           double referencePower) {
    // The other signal's pauses do not count in its power, so they do not raise its gain. The
    // floor avoids dividing by zero when it is silent, and then nothing is added.
    const double gain = std::sqrt(referencePower * std::pow(10.0, levelDb / 10) /
                                  std::max(keyedPower(other), 1e-30));
    for (std::size_t i = 0; i < std::min(audio.size(), other.size()); ++i)
        audio[i] += static_cast<float>(gain * other[i]);
}

void fitToFullScale(std::vector<float>& audio) {
    double power = 0;
    float peak = 0;
    for (const float s : audio) {
        power += double{s} * s;
        peak = std::max(peak, std::abs(s));
    }
    if (peak < 0.99f || audio.empty()) return;
    const double rms = std::sqrt(power / static_cast<double>(audio.size()));
    // The level is set by the RMS, so the clamp below cuts peaks of more than five times the RMS.
    const auto gain = static_cast<float>(0.2 / rms);
    for (float& s : audio)
        s = std::clamp(s * gain, -1.0f, 1.0f);
}

void fitPeaksToFullScale(std::vector<float>& audio) {
    float peak = 0;
    for (const float s : audio)
        peak = std::max(peak, std::abs(s));
    if (peak < 0.99f) return;
    // A peak of 3 gives a gain of 0.3 and ends at 0.9; the ratios between samples are kept.
    const float gain = 0.9f / peak;
    for (float& s : audio)
        s *= gain;
}

std::vector<float> whiteNoise(std::size_t samples, double power, std::uint32_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0, std::sqrt(power));
    std::vector<float> out(samples);
    for (float& s : out)
        s = static_cast<float>(gauss(random));
    return out;
}

}  // namespace channel
