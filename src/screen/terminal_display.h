// The real terminal behind the console (ncursesw): only screen/console.cpp
// and input/terminal_input.cpp use it. (Kept apart from console.h, whose
// names clash with curses' macros and functions.)
#pragma once
#include <string>

// Starts curses on the process's terminal; false when it has no terminal or
// curses cannot start (the in-memory console then stands in).
bool terminalDisplayStart();
// The terminal's current size (0 when unknown).
void terminalDisplaySize(int& rows, int& columns);
// Takes a new size: everything is drawn again afterwards.
void terminalDisplayResize(int rows, int columns);
// One cell: a code page 850 byte and its attribute.
void terminalDisplayCell(int row, int column, unsigned char character, unsigned char attribute);
void terminalDisplayCursor(int row, int column, bool visible, int size);
void terminalDisplayRefresh();
// Everything drawn anew on the next refresh (after a child program).
void terminalDisplayTouchAll();
void terminalDisplayBell();
// Raw bytes for the terminal (mouse modes, clipboard), after what is drawn.
void terminalDisplayWrite(const std::string& bytes);
void terminalDisplaySuspend();
void terminalDisplayResume();
void terminalDisplayStop();
bool terminalDisplayHasMouse();
// Whether the terminal takes text for its clipboard (OSC 52).
bool terminalDisplayHasClipboard();

// Signal handling (terminal_signals.cpp): restores the terminal and ends the
// program on SIGINT, SIGTERM and SIGHUP; the text written then is given here
// as bytes prepared beforehand.
// The terminal's modes before curses takes it, for the signal handler.
void saveTerminalModesForSignals();
void installTerminalSignalHandlers(const std::string& emergencyReset);
void removeTerminalSignalHandlers();
// Notes a change of the terminal's size (SIGWINCH).
bool terminalSizeChanged();
// A file descriptor that becomes readable when a signal arrived, so that a
// wait for input wakes up (-1 when none).
int terminalSignalWakeFd();
void drainTerminalSignalWake();
