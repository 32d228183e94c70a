// The screen model over the console: the colour table with its code letters
// and colour stack, the current window (a framed rectangle whose interior is
// the origin of window-relative output), frames, windows saved and restored
// through WinPush.tmp in the session's temporary directory, and scrolling a
// region.
#pragma once
#include <cstdint>
#include <string>

#include "screen/console.h"

// Index (0 to 4) of the colour table entry last selected, and the stack of
// saved indexes, one byte each, the last byte on top.
extern std::int16_t currentColour;
extern std::string colourStack;

// Windows pushed and not yet popped, and the current window's rectangle
// (frame rows and columns included); all 0 when there is no window.
extern std::int16_t windowDepth;
extern std::int16_t windowTop, windowLeft, windowBottom, windowRight;

// The name of the window save file, after the session's tempDir.
extern const char* const WINDOW_SAVE_FILE;
// Why the last pushWindow could not save its window (a platform::FileStatus
// of the save file: the temporary folder read-only, missing or full); 0 when
// it was saved, or refused only for its rectangle.
extern int windowSaveStatus;
// The largest row or column a saved window may reach (two digits).
constexpr std::int16_t MAX_SAVED_COORDINATE = 99;

// Frame styles of drawWindowFrame.
constexpr std::int16_t FRAME_BLANK = 0;
constexpr std::int16_t FRAME_SINGLE = 1;
constexpr std::int16_t FRAME_DOUBLE = 2;

// Selects a colour table entry by its code ("h", "n", "r", "u"; "+" saves
// the current entry first, "-" goes back to the entry saved last).
void setColour(const std::string& code);

void locateInWindow(std::int16_t row, std::int16_t column);
std::int16_t windowFirstRow();
std::int16_t windowFirstColumn();
std::int16_t windowLastColumn();

// Draws the current window's frame and blanks its interior in the current
// colours; nothing when there is no window.
void drawWindowFrame(std::int16_t style);

// Saves the rectangle's cells, the cursor and the enclosing window, and
// makes the rectangle the current window. A rectangle outside the screen
// (or upside down, or beyond row or column 99), or a save file that cannot
// be written, changes nothing and leaves no file that was not there (nor a
// longer one); the result then is false, with windowSaveStatus saying why.
bool pushWindow(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right);
// Restores the rectangle saved last, the cursor and the enclosing window. A
// damaged record restores only what can be read, and only on the screen.
void popWindow();

// Scrolls a region given by its corners one less than their screen
// numbers: up with lines > 0, down with lines < 0.
void scrollRegion(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                  std::int16_t lines);

// Back to the state at program start (tests).
void resetScreenState();
