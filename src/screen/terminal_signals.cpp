// Signals while the terminal is in the console's hands: SIGINT, SIGTERM and
// SIGHUP give the terminal back (its modes and a normal screen) before the
// program ends as the signal says; SIGWINCH notes a new size and wakes a
// wait for input.
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "screen/terminal_display.h"

namespace {

constexpr int RESET_MAX = 512;
char resetBytes[RESET_MAX];
int resetLength = 0;
struct termios savedModes;
bool haveSavedModes = false;
bool installed = false;
int wakePipe[2] = {-1, -1};
std::atomic<bool> sizeChanged{false};

struct sigaction previousInt, previousTerm, previousHup, previousWinch;

void wake() {
    if (wakePipe[1] >= 0) {
        char b = 1;
        ssize_t ignored = ::write(wakePipe[1], &b, 1);
        (void)ignored;
    }
}

void onEndSignal(int sig) {
    // Only async-signal-safe calls here.
    if (resetLength > 0) {
        ssize_t ignored = ::write(STDOUT_FILENO, resetBytes, static_cast<std::size_t>(resetLength));
        (void)ignored;
    }
    if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedModes);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void onWinch(int) {
    sizeChanged = true;
    wake();
}

void handle(int sig, void (*handler)(int), struct sigaction* previous) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, previous);
}

}  // namespace

void installTerminalSignalHandlers(const std::string& emergencyReset) {
    resetLength = static_cast<int>(emergencyReset.size() < RESET_MAX ? emergencyReset.size() : RESET_MAX);
    std::memcpy(resetBytes, emergencyReset.data(), static_cast<std::size_t>(resetLength));
    if (wakePipe[0] < 0 && ::pipe(wakePipe) == 0) {
        for (int fd : wakePipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (installed) return;
    handle(SIGINT, onEndSignal, &previousInt);
    handle(SIGTERM, onEndSignal, &previousTerm);
    handle(SIGHUP, onEndSignal, &previousHup);
    handle(SIGWINCH, onWinch, &previousWinch);
    installed = true;
}

void saveTerminalModesForSignals() {
    haveSavedModes = ::tcgetattr(STDIN_FILENO, &savedModes) == 0;
}

void removeTerminalSignalHandlers() {
    if (!installed) return;
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGHUP, &previousHup, nullptr);
    ::sigaction(SIGWINCH, &previousWinch, nullptr);
    installed = false;
}

bool terminalSizeChanged() { return sizeChanged.exchange(false); }

int terminalSignalWakeFd() { return wakePipe[0]; }

void drainTerminalSignalWake() {
    if (wakePipe[0] < 0) return;
    char buf[64];
    while (::read(wakePipe[0], buf, sizeof buf) > 0) {
    }
}
