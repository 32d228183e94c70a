/*
 * Drives a program inside a private tmux server for screen tests. Each TmuxSession has its own
 * socket and config file, and every command goes through tmux(), which adds both. Keys are sent,
 * and the screen is captured as lines or one string. waitFor and waitForText poll captures through
 * eventually until a condition holds or time runs out, and the destructor kills the server and
 * removes the config.
 */
#include "tmux_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

std::string runCapture(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Numbers sessions within this process so each gets its own socket name.
int counter = 0;

}  // namespace

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

bool tmuxAvailable() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// The condition is checked at least once, even with a zero timeout, then every 20 ms.
bool eventually(const std::function<bool()>& ok, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ok()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TmuxSession::TmuxSession(const std::string& command, int columns, int rows) {
    socket_ = "lstcobra-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    confPath_ = "/tmp/" + socket_ + ".conf";
    {
        std::ofstream conf(confPath_);
        // Keeping the pane after the command exits leaves its last screen capturable. With the
        // clipboard option on, clipboard text the program sends lands in a tmux buffer that
        // pasteBuffer reads.
        conf << "set -g default-terminal \"tmux-256color\"\n"
             << "set -g escape-time 0\n"
             << "set -g remain-on-exit on\n"
             << "set -g set-clipboard on\n";
    }
    // The session is named t, and every later command targets it.
    tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -s t " +
         shellQuote(command));
}

TmuxSession::~TmuxSession() {
    tmux("kill-server");
    std::remove(confPath_.c_str());
}

std::string TmuxSession::tmux(const std::string& args) {
    return runCapture("tmux -L " + socket_ + " -f " + confPath_ + " " + args + " 2>/dev/null");
}

void TmuxSession::sendKey(const std::string& key) { tmux("send-keys -t t " + shellQuote(key)); }

void TmuxSession::sendLiteral(const std::string& text) { tmux("send-keys -t t -l " + shellQuote(text)); }

std::vector<std::string> TmuxSession::capture(bool escapes) {
    std::string all = tmux(std::string("capture-pane -p -t t") + (escapes ? " -e" : ""));
    std::vector<std::string> lines;
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string TmuxSession::captureJoined(bool escapes) {
    std::string out;
    for (auto& l : capture(escapes)) out += l + "\n";
    return out;
}

bool TmuxSession::waitFor(const std::function<bool(const std::string&)>& ok, int timeoutMs, bool escapes) {
    return eventually([&] { return ok(captureJoined(escapes)); }, timeoutMs);
}

bool TmuxSession::waitForText(const std::string& text, int timeoutMs) {
    return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeoutMs);
}

void TmuxSession::resize(int columns, int rows) {
    tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

}  // namespace testing_support

namespace testing_support {
std::string TmuxSession::pasteBuffer() { return tmux("show-buffer"); }

void TmuxSession::pipeOutput(const std::string& path) {
    // The inner quoting makes the path one word for cat, and the outer quoting makes the whole
    // command one tmux argument.
    tmux("pipe-pane -O -t t " + shellQuote("cat >> " + shellQuote(path)));
}
}  // namespace testing_support

namespace testing_support {
// Trailing newlines and carriage returns are stripped, so a one-line format gives its bare value.
std::string TmuxSession::display(const std::string& format) {
    std::string out = tmux("display-message -p -t t " + shellQuote(format));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
}  // namespace testing_support
