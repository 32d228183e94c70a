#include "input/terminal_input.h"

#include <cerrno>
#include <deque>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "input/key_decoder.h"
#include "platform/codepage.h"
#include "platform/system.h"
#include "screen/console_backend.h"
#include "screen/terminal_display.h"

namespace {

// How long the rest of an escape sequence may take after its ESC: a lone
// Escape is delivered after this wait.
constexpr int ESCAPE_WAIT_MS = 25;

KeyDecoder decoder;
std::deque<InputEvent> ready;
bool mouseOn = false;
bool pasteModeOn = false;

// Reads what the terminal has sent; false at end of input.
bool readAvailable() {
    char buf[4096];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
        std::vector<InputEvent> events;
        decodeInputBytes(decoder, std::string(buf, static_cast<std::size_t>(n)), events);
        for (auto& e : events) ready.push_back(e);
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    return false;
}

// Waits until standard input is readable or a signal wakes us; timeoutMs as
// poll(). Returns 1 readable, 2 woken by a signal, 0 timeout, -1 end of
// input.
int waitReadable(int timeoutMs) {
    struct pollfd fds[2];
    fds[0].fd = STDIN_FILENO;
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    fds[1].fd = terminalSignalWakeFd();
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
    if (n <= 0) return 0;
    bool woken = fds[1].fd >= 0 && (fds[1].revents & POLLIN);
    if (woken) drainTerminalSignalWake();
    if (fds[0].revents & POLLIN) return 1;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
    return woken ? 2 : 0;
}

void takeInput() {
    if (!readAvailable()) {
        // The terminal went away: Escape, so that the program winds down.
        platform::sleepMilliseconds(10);
        InputEvent esc;
        esc.kind = EVENT_KEY;
        esc.character = 27;
        ready.push_back(esc);
        return;
    }
    // The rest of an escape sequence normally comes with its start; wait a
    // little for it, then take what is there as it stands.
    while (decoderHasPending(decoder)) {
        if (waitReadable(ESCAPE_WAIT_MS) != 1) {
            std::vector<InputEvent> events;
            flushPendingInput(decoder, events);
            for (auto& e : events) ready.push_back(e);
            break;
        }
        if (!readAvailable()) break;
    }
}

}  // namespace

InputWait terminalWaitEvent(int waitMs) {
    std::int64_t deadline = waitMs > 0 ? platform::steadyMilliseconds() + waitMs : 0;
    for (;;) {
        if (!ready.empty()) return INPUT_WAIT_READY;
        int timeout = 0;
        if (waitMs < 0) {
            timeout = -1;
        } else if (waitMs > 0) {
            std::int64_t left = deadline - platform::steadyMilliseconds();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        int r = waitReadable(timeout);
        if (r == 2) return INPUT_WAIT_WOKEN;
        if (r != 0) {
            takeInput();
            continue;
        }
        if (timeout == 0) break;
        if (waitMs > 0 && platform::steadyMilliseconds() >= deadline) break;
        // poll was interrupted: look again
    }
    return INPUT_WAIT_TIMEOUT;
}

bool terminalTakeEvent(InputEvent& event) {
    if (ready.empty()) return false;
    event = ready.front();
    ready.pop_front();
    return true;
}

void terminalSetMouseReporting(bool on) {
    if (on == mouseOn || !terminalDisplayHasMouse()) return;
    mouseOn = on;
    terminalDisplayWrite(on ? "\x1b[?1000h\x1b[?1006h" : "\x1b[?1000l\x1b[?1006l");
}

void terminalInputModesOn() {
    if (!pasteModeOn) terminalDisplayWrite("\x1b[?2004h");
    pasteModeOn = true;
}

void terminalInputModesOff() {
    terminalSetMouseReporting(false);
    if (pasteModeOn) terminalDisplayWrite("\x1b[?2004l");
    pasteModeOn = false;
}

void terminalOfferClipboard(const std::string& cp850Text) {
    if (!terminalDisplayHasClipboard()) return;
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string utf8 = platform::cp850ToUtf8(cp850Text);
    std::string b64;
    for (std::size_t i = 0; i < utf8.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(utf8[i]) << 16;
        if (i + 1 < utf8.size()) v |= static_cast<unsigned char>(utf8[i + 1]) << 8;
        if (i + 2 < utf8.size()) v |= static_cast<unsigned char>(utf8[i + 2]);
        b64 += digits[(v >> 18) & 63];
        b64 += digits[(v >> 12) & 63];
        b64 += i + 1 < utf8.size() ? digits[(v >> 6) & 63] : '=';
        b64 += i + 2 < utf8.size() ? digits[v & 63] : '=';
    }
    terminalDisplayWrite("\x1b]52;c;" + b64 + "\x07");
}

namespace {

bool terminalStart() {
    if (!terminalDisplayStart()) return false;
    terminalInputModesOn();
    return true;
}

void terminalNoReset() {}

void terminalSuspend() {
    terminalInputModesOff();
    terminalDisplaySuspend();
}

void terminalResume() {
    terminalDisplayResume();
    terminalInputModesOn();
    terminalDisplayTouchAll();
}

void terminalStop() {
    // Nothing is written while suspended: the modes are off already then.
    terminalInputModesOff();
    terminalDisplayStop();
}

std::int16_t terminalMouseButtons() { return terminalDisplayHasMouse() ? 2 : 0; }

}  // namespace

const ConsoleBackend terminalConsoleBackend = {
    true,  // isTerminal
    true,  // pauseReleasesModifiers
    terminalStart,
    terminalNoReset,
    terminalSuspend,
    terminalResume,
    terminalStop,
    terminalDisplaySize,
    terminalSizeChanged,
    terminalDisplayResize,
    terminalDisplayCell,
    terminalDisplayCursor,
    terminalDisplayRefresh,
    terminalDisplayBell,
    terminalWaitEvent,
    terminalTakeEvent,
    terminalSetMouseReporting,
    terminalMouseButtons,
    terminalOfferClipboard,
};
