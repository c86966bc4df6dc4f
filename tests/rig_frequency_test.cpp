// The log's frequency read from a rig through Hamlib, against rigctld's dummy rig, and what
// the messages say when the rig cannot be reached or has no PTT.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/rigctld.h"
#include "support/test_directory.h"

namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test body itself.
#define REQUIRE_RIGCTLD()                     \
    if (!testing_support::rigctldInstalled()) \
    GTEST_SKIP() << "rigctld is not installed (Debian package libhamlib-utils)"

struct Outcome {
    // Stays -1 when no exit code could be had, so it matches neither the 0 nor the 2 the tests
    // expect.
    int status = -1;
    std::string err;
};

class RigFrequency : public testing::Test {
  protected:
    // The doubled backslashes leave \x1D and \r as text in log.scn; the scenario reader turns them
    // into bytes.
    RigFrequency() {
        // A call entered, the contact logged, the terminal left.
        directory_.write(
            "log.scn",
            "0.5 key F1\n1 type \\x1Dcg4xyz\\r\n2 type \\x1Dl\n3 key F10\n3.5 key F10\n");
    }
    // The cd makes log.scn, log.adi, out.wav and err.txt land in this test's own directory. The
    // arguments reach the shell unquoted, so spaces separate them.
    Outcome run(const std::string& arguments) const {
        const int raw =
            std::system(("cd '" + directory_.path().string() +
                         "' && '" RTTY_BINARY "' --headless --script log.scn --log /dev/null " +
                         arguments + " 2>err.txt")
                            .c_str());
        // std::system gives a wait status, whose exit code means something only if WIFEXITED
        // holds.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, directory_.contents("err.txt")};
    }
    std::string adif() const { return directory_.contents("log.adi"); }

  private:
    testing_support::TestDirectory directory_;
};

TEST_F(RigFrequency, TheLogHasTheBandAndFrequencyTheRigIsOnOverridingFreq) {
    REQUIRE_RIGCTLD();
    testing_support::Rigctld rig;
    ASSERT_TRUE(rig.running());
    ASSERT_EQ(rig.ask("F 7040250\n"), "RPRT 0");
    const Outcome outcome = run("--rig 2:" + rig.address() + " --freq 14.085 --adif log.adi");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // 7040250 Hz is 7.04025 MHz, seven characters, hence FREQ:7. Had --freq won, the band would be
    // 20m. The closing space rules out further digits.
    EXPECT_NE(adif().find("<BAND:3>40m <FREQ:7>7.04025 "), std::string::npos) << adif();

    // A rigctld that keys the PTT is read for the frequency without --rig.
    ASSERT_EQ(rig.ask("F 14085000\n"), "RPRT 0");
    const Outcome keyed =
        run("--tu afsk --audio-out out.wav --ptt cat:2:" + rig.address() + " --adif log.adi");
    ASSERT_EQ(keyed.status, 0) << keyed.err;
    // Band and frequency both differ from the first run's, so a record left from that run cannot
    // satisfy this.
    EXPECT_NE(adif().find("<BAND:3>20m <FREQ:6>14.085 "), std::string::npos) << adif();
}

TEST_F(RigFrequency, MessagesSayWhatToDoWhenRigctldIsNotThereOrHasNoPtt) {
    REQUIRE_RIGCTLD();
    // Needs no rigctld of its own: the test counts on nothing listening on port 1.
    const Outcome absent = run("--rig 2:127.0.0.1:1");
    EXPECT_EQ(absent.status, 2);
    EXPECT_EQ(absent.err,
              "rtty: --rig 2:127.0.0.1:1: IO error; no rigctld answers at 127.0.0.1:1; is it "
              "running, on that port? Start it for the rig with rigctld -m MODEL -r DEVICE -t 1 "
              "-P RIG (rigctl -l lists the models)\n");

    // The second false gives a rigctld without PTT, so the run must fail at start-up with status
    // 2.
    testing_support::Rigctld rig(false, false);
    ASSERT_TRUE(rig.running());
    const Outcome noPtt = run("--tu afsk --audio-out out.wav --ptt cat:2:" + rig.address());
    EXPECT_EQ(noPtt.status, 2);
    EXPECT_NE(noPtt.err.find(": PTT cannot be released: Invalid parameter; rigctld was started "
                             "without a PTT: give it -P RIG (PTT by CAT)"),
              std::string::npos)
        << noPtt.err;
    EXPECT_EQ(noPtt.err.find("\n\n"), std::string::npos) << "no blank line";
}

}  // namespace
