// Raw console input: the events of the console's backend (the terminal, or
// the in-memory console's queue), and the input state they leave behind.
#include "input/console_input.h"

#include "platform/system.h"
#include "screen/console.h"
#include "screen/console_backend.h"
#include "screen/console_internal.h"

namespace {

int lastModifiers = 0;
std::int16_t lastMouseRow = 0, lastMouseColumn = 0;
bool insertFlag = false;
std::string clipboard;

// Shows what was written (following a new terminal size). When the terminal
// has just become large enough again, what was typed while it was too small
// and is still unread goes: the user typed it blind. True when it went.
bool flushBeforeInput(const ConsoleBackend& backend) {
    flushConsole();
    if (!takeConsoleShownAgain()) return false;
    InputEvent dropped;
    while (backend.wait(0) == INPUT_WAIT_READY && backend.take(dropped)) {
    }
    return true;
}

}  // namespace

bool readInputEvent(InputEvent& event, int waitMs) {
    const ConsoleBackend& backend = consoleBackend();
    if (!waitForInputEvent(waitMs) || !backend.take(event)) {
        event = InputEvent();
        if (waitMs != 0 && backend.pauseReleasesModifiers) lastModifiers = 0;
        return false;
    }
    if (event.kind == EVENT_PASTE) {
        clipboard = event.text;
        InputEvent paste;
        paste.kind = EVENT_KEY;
        paste.character = 22;
        event = paste;
    }
    lastModifiers = event.modifiers;
    if (event.kind == EVENT_MOUSE_MOVE || event.kind == EVENT_MOUSE_RELEASE) {
        lastMouseRow = event.row;
        lastMouseColumn = event.column;
    }
    return true;
}

bool waitForInputEvent(int waitMs) {
    const ConsoleBackend& backend = consoleBackend();
    std::int64_t deadline = waitMs > 0 ? platform::steadyMilliseconds() + waitMs : 0;
    // The in-memory console answers a wait without end on an empty queue
    // with an Escape of its own: that one is never dropped, so that a test
    // whose console stays too small cannot hang.
    const int idleEscapes = backend.isTerminal ? 0 : memoryIdleEscapeCount();
    for (;;) {
        // What was written is shown (and a new terminal size followed)
        // before the wait.
        flushBeforeInput(backend);
        int left = waitMs;
        if (waitMs > 0) {
            std::int64_t ms = deadline - platform::steadyMilliseconds();
            left = ms > 0 ? static_cast<int>(ms) : 0;
        }
        InputWait w = backend.wait(left);
        if (w == INPUT_WAIT_READY) {
            // A new size may have come with the input, which then was
            // typed blind and is gone.
            if (flushBeforeInput(backend)) continue;
            if (!consoleTooSmall()) return true;
            if (!backend.isTerminal && memoryIdleEscapeCount() != idleEscapes) return true;
            // Nothing typed counts while the screen cannot be seen: the
            // user does not see what it would do.
            InputEvent dropped;
            backend.take(dropped);
            continue;
        }
        if (w == INPUT_WAIT_TIMEOUT) return false;
        if (left == 0) return false;
    }
}

int inputModifierState() { return lastModifiers; }

void mouseCell(std::int16_t& row, std::int16_t& column) {
    row = lastMouseRow;
    column = lastMouseColumn;
}

void setMouseReporting(bool on) { consoleBackend().setMouseReporting(on); }

std::int16_t mouseButtonCount() { return consoleBackend().mouseButtons(); }

bool insertMode() { return insertFlag; }
void setInsertMode(bool on) { insertFlag = on; }

std::string clipboardText() { return clipboard; }

void setClipboardText(const std::string& text) {
    clipboard = text;
    consoleBackend().offerClipboard(text);
}

void resetConsoleInputState() {
    lastModifiers = 0;
    lastMouseRow = lastMouseColumn = 0;
    insertFlag = false;
    clipboard.clear();
}
