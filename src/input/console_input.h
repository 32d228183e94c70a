// Raw console input: the events the terminal (or, in tests, the in-memory
// console) delivers, before the key codes of keys.h are made of them.
//
// An event is nothing, a key, or a mouse event. A key carries either its
// character (a code page 850 byte) or, for a key without a character, its PC
// scan code. Every event carries the modifier state it came with; the state
// stays as it was while no event arrives.
//
// Which backend answers is chosen together with the screen backend
// (screen/console.h): the terminal by default, the in-memory console after
// useMemoryConsole(). The queue* calls below feed the in-memory console.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

enum InputEventKind {
    EVENT_NONE = 0,
    EVENT_KEY,
    EVENT_MOUSE_MOVE,      // a move, or a button press (only releases count)
    EVENT_MOUSE_RELEASE,
    EVENT_PASTE            // text pasted through the terminal (decoder only)
};

// Modifier state bits.
enum ModifierBits {
    MOD_LEFT_ALT = 1,
    MOD_RIGHT_ALT = 2,
    MOD_LEFT_CTRL = 4,
    MOD_RIGHT_CTRL = 8,
    MOD_SHIFT = 16
};
constexpr int MOD_ANY_ALT = MOD_LEFT_ALT | MOD_RIGHT_ALT;
constexpr int MOD_ANY_CTRL = MOD_LEFT_CTRL | MOD_RIGHT_CTRL;

struct InputEvent {
    InputEventKind kind = EVENT_NONE;
    unsigned char character = 0;   // code page 850 byte; 0 for a key without one
    unsigned char scanCode = 0;    // for a key without a character
    int modifiers = 0;             // ModifierBits
    std::int16_t button = 0;       // mouse: 1 left, 2 right
    std::int16_t row = 0;          // mouse: 1-based screen cell
    std::int16_t column = 0;
    std::string text;              // EVENT_PASTE: the pasted text in code page 850
    bool operator==(const InputEvent&) const = default;
};

// Reads one event. waitMs 0 looks without waiting; a positive value waits at
// most that long for something to arrive; -1 waits until something arrives.
// Returns false (and an EVENT_NONE event) when nothing arrived. Pasted text
// is put on the clipboard and delivered as Ctrl+V (22).
bool readInputEvent(InputEvent& event, int waitMs);

// Waits until an event can be read (waitMs as above) without taking it.
// True when one is there.
bool waitForInputEvent(int waitMs);

// The modifier state of the last delivered event (ModifierBits).
int inputModifierState();

// The last mouse cell reported (1-based), 0 when none was reported yet.
void mouseCell(std::int16_t& row, std::int16_t& column);

// Mouse reporting of button releases with the cell under the mouse.
void setMouseReporting(bool on);
std::int16_t mouseButtonCount();

// The keyboard's Insert toggle: one program-wide flag, initially off.
bool insertMode();
void setInsertMode(bool on);

// The text clipboard. Text put on it is kept by the program and, on a real
// terminal, offered to the terminal's clipboard too (OSC 52).
std::string clipboardText();
void setClipboardText(const std::string& text);

// --- In-memory console input (tests) --------------------------------------
void queueInputEvent(const InputEvent& event);
void queueKeyCharacter(unsigned char character, int modifiers = 0);
void queueScanKey(unsigned char scanCode, int modifiers = 0);
void queueMouseRelease(std::int16_t button, std::int16_t row, std::int16_t column, int modifiers = 0);
void queueMouseMove(std::int16_t row, std::int16_t column, int modifiers = 0);
// Bytes as a terminal would send them, decoded as the terminal backend does.
void queueInputBytes(const std::string& bytes);
std::size_t queuedInputCount();
void clearInputQueue();
// Called when a wait finds the in-memory queue empty; the hook may queue
// more input (and look at the screen first). When the queue is still empty
// afterwards, an Escape is queued so that a test never hangs, and
// memoryIdleEscapeCount() counts it.
void setMemoryInputIdleHook(std::function<void()> hook);
int memoryIdleEscapeCount();
// Called on every look at the in-memory queue, waiting or not (before the
// idle hook): a test counts the looks between two waits on an empty queue to
// find a loop that never waits.
void setMemoryInputPollHook(std::function<void()> hook);
// Whether mouse reporting is on right now (in-memory console).
bool memoryMouseReporting();
// The number of mouse buttons the in-memory console reports (2 at start).
void setMemoryMouseButtons(std::int16_t count);
