// The in-memory console's backend (tests): no display of its own (the
// console's screen model is all there is to see) and an input queue fed by
// the queue* calls of console_input.h.
#include <deque>
#include <functional>
#include <vector>

#include "input/console_input.h"
#include "input/key_decoder.h"
#include "screen/console_backend.h"

namespace {

std::deque<InputEvent> memoryQueue;
KeyDecoder memoryDecoder;
std::function<void()> idleHook;
int idleEscapes = 0;
bool memoryMouseOn = false;
std::int16_t memoryButtons = 2;

bool memoryStart() { return true; }

void memoryReset() {
    memoryQueue.clear();
    memoryDecoder = KeyDecoder();
    idleHook = nullptr;
    idleEscapes = 0;
    memoryMouseOn = false;
    memoryButtons = 2;
    resetConsoleInputState();
}

void memoryNothing() {}
void memorySize(int& rows, int& columns) { rows = columns = 0; }
bool memorySizeChange() { return false; }
void memoryResize(int, int) {}
void memoryCell(int, int, unsigned char, unsigned char) {}
void memoryCursor(int, int, bool, int) {}

// A wait without end on an empty queue asks the idle hook for more input;
// when there is still none, an Escape comes so that a test never hangs.
InputWait memoryWait(int waitMs) {
    if (memoryQueue.empty() && waitMs < 0) {
        if (idleHook) idleHook();
        if (memoryQueue.empty()) {
            ++idleEscapes;
            queueKeyCharacter(27);
        }
    }
    return memoryQueue.empty() ? INPUT_WAIT_TIMEOUT : INPUT_WAIT_READY;
}

bool memoryTake(InputEvent& event) {
    if (memoryQueue.empty()) return false;
    event = memoryQueue.front();
    memoryQueue.pop_front();
    return true;
}

void memorySetMouseReporting(bool on) { memoryMouseOn = on; }
std::int16_t memoryMouseButtons() { return memoryButtons; }
void memoryOfferClipboard(const std::string&) {}

}  // namespace

const ConsoleBackend memoryConsoleBackend = {
    false,  // isTerminal
    false,  // pauseReleasesModifiers
    memoryStart,
    memoryReset,
    memoryNothing,  // suspend
    memoryNothing,  // resume
    memoryNothing,  // stop
    memorySize,
    memorySizeChange,
    memoryResize,
    memoryCell,
    memoryCursor,
    memoryNothing,  // refresh
    memoryNothing,  // bell
    memoryWait,
    memoryTake,
    memorySetMouseReporting,
    memoryMouseButtons,
    memoryOfferClipboard,
};

// --- In-memory console input -------------------------------------------------
void queueInputEvent(const InputEvent& event) { memoryQueue.push_back(event); }

namespace {
void queueKey(unsigned char character, unsigned char scanCode, int modifiers) {
    InputEvent e;
    e.kind = EVENT_KEY;
    e.character = character;
    e.scanCode = scanCode;
    e.modifiers = modifiers;
    memoryQueue.push_back(e);
}
}  // namespace

void queueKeyCharacter(unsigned char character, int modifiers) { queueKey(character, 0, modifiers); }

void queueScanKey(unsigned char scanCode, int modifiers) { queueKey(0, scanCode, modifiers); }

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
