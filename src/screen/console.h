// The console: the one text screen everything of the module is shown on.
//
// How to use it
// - The first console call starts the terminal backend (ncursesw on the
//   process's terminal). When standard input or output is not a terminal,
//   or the terminal cannot be started, an in-memory console of 25 x 80
//   stands in, so that nothing fails for lack of a screen.
// - useMemoryConsole(rows, columns): tests select the in-memory console
//   (cells, cursor, colours, an input queue, a clipboard, a bell count) with
//   its size; calling it again starts a fresh one. Input for it is queued
//   with the queue* calls of input/console_input.h.
// - suspendConsole() / resumeConsole(): around a child program that takes
//   the terminal; the terminal is given back in its normal state and, after
//   the child, the screen shows again what it showed before.
//   runProgramOnConsole() does the three steps.
// - restoreTerminal(): puts the terminal back in its normal state for good
//   (normal end). It is also done at exit and, through the signal handlers
//   installed with the terminal backend, on SIGINT, SIGTERM and SIGHUP.
//
// Coordinates are 1-based (row 1, column 1 at the top-left). Characters are
// code page 850 bytes; an attribute is foreground + 16 x background with the
// PC console colour numbers 0 to 15 (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9 to 15 the bright ones).
// The window-save file holds coordinates in two digits, so the console is
// presented as at most 99 rows and 99 columns whatever the terminal's size,
// unless a program that saves no windows there lifts the limit
// (setConsoleSizeLimit: the print program's viewer uses the whole terminal).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr std::int16_t MAX_CONSOLE_ROWS = 99;
constexpr std::int16_t MAX_CONSOLE_COLUMNS = 99;
// The most the limit can be lifted to.
constexpr std::int16_t MAX_TERMINAL_ROWS = 1000;
constexpr std::int16_t MAX_TERMINAL_COLUMNS = 1000;
constexpr std::int16_t DEFAULT_CURSOR_SIZE = 25;

struct ConsoleCell {
    unsigned char character = ' ';
    unsigned char attribute = 7;
    bool operator==(const ConsoleCell&) const = default;
};

// --- Backend selection and terminal life -----------------------------------
void useMemoryConsole(std::int16_t rows, std::int16_t columns);
// Whether the real terminal is in use (false for the in-memory console).
bool consoleIsTerminal();
void suspendConsole();
void resumeConsole();
void restoreTerminal();
// Starts a program (platform::runProgram) with the console suspended.
[[nodiscard]] int runProgramOnConsole(const std::vector<std::string>& argv, int* exitCode);

// Called after the console has taken a new size of the terminal (a resize
// while the program runs) and shown its screen again; installed at start-up
// by whoever lays the screen out anew for a new size.
using ConsoleResizeProcedure = void (*)();
extern ConsoleResizeProcedure consoleResized;

// The smallest size the program's screens are drawn for, installed at
// start-up (rows or columns 0: none, as at start). While the terminal is
// smaller, the console keeps its screen at least that large and as it is:
// everything written meanwhile goes to the screen kept, the terminal shows
// only the notice (code page 850 text laid out word by word and centred, in
// noticeAttribute on blanks in blankAttribute), and what is typed is dropped.
// When the terminal is large enough again it shows the screen kept, every
// window, text and the cursor as they were.
void setConsoleMinimumSize(std::int16_t rows, std::int16_t columns, const std::string& notice,
                           unsigned char noticeAttribute, unsigned char blankAttribute);
// The largest size the console presents (at start MAX_CONSOLE_ROWS x
// MAX_CONSOLE_COLUMNS; at most MAX_TERMINAL_ROWS x MAX_TERMINAL_COLUMNS): a
// larger terminal shows the top-left part. Takes effect at once.
void setConsoleSizeLimit(std::int16_t rows, std::int16_t columns);
// Whether the terminal is smaller than that now (its notice is shown).
bool consoleTooSmall();

// --- Output ------------------------------------------------------------------
// The size of the visible window, read each time (at most the size limit).
std::int16_t screenRows();
std::int16_t screenColumns();
// A coordinate outside the screen leaves that coordinate of the cursor as
// it was.
void locate(std::int16_t row, std::int16_t column);
// Writes the characters from the cursor in the current colours; the cursor
// advances (to the next row after the last column; no scrolling).
void print(const std::string& text);
void printBlanks(std::int16_t n);
// Column 1 of the next row; on the last row the screen scrolls up one row.
void newLine();
// A value above 15 leaves that component as it was.
void setConsoleColours(std::int16_t foreground, std::int16_t background);
std::int16_t consoleForeground();
std::int16_t consoleBackground();
std::int16_t cursorRow();
std::int16_t cursorColumn();
// The byte and attribute written to the cell; a blank in light grey on
// black outside the screen.
ConsoleCell readCell(std::int16_t row, std::int16_t column);
// Scrolls the rectangle (1-based, inclusive) by lines rows: up when lines is
// positive, down when negative. Vacated cells become blanks in the current
// colours; what moves out of the rectangle is lost. Corners are clamped to
// the screen.
void scrollRectangle(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                     std::int16_t lines);
void cursorOff();
void cursorOn();                              // default size
void cursorOnWithSize(std::int16_t percent);  // kept between 10 and 99
bool cursorVisible();
std::int16_t cursorSize();
// Blanks in the current colours everywhere; cursor to (1, 1).
void clearScreen();
// The warning beep.
void beep();
int bellCount();
// Makes what was written visible now (output is otherwise shown at the
// latest when input is read).
void flushConsole();

// The whole screen as code page 850 text, one string per row (tests).
std::vector<std::string> screenText();

// --- The in-memory console's display (tests) ---------------------------------
// The in-memory console has no device size of its own until a test gives it
// one: from then on it behaves as a terminal of that size that has just been
// resized, and keeps what the console shows on it.
void setMemoryDisplaySize(std::int16_t rows, std::int16_t columns);
// What its display shows, one string per row, and its cursor.
std::vector<std::string> memoryDisplayText();
ConsoleCell memoryDisplayCell(std::int16_t row, std::int16_t column);
void memoryDisplayCursor(std::int16_t& row, std::int16_t& column, bool& visible);
