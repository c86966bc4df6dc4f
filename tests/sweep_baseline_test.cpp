// The sweep's baseline: its file read and written, and the band that holds each condition's
// errors on both sides.
#include <gtest/gtest.h>

#include <sstream>

#include "pc/user_error.h"
#include "sweep_baseline.h"

namespace {

using channel::SweepVerdict;

// Round trip through one stream. A key is two parts joined by a tab, while a line in the file has
// the two counts between those parts, so writing has to split the key and reading has to join it
// again.
TEST(SweepBaseline, ReadsWhatItWritesAndSkipsComments) {
    // The last entry has 4 errors and 0 characters. The reader refuses more errors than
    // characters, as in 101 of 100, but has to accept this one, since with nothing sent each
    // character received is an error.
    const channel::SweepBaseline baseline{{"reduced\tawgn: -8 dB", {236, 10013}},
                                          {"whole\tfiles: 96 kHz file, +10 dB", {0, 2500}},
                                          {"reduced\tbesides: noise alone", {4, 0}}};
    std::stringstream file;
    file << "# a comment\n\n";
    channel::writeSweepBaseline(file, baseline);
    const auto read = channel::readSweepBaseline(file, "baseline");
    // Equal sizes, with each key found below, also show that the comment and the blank line added
    // no entry.
    ASSERT_EQ(read.size(), baseline.size());
    for (const auto& [key, count] : baseline) {
        ASSERT_TRUE(read.contains(key)) << key;
        EXPECT_EQ(read.at(key).errors, count.errors) << key;
        EXPECT_EQ(read.at(key).characters, count.characters) << key;
    }
}

TEST(SweepBaseline, RefusesALineItCannotReadAndSaysWhere) {
    // The last text is two lines that are each well formed; only the repeated key makes the second
    // one unacceptable.
    const char* lines[] = {
        "reduced\t12\tawgn: -8 dB\n",                      // a field missing
        "reduced\ttwelve\t100\tawgn: -8 dB\n",             // not a count
        "reduced\t-1\t100\tawgn: -8 dB\n",                 // nor is this
        "reduced\t101\t100\tawgn: -8 dB\n",                // more errors than characters
        "reduced\t1\t100\tawgn\nreduced\t1\t100\tawgn\n",  // twice
    };
    for (const char* text : lines) {
        std::stringstream file(std::string("# header\n") + text);
        try {
            channel::readSweepBaseline(file, "base.txt");
            ADD_FAILURE() << "read: " << text;
        } catch (const pc::UserError& e) {
            // Only the file name at the start of the message is checked, not the line number.
            EXPECT_TRUE(std::string(e.what()).starts_with("base.txt:")) << e.what();
        }
    }
}

TEST(SweepBaseline, HoldsEachCountOnBothSides) {
    struct Case {
        channel::SweepCount base, measured;
        SweepVerdict verdict;
    };
    // The spread is that of a binomial count: for 100 of 2000, sigma is sqrt(2000 * 0.05 * 0.95) =
    // 9.75, so the band is 100 +/- 32.2 and takes in 68 but not 67. With no characters sigma is
    // sqrt(16) = 4, giving 3 * 4 + 3 = 15.
    const Case cases[] = {
        {{0, 2000}, {0, 2000}, SweepVerdict::within},
        {{0, 2000}, {3, 2000}, SweepVerdict::within},  // the floor of three characters
        {{0, 2000}, {4, 2000}, SweepVerdict::worse},
        {{100, 2000}, {128, 2000}, SweepVerdict::within},  // 3 sigma (29.2) + 3 = 32
        {{100, 2000}, {133, 2000}, SweepVerdict::worse},
        {{100, 2000}, {68, 2000}, SweepVerdict::within},
        {{100, 2000}, {67, 2000}, SweepVerdict::better},     // impossibly better: rewrite
        {{2000, 2000}, {1997, 2000}, SweepVerdict::within},  // all lost: no spread but the floor
        {{2000, 2000}, {1996, 2000}, SweepVerdict::better},
        {{100, 2000}, {100, 2010}, SweepVerdict::otherText},
        {{16, 0}, {31, 0}, SweepVerdict::within},  // nothing sent: a Poisson count, 16 +/- 15
        {{16, 0}, {32, 0}, SweepVerdict::worse},
    };
    for (const Case& c : cases) {
        const channel::SweepBaseline baseline{{"reduced\tx", c.base}};
        EXPECT_EQ(channel::judged(baseline, "reduced\tx", c.measured), c.verdict)
            << c.base.errors << " of " << c.base.characters << " -> " << c.measured.errors;
    }
    // A condition without an entry gets its own verdict, even when it was measured without errors.
    EXPECT_EQ(channel::judged({}, "reduced\tx", {0, 10}), SweepVerdict::missing);
}

}  // namespace
