#include "host/host_input.h"

#include <curses.h>
#include <fcntl.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <initializer_list>

#include <cerrno>
#include <ctime>
#include <utility>

#include "host/key_mapping.h"

namespace host {

namespace {

int signalPipe[2] = {-1, -1};

void onStopSignal(int number) {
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
    for (const int number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGWINCH})
        sigaction(number, &action, nullptr);
}

HostInput::HostInput(std::function<void()> resized) : resized_(std::move(resized)) {}

HostInput::~HostInput() = default;

bool HostInput::watch(pc::Ticks now, long long timeoutNs) {
    if (ready_) return true;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    timespec timeout{static_cast<time_t>(timeoutNs / 1'000'000'000),
                     static_cast<long>(timeoutNs % 1'000'000'000)};
    const int n =
        ppoll(fds, signalPipe[0] >= 0 ? 2 : 1, timeoutNs < 0 ? nullptr : &timeout, nullptr);
    if (n > 0) {
        ready_ = true;
        readyAt_ = now;
    }
    return ready_;
}

void HostInput::runEvent(pc::Machine& machine) {
    ready_ = false;
    unsigned char byte;
    bool resized = false;
    while (signalPipe[0] >= 0 && read(signalPipe[0], &byte, 1) == 1) {
        if (byte == SIGWINCH) {
            resized = true;
        } else if (stopSignal_ == 0) {
            stopSignal_ = byte;
        }
    }
    if (resized) {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) resizeterm(size.ws_row, size.ws_col);
        resized_();
    }
    if (stopSignal_ != 0) {
        machine.stop();
        return;
    }
    wint_t c;
    for (int kind = get_wch(&c); kind != ERR; kind = get_wch(&c)) {
        const bool isKeyCode = kind == KEY_CODE_YES;
        if (isKeyCode && c == KEY_RESIZE) {
            resized_();
            continue;
        }
        if (const auto key = pcKeyFor(static_cast<int>(c), isKeyCode))
            machine.keyboard().press(*key);
    }
}

}  // namespace host
