// The session's station on a sound card: the PTT follows RTS and is released at once when the
// audio output goes away (a USB codec unplugged), before the program lets RTS go.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "tu/alsa_playback.h"

namespace {

// The times the session keyed and released the transmitter.
struct Keyings {
    const pc::Machine* machine = nullptr;
    std::vector<std::pair<bool, double>> calls;
};

class WatchedKey : public line::PttKey {
  public:
    explicit WatchedKey(Keyings& keyings) : keyings_(keyings) {}
    std::string name() const override { return "watched"; }
    bool set(bool keyed) override {
        keyings_.calls.emplace_back(
            keyed, static_cast<double>(keyings_.machine->now()) / pc::ticksPerSecond);
        return true;
    }
    const std::string& failure() const override { return failure_; }
    bool reopen() override { return true; }

  private:
    Keyings& keyings_;
    std::string failure_;
};

// A playback device that takes `blocks` writes, then is unplugged for good.
class UnpluggedStream : public tu::PcmStream {
  public:
    explicit UnpluggedStream(int& blocks) : blocks_(blocks) {}
    int rate() const override { return 8000; }
    long read(std::span<float>) override { return -ENODEV; }
    long write(std::span<const float> in) override {
        return blocks_-- > 0 ? static_cast<long>(in.size()) : -ENODEV;
    }
    long queued() override { return 0; }
    int recover(int error) override { return error; }
    void drain() override {}

  private:
    int& blocks_;
};

TEST(Station, TheAudioOutputGoingAwayReleasesThePttAtOnce) {
    int blocks = 60;  // 1.2 s of 20 ms blocks
    bool opened = false;
    auto report = std::make_shared<tu::LiveAudioReport>();
    auto playback = std::make_unique<tu::AlsaPlayback>(
        "codec", 8000, report, [] { return std::int64_t{0}; },
        [&](const std::string&, tu::PcmStream::Direction, const tu::PcmStream::Request&,
            std::string& error) -> std::unique_ptr<tu::PcmStream> {
            if (opened) {
                error = "no such device";
                return nullptr;
            }
            opened = true;
            return std::make_unique<UnpluggedStream>(blocks);
        });
    Keyings keyings;
    app::SessionConfig config;
    config.scenario = line::parseScenario(
        "0.1 key F1\n0.3 key F5\n0.5 type RYRYRYRYRYRYRY\n2.5 key F10\n3 end\n", "station");
    config.line = app::SoftwareTuLine{tu::Settings{}, nullptr, std::move(playback), false};
    config.station.ptt = std::make_unique<WatchedKey>(keyings);
    config.station.liveAudio = report;
    app::Session session(std::move(config));
    keyings.machine = &session.machine();
    session.run();
    ASSERT_EQ(keyings.calls.size(), 2u);
    EXPECT_TRUE(keyings.calls[0].first);
    EXPECT_NEAR(keyings.calls[0].second, 0.3, 0.01);
    EXPECT_FALSE(keyings.calls[1].first);
    EXPECT_NEAR(keyings.calls[1].second, 1.22, 0.03);  // the first block the device refused
    EXPECT_EQ(report->status().summary(), "AUDIO OUT LOST");
}

}  // namespace
