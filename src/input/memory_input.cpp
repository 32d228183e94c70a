// The in-memory console's backend (tests): a display that keeps what is
// shown on it once a test has given it a size (until then the console's
// screen model is all there is to see), and an input queue fed by the queue*
// calls of console_input.h.
#include <deque>
#include <functional>
#include <vector>

#include "input/console_input.h"
#include "input/key_decoder.h"
#include "screen/console.h"
#include "screen/console_backend.h"

namespace {

// The display: rows x columns cells (none until a test sets a size).
struct MemoryDisplay {
    int rows = 0, columns = 0;
    std::vector<ConsoleCell> cells;
    bool sizeChanged = false;
    int cursorRow = 1, cursorColumn = 1;
    bool cursorVisible = false;
};
MemoryDisplay display;

std::deque<InputEvent> memoryQueue;
KeyDecoder memoryDecoder;
std::function<void()> idleHook;
std::function<void()> pollHook;
int idleEscapes = 0;
bool memoryMouseOn = false;
std::int16_t memoryButtons = 2;

bool memoryStart() { return true; }

void memoryReset() {
    memoryQueue.clear();
    memoryDecoder = KeyDecoder();
    idleHook = nullptr;
    pollHook = nullptr;
    idleEscapes = 0;
    memoryMouseOn = false;
    memoryButtons = 2;
    display = MemoryDisplay();
    resetConsoleInputState();
}

void memoryNothing() {}
void memorySize(int& rows, int& columns) {
    rows = display.rows;
    columns = display.columns;
}
bool memorySizeChange() {
    const bool changed = display.sizeChanged;
    display.sizeChanged = false;
    return changed;
}
// A terminal that takes a new size is cleared.
void memoryResize(int, int) { display.cells.assign(display.cells.size(), ConsoleCell{' ', 7}); }
void memoryCell(int row, int column, unsigned char character, unsigned char attribute) {
    if (row < 1 || row > display.rows || column < 1 || column > display.columns) return;
    display.cells[static_cast<std::size_t>((row - 1) * display.columns + (column - 1))] = ConsoleCell{character, attribute};
}
void memoryCursor(int row, int column, bool visible, int) {
    display.cursorRow = row;
    display.cursorColumn = column;
    display.cursorVisible = visible;
}

// A wait without end on an empty queue asks the idle hook for more input;
// when there is still none, an Escape comes so that a test never hangs.
InputWait memoryWait(int waitMs) {
    if (pollHook) pollHook();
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
void setMemoryInputPollHook(std::function<void()> hook) { pollHook = std::move(hook); }
int memoryIdleEscapeCount() { return idleEscapes; }
bool memoryMouseReporting() { return memoryMouseOn; }
void setMemoryMouseButtons(std::int16_t count) { memoryButtons = count; }

// --- In-memory console display ---------------------------------------------
void setMemoryDisplaySize(std::int16_t rows, std::int16_t columns) {
    consoleBackend();  // the console started first: starting resets the display
    display.rows = rows > 0 ? rows : 0;
    display.columns = columns > 0 ? columns : 0;
    display.cells.assign(static_cast<std::size_t>(display.rows * display.columns), ConsoleCell{' ', 7});
    display.sizeChanged = true;
}

std::vector<std::string> memoryDisplayText() {
    std::vector<std::string> out;
    for (int r = 0; r < display.rows; ++r) {
        std::string line;
        for (int c = 0; c < display.columns; ++c)
            line += static_cast<char>(display.cells[static_cast<std::size_t>(r * display.columns + c)].character);
        out.push_back(line);
    }
    return out;
}

ConsoleCell memoryDisplayCell(std::int16_t row, std::int16_t column) {
    if (row < 1 || row > display.rows || column < 1 || column > display.columns) return ConsoleCell{' ', 7};
    return display.cells[static_cast<std::size_t>((row - 1) * display.columns + (column - 1))];
}

void memoryDisplayCursor(std::int16_t& row, std::int16_t& column, bool& visible) {
    row = static_cast<std::int16_t>(display.cursorRow);
    column = static_cast<std::int16_t>(display.cursorColumn);
    visible = display.cursorVisible;
}
