// UUCP lock files: names, the lock taken and given back, refused while another process holds
// it (naming that process), taken over from a process that has gone.
#include "line/uucp_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "support/test_directory.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Checks the lock's file name, its whole life against real files in a scratch directory, and the
// search for processes that have a file open. The fixture gives each test an empty directory and
// writes lock files as another program would leave them. A forked child stands in for the other
// program, so its process id is truly alive until the test ends it. Most lock tests plant a file,
// call acquire, then compare the outcome and the file's bytes.
TEST(LockFileName, IsTheDevicesNameBelowDev) {
    // Below /dev the rest of the path is kept with its slash turned into an underscore, so pts/3
    // gives pts_3. A path elsewhere keeps only its last component.
    const struct {
        const char* device;
        const char* lockFile;
    } cases[] = {
        {"/dev/ttyS0", "LCK..ttyS0"},
        {"/dev/ttyUSB1", "LCK..ttyUSB1"},
        {"/dev/pts/3", "LCK..pts_3"},
        {"/tmp/elsewhere/ttyX", "LCK..ttyX"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line::lockFileName(c.device), c.lockFile) << c.device;
}

using testing_support::readFile;

// The number is right-aligned in ten columns: 1234 becomes six spaces, the digits and a newline.
// Eleven characters and the terminator fit the buffer, even for the largest 32-bit id.
std::string pidText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// The integer's bytes in the machine's own order. The length is passed because small ids contain
// zero bytes, which would cut a C string short.
std::string binaryPid(pid_t pid) {
    const int value = pid;
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A child process that lives until the test lets it go.
class OtherProcess {
  public:
    OtherProcess() {
        // Without a pipe pid_ stays -1, and end() then has nothing to close or wait for.
        if (pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            char byte;
            // The child must drop its copy of the write end. Otherwise its read would never see
            // end of file, and end() would wait for ever.
            close(release_[1]);
            [[maybe_unused]] const auto n = read(release_[0], &byte, 1);
            // Leaves without running the exit handlers or flushing the buffers copied from the
            // test process.
            _exit(0);
        }
        close(release_[0]);
    }
    ~OtherProcess() { end(); }
    // Closing the last write end wakes the child's read. Waiting then reaps it, as a zombie would
    // still count as an existing process id. Clearing pid_ makes the destructor's later call do
    // nothing.
    void end() {
        if (pid_ <= 0) return;
        close(release_[1]);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    pid_t pid() const { return pid_; }

  private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
};

class UucpLockTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        directory_ = fs::path(testing::TempDir()) / ("rtty_lock_" + std::to_string(getpid()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    std::string directory() const { return directory_.string(); }
    fs::path lockFile() const { return directory_ / "LCK..ttyS9"; }
    void writeLock(const std::string& content) const {
        // The temporary stream truncates the file and closes at the end of the statement, so the
        // content is complete before acquire reads it.
        std::ofstream(lockFile(), std::ios::binary) << content;
    }
    // Also the child's name, since it is forked without running another program. The kernel ends
    // the name with a newline, which is cut off.
    std::string ownName() const {
        std::string name = readFile("/proc/self/comm");
        return name.substr(0, name.find('\n'));
    }

  private:
    fs::path directory_;
};

TEST_F(UucpLockTest, TakenWithThisProcessAndGivenBack) {
    {
        line::UucpLock lock;
        const auto attempt = lock.acquire(directory(), "/dev/ttyS9");
        EXPECT_EQ(attempt.outcome, line::UucpLock::Outcome::taken) << attempt.message;
        EXPECT_EQ(lock.path(), lockFile().string());
        EXPECT_EQ(readFile(lockFile()), pidText(getpid()));
        EXPECT_EQ(std::distance(fs::directory_iterator(directory()), fs::directory_iterator{}), 1)
            << "nothing left beside the lock";
    }
    EXPECT_FALSE(fs::exists(lockFile())) << "released when the lock goes";
}

TEST_F(UucpLockTest, HeldByALiveProcessIsRefusedNamingIt) {
    OtherProcess other;
    // The usual ten digits, the same followed by the program and user (as some write it), and
    // the old binary form.
    char named[64];
    std::snprintf(named, sizeof named, "%10d minicom root\n", static_cast<int>(other.pid()));
    for (const auto& content : {pidText(other.pid()), std::string(named), binaryPid(other.pid())}) {
        writeLock(content);
        line::UucpLock lock;
        const auto attempt = lock.acquire(directory(), "/dev/ttyS9");
        EXPECT_EQ(attempt.outcome, line::UucpLock::Outcome::busy);
        EXPECT_EQ(attempt.message, "/dev/ttyS9 is in use by process " +
                                       std::to_string(other.pid()) + " (" + ownName() +
                                       ") (lock file " + lockFile().string() + ")");
        EXPECT_TRUE(lock.path().empty());
        // Nothing was taken, so this must not remove the file.
        lock.release();
        EXPECT_EQ(readFile(lockFile()), content) << "someone else's lock is left alone";
    }
}

TEST_F(UucpLockTest, LeftByAProcessThatIsGoneOrNamingNoneIsTakenOver) {
    OtherProcess gone;
    // Read before end(), which sets the stored id to 0.
    const pid_t pid = gone.pid();
    gone.end();
    // Numbers that are no process id: past pid_t they would wrap to -1 (every process) or 1.
    const std::string noProcess[] = {pidText(pid),
                                     "garbage\n",
                                     "",
                                     "4294967295\n",
                                     "4294967297\n",
                                     "2147483648\n",
                                     "99999999999999999999\n",
                                     "        -1\n",
                                     "         0\n",
                                     "1x\n"};
    // 2147483648 is one past the largest 32-bit int, and the twenty nines overflow even 64 bits.
    // In "1x" the leading 1 would name a live process if the trailing letter were ignored.
    for (const std::string& content : noProcess) {
        SCOPED_TRACE(content);
        writeLock(content);
        // Each pass has its own lock, whose destructor removes the file before the next content is
        // written.
        line::UucpLock lock;
        EXPECT_EQ(lock.acquire(directory(), "/dev/ttyS9").outcome, line::UucpLock::Outcome::taken);
        EXPECT_EQ(readFile(lockFile()), pidText(getpid()));
    }
}

TEST_F(UucpLockTest, ReleaseLeavesALockThatIsNoLongerOurs) {
    line::UucpLock lock;
    ASSERT_EQ(lock.acquire(directory(), "/dev/ttyS9").outcome, line::UucpLock::Outcome::taken);
    OtherProcess other;
    writeLock(pidText(other.pid()));  // removed by hand and taken by another program meanwhile
    lock.release();
    EXPECT_EQ(readFile(lockFile()), pidText(other.pid()));
}

// A link planted where the lock is written aside points nowhere we write: the file it names is
// left whole, and the lock is still taken.
TEST_F(UucpLockTest, ALinkPlantedForTheFileWrittenAsideIsNotFollowed) {
    const fs::path target = fs::path(directory()) / "precious";
    std::ofstream(target) << "keep me\n";
    // This has to be the very name acquire uses for its temporary file, or the link would not be
    // in its way.
    const fs::path aside = fs::path(directory()) / ("LTMP." + std::to_string(getpid()));
    fs::create_symlink(target, aside);
    line::UucpLock lock;
    EXPECT_EQ(lock.acquire(directory(), "/dev/ttyS9").outcome, line::UucpLock::Outcome::taken);
    EXPECT_EQ(readFile(target), "keep me\n");
    EXPECT_EQ(readFile(lockFile()), pidText(getpid()));
    // symlink_status looks at the link itself, not at the file it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(aside))) << "nothing left beside the lock";
}

TEST_F(UucpLockTest, NoDirectoryMeansNoLockAndSaysWhy) {
    line::UucpLock lock;
    const auto attempt = lock.acquire(directory() + "/missing", "/dev/ttyS9");
    EXPECT_EQ(attempt.outcome, line::UucpLock::Outcome::unavailable);
    EXPECT_EQ(attempt.message,
              "no lock file " + directory() +
                  "/missing/LCK..ttyS9 for /dev/ttyS9 (No such file or directory)");
}

TEST_F(UucpLockTest, ProcessesUsingAFileAreFoundThroughProc) {
    const fs::path file = fs::path(directory()) / "device";
    std::ofstream(file) << "x";
    EXPECT_TRUE(line::processesUsing(file.string()).empty()) << "this process is not counted";
    // Opened before the fork, so both processes hold the file, yet only the child's id is expected
    // below.
    std::ifstream held(file);  // the child inherits it
    OtherProcess other;
    EXPECT_EQ(line::processesUsing(file.string()), std::vector<pid_t>{other.pid()});
}

}  // namespace
