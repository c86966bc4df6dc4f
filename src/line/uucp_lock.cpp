#include "line/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace line {

namespace {

namespace fs = std::filesystem;

bool isRunning(pid_t pid) {
    return kill(pid, 0) == 0 || errno == EPERM;
}

// A process id written in decimal, blanks before it and a blank, a newline or the end after it
// (some programs add their name and user); 0 for anything else, a number that no pid_t holds
// among them: cut down to pid_t, it would name another process, or with -1 every process.
pid_t decimalPid(const char* text) {
    while (*text == ' ')
        ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return 0;
    pid_t pid = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        const int digit = *text - '0';
        if (pid > (std::numeric_limits<pid_t>::max() - digit) / 10) return 0;
        pid = pid * 10 + digit;
    }
    return *text == '\0' || *text == ' ' || *text == '\n' ? pid : 0;
}

// The process id in a lock file: ten ASCII digits as usual, or the old binary form of four
// bytes; 0 when the file holds neither.
pid_t lockHolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    // Four bytes that are not all ASCII digits and blanks are the binary form (a process id's
    // high byte is always 0, so it cannot pass for text).
    const auto isText = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == ' ' || c == '\n';
    };
    if (length == static_cast<ssize_t>(sizeof(int)) && !std::all_of(text, text + length, isText)) {
        int binary = 0;
        std::memcpy(&binary, text, sizeof binary);
        return binary > 0 ? binary : 0;
    }
    return decimalPid(text);
}

std::string problem(const std::string& what, int error) {
    return what + " (" + std::strerror(error) + ")";
}

// The file written aside, created afresh: never a file or a link that was there already, so a
// link planted under its name cannot make us write elsewhere. A leftover of that name (the
// link itself, never what it points to) is removed once.
int createAside(const std::string& aside) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(aside.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST && unlink(aside.c_str()) == 0)
        fd = open(aside.c_str(), flags, 0644);
    return fd;
}

}  // namespace

std::string lockFileName(const std::string& devicePath) {
    std::string name = devicePath;
    if (name.starts_with("/dev/")) {
        name.erase(0, 5);
    } else {
        name = fs::path(devicePath).filename().string();
    }
    std::ranges::replace(name, '/', '_');
    return "LCK.." + name;
}

std::string describeProcess(pid_t pid) {
    std::string text = "process " + std::to_string(pid);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty()) text += " (" + name + ")";
    return text;
}

std::vector<pid_t> processesUsing(const std::string& path) {
    std::vector<pid_t> found;
    std::error_code error;
    const fs::path target = fs::weakly_canonical(path, error);
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == getpid()) continue;
        std::error_code ignored;
        for (const auto& fd : fs::directory_iterator(entry.path() / "fd", ignored)) {
            if (fs::read_symlink(fd.path(), ignored) == target) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

UucpLock::Attempt UucpLock::acquire(const std::string& directory, const std::string& devicePath) {
    release();
    const std::string path = directory + "/" + lockFileName(devicePath);
    const std::string aside = directory + "/LTMP." + std::to_string(getpid());
    char content[16];
    std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(getpid()));
    const auto unavailable = [&](int error) {
        return Attempt{Outcome::unavailable,
                       problem("no lock file " + path + " for " + devicePath, error)};
    };
    // Two rounds: the second after a stale lock has been removed.
    for (int round = 0; round < 2; ++round) {
        const int fd = createAside(aside);
        if (fd < 0) return unavailable(errno);
        const auto length = static_cast<ssize_t>(std::strlen(content));
        const bool written = write(fd, content, static_cast<std::size_t>(length)) == length;
        close(fd);
        if (!written) {
            const int error = errno;
            unlink(aside.c_str());
            return unavailable(error);
        }
        const int linked = link(aside.c_str(), path.c_str());
        const int error = errno;
        unlink(aside.c_str());
        if (linked == 0) {
            path_ = path;
            return {Outcome::taken, {}};
        }
        if (error != EEXIST) return unavailable(error);
        const pid_t holder = lockHolder(path);
        if (holder == getpid()) {
            path_ = path;
            return {Outcome::taken, {}};
        }
        if (holder != 0 && isRunning(holder)) {
            return {Outcome::busy, devicePath + " is in use by " + describeProcess(holder) +
                                       " (lock file " + path + ")"};
        }
        unlink(path.c_str());  // stale: its process has gone, or it names none
    }
    return {Outcome::busy,
            devicePath + " is being locked by another program (lock file " + path + ")"};
}

void UucpLock::release() {
    if (path_.empty()) return;
    if (lockHolder(path_) == getpid()) unlink(path_.c_str());
    path_.clear();
}

}  // namespace line
