// What --ptt and the audio options ask for, and what they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "app/ptt_options.h"
#include "app/tu_options.h"
#include "pc/user_error.h"

namespace {

using Kind = app::PttChoice::Kind;

TEST(PttOptions, EachWayToKeyTheTransmitter) {
    // The choice lists the kind, the device, the rig number and the baud rate. A rig number alone
    // is enough for cat, and the rate stays unset unless given.
    const struct {
        const char* text;
        app::PttChoice choice;
    } cases[] = {
        {"none", {Kind::none, "", 0, std::nullopt}},
        {"vox", {Kind::vox, "", 0, std::nullopt}},
        {"rts:/dev/ttyUSB0", {Kind::rts, "/dev/ttyUSB0", 0, std::nullopt}},
        {"dtr:/dev/ttyS1", {Kind::dtr, "/dev/ttyS1", 0, std::nullopt}},
        {"cat:1", {Kind::cat, "", 1, std::nullopt}},
        {"cat:3073:/dev/ttyUSB1", {Kind::cat, "/dev/ttyUSB1", 3073, std::nullopt}},
        {"cat:3073:/dev/ttyUSB1:19200", {Kind::cat, "/dev/ttyUSB1", 3073, 19200}},
        // A host:port is the network rig's device, not a device and a baud rate.
        {"cat:2:localhost:4532", {Kind::cat, "localhost:4532", 2, std::nullopt}},
        {"cat:2:[::1]:4532", {Kind::cat, "[::1]:4532", 2, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::parsePtt(c.text), c.choice) << c.text;
}

TEST(PttOptions, WhatIsNotAWayToKeyIsRefused) {
    // "cat:1" is accepted without a device, but "cat:2:" is refused because its colon announces
    // one that is empty. Names are matched in lower case only, hence "VOX".
    for (const char* text : {"", "rts", "rts:", "cat", "cat:x:/dev/ttyUSB0", "cat:2:",
                             "cat:1:/dev/ttyUSB0:fast", "cat:-3", "serial:/dev/ttyS0", "VOX"}) {
        EXPECT_THROW(app::parsePtt(text), pc::UserError) << text;
    }
}

// Puts a program name in front, since parsing expects argv[0]. The pointers lead into the strings
// of `words`, so the insertion has to come before they are collected.
std::optional<app::Options> parse(std::vector<std::string> words) {
    words.insert(words.begin(), "rtty");
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    return app::parseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(AudioOptions, AudioNamesBothWaysAndPttNeedsTheSoftwareTu) {
    const auto options = parse({"--audio", "plughw:1,0", "--ptt", "vox"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->audioIn, "plughw:1,0");
    EXPECT_EQ(options->audioOut, "plughw:1,0");
    EXPECT_TRUE(options->softwareTu);
    EXPECT_EQ(options->pttTimeoutSeconds, 600);
    // --audio already names both directions, so a separate input contradicts it. The next two fail
    // because --ptt comes without audio, and because a serial line and audio are asked for
    // together.
    EXPECT_THROW(parse({"--audio", "default", "--audio-in", "x.wav"}), pc::UserError);
    EXPECT_THROW(parse({"--ptt", "rts:/dev/ttyS0"}), pc::UserError);
    EXPECT_THROW(parse({"--line", "/dev/ttyS0", "--audio", "default"}), pc::UserError);
    // Zero is refused, so it cannot serve to switch the timeout off.
    EXPECT_THROW(parse({"--audio", "default", "--ptt-timeout", "0"}), pc::UserError);
}

// --mark auto finds the shift as well unless --shift gives it.
TEST(AudioOptions, MarkAutoFindsTheShiftUnlessItIsGiven) {
    const auto found = parse({"--audio-in", "x.wav", "--mark", "auto"});
    ASSERT_TRUE(found);
    EXPECT_TRUE(app::tuSettingsFor(*found).autoShift);
    // The given 170 equals the default shift, so the result must depend on the option being
    // present and not on its value.
    const auto given = parse({"--audio-in", "x.wav", "--mark", "auto", "--shift", "170"});
    ASSERT_TRUE(given);
    EXPECT_FALSE(app::tuSettingsFor(*given).autoShift);
    // With a fixed mark nothing is searched for, so the shift is not either, even though --shift
    // is absent.
    const auto set = parse({"--audio-in", "x.wav", "--mark", "2125"});
    ASSERT_TRUE(set);
    EXPECT_FALSE(app::tuSettingsFor(*set).autoShift);
}

}  // namespace
