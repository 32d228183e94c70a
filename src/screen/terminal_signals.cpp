// Signals while the terminal is in the console's hands: every signal whose
// default action ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE, SIGALRM, the user signals, the limits, the faults...) first gives
// the terminal back (its modes and a normal screen) and removes the
// program's temporary files, then the program ends as the signal says;
// SIGWINCH notes a new size and wakes a wait for input. A signal the caller
// ignores stays ignored.
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/system.h"
#include "platform/tempfiles.h"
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

constexpr int MAX_SIGNAL = 65;
struct sigaction previous[MAX_SIGNAL];
bool replaced[MAX_SIGNAL];
struct sigaction previousWinch;

void wake() {
    if (wakePipe[1] >= 0) {
        char b = 1;
        ssize_t ignored = ::write(wakePipe[1], &b, 1);
        (void)ignored;
    }
}

void onEndSignal(int sig) {
    // Only async-signal-safe calls here.
    platform::removeTemporaryFilesNow();
    if (resetLength > 0) {
        ssize_t ignored = ::write(STDOUT_FILENO, resetBytes, static_cast<std::size_t>(resetLength));
        (void)ignored;
    }
    if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedModes);
    platform::endBySignal(sig);
}

void onWinch(int) {
    sizeChanged = true;
    wake();
}

void handle(int sig, void (*handler)(int), struct sigaction* previousAction) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (handler == onEndSignal) sigfillset(&sa.sa_mask);  // one ending at a time
    ::sigaction(sig, &sa, previousAction);
}

// Takes an ending signal over.
void takeEndingSignal(int sig) {
    if (sig <= 0 || sig >= MAX_SIGNAL || replaced[sig]) return;
    struct sigaction current;
    if (::sigaction(sig, nullptr, &current) != 0) return;
    // Ignored stays ignored; a handler taking the signal's details (a
    // sanitizer's) is left in place. Plain handlers (curses' own, the
    // temporary files' clean-up) are taken over: this one does both.
    if (current.sa_handler == SIG_IGN || (current.sa_flags & SA_SIGINFO)) return;
    handle(sig, onEndSignal, &previous[sig]);
    replaced[sig] = true;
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
    platform::forEachEndingSignal(takeEndingSignal);
    handle(SIGWINCH, onWinch, &previousWinch);
    installed = true;
}

void saveTerminalModesForSignals() {
    haveSavedModes = ::tcgetattr(STDIN_FILENO, &savedModes) == 0;
}

void removeTerminalSignalHandlers() {
    if (!installed) return;
    for (int sig = 1; sig < MAX_SIGNAL; ++sig) {
        if (!replaced[sig]) continue;
        ::sigaction(sig, &previous[sig], nullptr);
        replaced[sig] = false;
    }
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
