// Raw console input: the terminal's events, or the in-memory console's queue.
#include "input/console_input.h"

#include <deque>
#include <vector>

#include "input/key_decoder.h"
#include "input/terminal_input.h"
#include "screen/console_internal.h"
#include "screen/console.h"
#include "screen/terminal_display.h"


namespace {

std::deque<InputEvent> memoryQueue;
KeyDecoder memoryDecoder;
std::function<void()> idleHook;
int idleEscapes = 0;
bool memoryMouseOn = false;
std::int16_t memoryButtons = 2;

int lastModifiers = 0;
std::int16_t lastMouseRow = 0, lastMouseColumn = 0;
bool insertFlag = false;
std::string clipboard;

bool memoryReadEvent(InputEvent& event, int waitMs) {
    if (waitMs < 0) waitForInputEvent(waitMs);
    if (memoryQueue.empty()) {
        event = InputEvent();
        return false;
    }
    event = memoryQueue.front();
    memoryQueue.pop_front();
    return true;
}

}  // namespace

bool readInputEvent(InputEvent& event, int waitMs) {
    bool got;
    if (consoleUsesTerminal() && !consoleSuspended()) {
        flushConsole();
        got = terminalReadEvent(event, waitMs);
        // The terminal never reports that Alt was let go: a pause in which
        // nothing arrives is taken as its release.
        if (!got && waitMs != 0) lastModifiers = 0;
    } else {
        got = memoryReadEvent(event, waitMs);
    }
    if (!got) return false;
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
    if (consoleUsesTerminal() && !consoleSuspended()) {
        flushConsole();
        return terminalWaitEvent(waitMs);
    }
    if (memoryQueue.empty() && waitMs < 0) {
        if (idleHook) idleHook();
        if (memoryQueue.empty()) {
            ++idleEscapes;
            queueKeyCharacter(27);
        }
    }
    return !memoryQueue.empty();
}

int inputModifierState() { return lastModifiers; }

void mouseCell(std::int16_t& row, std::int16_t& column) {
    row = lastMouseRow;
    column = lastMouseColumn;
}

void setMouseReporting(bool on) {
    if (consoleUsesTerminal()) terminalSetMouseReporting(on);
    else memoryMouseOn = on;
}

std::int16_t mouseButtonCount() {
    if (consoleUsesTerminal()) return terminalDisplayHasMouse() ? 2 : 0;
    return memoryButtons;
}

bool insertMode() { return insertFlag; }
void setInsertMode(bool on) { insertFlag = on; }

std::string clipboardText() { return clipboard; }

void setClipboardText(const std::string& text) {
    clipboard = text;
    if (consoleUsesTerminal() && !consoleSuspended()) terminalOfferClipboard(text);
}

// --- In-memory console input -------------------------------------------------
void queueInputEvent(const InputEvent& event) { memoryQueue.push_back(event); }

void queueKeyCharacter(unsigned char character, int modifiers) {
    InputEvent e;
    e.kind = EVENT_KEY;
    e.character = character;
    e.modifiers = modifiers;
    memoryQueue.push_back(e);
}

void queueScanKey(unsigned char scanCode, int modifiers) {
    InputEvent e;
    e.kind = EVENT_KEY;
    e.scanCode = scanCode;
    e.modifiers = modifiers;
    memoryQueue.push_back(e);
}

void queueMouseRelease(std::int16_t button, std::int16_t row, std::int16_t column, int modifiers) {
    InputEvent e;
    e.kind = EVENT_MOUSE_RELEASE;
    e.button = button;
    e.row = row;
    e.column = column;
    e.modifiers = modifiers;
    memoryQueue.push_back(e);
}

void queueMouseMove(std::int16_t row, std::int16_t column, int modifiers) {
    InputEvent e;
    e.kind = EVENT_MOUSE_MOVE;
    e.row = row;
    e.column = column;
    e.modifiers = modifiers;
    memoryQueue.push_back(e);
}

void queueInputBytes(const std::string& bytes) {
    std::vector<InputEvent> events;
    decodeInputBytes(memoryDecoder, bytes, events);
    flushPendingInput(memoryDecoder, events);
    for (auto& e : events) memoryQueue.push_back(e);
}

std::size_t queuedInputCount() { return memoryQueue.size(); }
void clearInputQueue() { memoryQueue.clear(); }
void setMemoryInputIdleHook(std::function<void()> hook) { idleHook = std::move(hook); }
int memoryIdleEscapeCount() { return idleEscapes; }
bool memoryMouseReporting() { return memoryMouseOn; }
void setMemoryMouseButtons(std::int16_t count) { memoryButtons = count; }

void resetMemoryInput() {
    memoryQueue.clear();
    memoryDecoder = KeyDecoder();
    idleHook = nullptr;
    idleEscapes = 0;
    memoryMouseOn = false;
    memoryButtons = 2;
    lastModifiers = 0;
    lastMouseRow = lastMouseColumn = 0;
    insertFlag = false;
    clipboard.clear();
}

void stopTerminalInputModes() { terminalInputModesOff(); }
void startTerminalInputModes() { terminalInputModesOn(); }
