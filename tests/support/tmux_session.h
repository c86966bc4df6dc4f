#pragma once
// A tmux server of the test's own, with one detached session of a given size running a shell
// command: keys in with send-keys, the pane's text and terminal state out. Each object has its
// own server socket, so tests never touch other sessions, and the server is killed when the
// object goes, also when a test fails half-way.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// `text` as one word for sh.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Polls `condition` until it holds or `seconds` of wall time have passed.
inline bool waitUntil(const std::function<bool()>& condition, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

class TmuxSession {
  public:
    // Starts `shellCommand` in `directory` in a pane of columns x rows. The pane's terminal is
    // tmux-256color and its locale C.UTF-8; there is no status line, so the pane is the
    // whole window.
    TmuxSession(int columns, int rows, const std::string& directory,
                const std::string& shellCommand)
        : socket_("rtty-test-" + std::to_string(getpid()) + "-" + std::to_string(nextId()) + "-" +
                  std::to_string(columns) + "x" + std::to_string(rows)) {
        std::vector<std::string> arguments;
        std::istringstream fixed(
            "-f /dev/null start-server ; set -g default-terminal tmux-256color ; "
            "set -g status off ; set -g history-limit 1000 ; new-session -d");
        for (std::string word; fixed >> word;)
            arguments.push_back(word);
        arguments.insert(arguments.end(),
                         {"-x", std::to_string(columns), "-y", std::to_string(rows), "-c",
                          directory, "--", "sh", "-c", shellCommand});
        tmux(arguments);
    }
    ~TmuxSession() {
        const std::string socketPath = display("#{socket_path}");
        tmux({"kill-server"});
        if (socketPath.ends_with("/" + socket_)) unlink(socketPath.c_str());  // tmux leaves it
    }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Runs a tmux command on this session's server; its standard output and error.
    std::string tmux(const std::vector<std::string>& arguments) const {
        std::string command = "env -u TMUX LC_ALL=C.UTF-8 tmux -u -L " + shellQuoted(socket_);
        for (const auto& argument : arguments)
            command += " " + shellQuoted(argument);
        command += " 2>&1";
        std::string output;
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                output.append(buffer, n);
            pclose(pipe);
        }
        return output;
    }

    // The pane's rows as text, trailing blanks dropped; with `history`, the lines scrolled off
    // the top come first.
    std::vector<std::string> rows(bool history = false) const {
        std::vector<std::string> arguments{"capture-pane", "-p"};
        if (history) arguments.insert(arguments.end(), {"-S", "-"});
        return splitLines(tmux(arguments));
    }

    // The rows and the cursor ("cursor ROW COL") in one command, so they belong together.
    std::pair<std::vector<std::string>, std::string> rowsAndCursor() const {
        auto lines = splitLines(
            tmux({"capture-pane", "-p", ";", "display", "-p", "cursor #{cursor_y} #{cursor_x}"}));
        std::string cursor;
        if (!lines.empty()) {
            cursor = lines.back();
            lines.pop_back();
        }
        return {lines, cursor};
    }

    // A format of the pane's, such as "#{alternate_on}".
    std::string display(const std::string& format) const {
        std::string text = tmux({"display", "-p", format});
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    void sendKeys(const std::vector<std::string>& keys) const {
        for (const auto& key : keys)
            tmux({"send-keys", key});
    }

    // Pastes `text` into the pane, as a terminal pastes: all of it at once.
    void paste(const std::string& text) const {
        tmux({"set-buffer", "--", text});
        tmux({"paste-buffer"});
    }

    void resize(int columns, int rows) const {
        tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    }

    int panePid() const { return std::stoi("0" + display("#{pane_pid}")); }

    bool showsText(const std::string& text) const {
        for (const auto& row : rows())
            if (row.find(text) != std::string::npos) return true;
        return false;
    }

    bool waitForText(const std::string& text, double seconds = 10) const {
        return waitUntil([&] { return showsText(text); }, seconds);
    }

    // The pane as one text, for failure messages.
    std::string picture() const {
        std::string text;
        for (const auto& row : rows())
            text += "|" + row + "\n";
        return text;
    }

  private:
    static int nextId() {
        static std::atomic<int> id{0};
        return id++;
    }

    std::string socket_;
};

}  // namespace testing_support
