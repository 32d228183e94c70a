// The console's backend: the display and the raw input of one kind of
// console (the real terminal, or the in-memory console of the tests) as one
// record of procedures. The console chooses the backend once when it starts
// and from then on reaches the display and the input only through it.
// Only the parts of the console (screen/console.cpp, input/console_input.cpp
// and the two backends) use this header.
#pragma once
#include <cstdint>
#include <string>

#include "input/console_input.h"

// What a wait for input ended with.
enum InputWait {
    INPUT_WAIT_TIMEOUT = 0,  // the time passed with nothing to read
    INPUT_WAIT_READY,        // an event can be taken
    INPUT_WAIT_WOKEN         // a signal woke the wait (the size may have changed)
};

struct ConsoleBackend {
    // Whether this is the process's real terminal.
    bool isTerminal;
    // Whether a pause in which nothing arrives counts as the release of the
    // modifier keys (a terminal never reports that Alt was let go).
    bool pauseReleasesModifiers;

    // --- Life ----------------------------------------------------------------
    // Takes the device; false when it cannot (the next backend is tried).
    bool (*start)();
    // Forgets all queued input and input state: a fresh console.
    void (*reset)();
    // Around a child program that takes the device, and for good at the end.
    // resume leaves everything to be drawn anew.
    void (*suspend)();
    void (*resume)();
    void (*stop)();

    // --- Display ---------------------------------------------------------------
    // The device's size now (0 when unknown or when the device has none).
    void (*size)(int& rows, int& columns);
    // A size change noted since the last call (the flag is cleared).
    bool (*takeSizeChange)();
    void (*resize)(int rows, int columns);
    void (*cell)(int row, int column, unsigned char character, unsigned char attribute);
    void (*cursor)(int row, int column, bool visible, int size);
    void (*refresh)();
    void (*bell)();

    // --- Input -----------------------------------------------------------------
    // Waits (waitMs as readInputEvent) until an event can be taken.
    InputWait (*wait)(int waitMs);
    // Takes the next event; false when there is none.
    bool (*take)(InputEvent& event);
    void (*setMouseReporting)(bool on);
    std::int16_t (*mouseButtons)();
    // Offers text to the device's own clipboard.
    void (*offerClipboard)(const std::string& cp850Text);
};

extern const ConsoleBackend terminalConsoleBackend;  // input/terminal_input.cpp
extern const ConsoleBackend memoryConsoleBackend;    // input/memory_input.cpp

// The backend in use; the console is started first when it is not yet.
const ConsoleBackend& consoleBackend();

// Clears the input state the backends share (modifiers, the mouse cell,
// the Insert toggle, the clipboard): part of a fresh in-memory console.
void resetConsoleInputState();
