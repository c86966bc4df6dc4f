#include "host/host_input.h"

#include <curses.h>
#include <fcntl.h>

#include <poll.h>
#include <unistd.h>
#include <initializer_list>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

#include "host/key_mapping.h"
#include "safety/crash_handlers.h"

namespace host {

namespace {

int signalPipe[2] = {-1, -1};
std::atomic<int> stopAsked{0};  // lock-free: the handlers may run at once on two threads

// A second stop signal is the user insisting (the run may be held up): it ends the process at
// once, the transmitters released first. SIGWINCH only asks for a redraw, SIGTSTP for the
// terminal to be given back while the process is stopped.
void onStopSignal(int number) {
    const bool stops = number != SIGWINCH && number != SIGTSTP;
    if (stops && stopAsked.exchange(number) != 0) safety::endNow(number);
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void HostInput::installSignalHandlers() {
    if (signalPipe[0] < 0) {
        if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGWINCH, SIGTSTP})
        sigaction(number, &action, nullptr);
}

void HostInput::stopAsTstpWould() {
    struct sigaction own {
    }, stop{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &own);
    raise(SIGTSTP);  // stopped here until SIGCONT (the kernel ignores it for an orphaned group)
    sigaction(SIGTSTP, &own, nullptr);
}

HostInput::HostInput(std::function<void()> resized, int keys)
    : resized_(std::move(resized)), keys_(keys) {}

// `ready` must be callable whenever `descriptor` can give a descriptor of 0 or more.
void HostInput::watchDevice(std::function<int()> descriptor, std::function<void(pc::Ticks)> ready) {
    deviceDescriptor_ = std::move(descriptor);
    deviceReady_ = std::move(ready);
}

HostInput::~HostInput() = default;

bool HostInput::watch(pc::Ticks now, long long timeoutNs) {
    if (ready_) return true;
    pollfd fds[3];
    nfds_t count = 0;
    if (keys_ >= 0) fds[count++] = {keys_, POLLIN, 0};
    if (signalPipe[0] >= 0) fds[count++] = {signalPipe[0], POLLIN, 0};
    const nfds_t own = count;
    const int device = deviceDescriptor_ ? deviceDescriptor_() : -1;
    if (device >= 0) fds[count++] = {device, POLLIN, 0};
    timespec timeout{static_cast<time_t>(timeoutNs / 1'000'000'000),
                     static_cast<long>(timeoutNs % 1'000'000'000)};
    const auto start = std::chrono::steady_clock::now();
    if (ppoll(fds, count, timeoutNs < 0 ? nullptr : &timeout, nullptr) <= 0) return false;
    // The device's input came in during the wait: its time is when the wait ended.
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    bool deviceReady = false;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (i < own) {
            ready_ = true;
            readyAt_ = now;
        } else {
            deviceReady = true;  // input, or POLLHUP / POLLERR of a device that went away
        }
    }
    if (deviceReady) deviceReady_(now + waited * pc::ticksPerMicrosecond);
    return ready_ || deviceReady;
}

void HostInput::runEvent(pc::Machine& machine) {
    ready_ = false;
    unsigned char byte;
    bool resized = false, suspended = false;
    while (signalPipe[0] >= 0 && read(signalPipe[0], &byte, 1) == 1) {
        if (byte == SIGWINCH) {
            resized = true;
        } else if (byte == SIGTSTP) {
            suspended = true;
        } else if (stopSignal_ == 0) {
            stopSignal_ = byte;
        }
    }
    if (suspended && suspend_) {
        suspend_();
    } else if (suspended) {
        stopAsTstpWould();
    }
    if (resized && keys_ >= 0) resized_();
    if (stopSignal_ != 0) {
        machine.stop();
        return;
    }
    if (keys_ < 0) return;
    // What the terminal has now is typed together: a paste comes in a few such reads.
    std::vector<pc::Key> keys;
    wint_t c;
    for (int kind = get_wch(&c); kind != ERR; kind = get_wch(&c)) {
        const bool isKeyCode = kind == KEY_CODE_YES;
        if (isKeyCode && c == KEY_RESIZE) {
            resized_();
            continue;
        }
        if (const auto key = pcKeyFor(static_cast<int>(c), isKeyCode)) keys.push_back(*key);
    }
    if (keyHandler_) {
        keyHandler_(machine, keys);
    } else {
        machine.type(keys);
    }
}

}  // namespace host
