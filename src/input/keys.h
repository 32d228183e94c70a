// Keys and mouse clicks as the module sees them: the 16-bit KeyCode (the
// character's code page 850 byte for character keys, scan code x 256 for
// the others, codes of their own for modified function keys), read by
// pollKey (without waiting) and waitKey (until something arrives). Alt+X and
// Alt+C open the calculator and the calendar from wherever keys are read;
// their result text is then typed through pendingKeys.
#pragma once
#include <cstdint>
#include <string>

using KeyCode = std::int16_t;

// Key codes named by the module.
constexpr KeyCode KC_CTRL_C = 0x0003;
constexpr KeyCode KC_CTRL_G = 0x0007;
constexpr KeyCode KC_BACKSPACE = 0x0008;
constexpr KeyCode KC_TAB = 0x0009;
constexpr KeyCode KC_ENTER = 0x000D;
constexpr KeyCode KC_CTRL_V = 0x0016;
constexpr KeyCode KC_CTRL_Y = 0x0019;
constexpr KeyCode KC_ESCAPE = 0x001B;
constexpr KeyCode KC_SPACE = 0x0020;
constexpr KeyCode KC_EURO = 0x00D5;
constexpr KeyCode KC_SHIFT_TAB = 0x0F00;
constexpr KeyCode KC_ALT_E = 0x1200;
constexpr KeyCode KC_ALT_F = 0x2100;
constexpr KeyCode KC_ALT_X = 0x2D00;
constexpr KeyCode KC_ALT_C = 0x2E00;
constexpr KeyCode KC_F1 = 0x3B00;
constexpr KeyCode KC_F2 = 0x3C00;
constexpr KeyCode KC_F3 = 0x3D00;
constexpr KeyCode KC_F4 = 0x3E00;
constexpr KeyCode KC_F10 = 0x4400;
constexpr KeyCode KC_HOME = 0x4700;
constexpr KeyCode KC_UP = 0x4800;
constexpr KeyCode KC_PGUP = 0x4900;
constexpr KeyCode KC_LEFT = 0x4B00;
constexpr KeyCode KC_CENTRE = 0x4C00;
constexpr KeyCode KC_RIGHT = 0x4D00;
constexpr KeyCode KC_END = 0x4F00;
constexpr KeyCode KC_DOWN = 0x5000;
constexpr KeyCode KC_PGDN = 0x5100;
constexpr KeyCode KC_INSERT = 0x5200;
constexpr KeyCode KC_DELETE = 0x5300;
constexpr KeyCode KC_SHIFT_F1 = 0x5400;
constexpr KeyCode KC_CTRL_F1 = 0x5E00;
constexpr KeyCode KC_ALT_F1 = 0x6800;
constexpr KeyCode KC_CTRL_LEFT = 0x7300;
constexpr KeyCode KC_CTRL_RIGHT = 0x7400;
constexpr KeyCode KC_CTRL_HOME = 0x7700;
constexpr KeyCode KC_F11 = static_cast<KeyCode>(0x8500);
constexpr KeyCode KC_F12 = static_cast<KeyCode>(0x8600);

// A mouse click in the form the field editor and the form engine carry it:
// -(column x 100 + row), screen cells. A click beyond the console's largest
// size (on a wider or taller terminal) counts as one in column 100 or row 0,
// cells of no field, so that every click is a code from -100 to -10099,
// apart from the keys whose codes are negative too (F11, F12 and their
// variants, 0x8500 and up).
KeyCode clickCode(std::int16_t row, std::int16_t column);
bool isClickCode(KeyCode code);
// The screen cell of a click code.
void clickCell(KeyCode code, int& row, int& column);

// Keys still to be delivered, one byte per poll, before the console is read.
extern std::string pendingKeys;

enum MouseMode { MOUSE_INITIAL, MOUSE_ON, MOUSE_OFF, MOUSE_ABSENT };
extern MouseMode mouseMode;

// The pop-ups the hot keys open: each returns the text to be typed (empty
// for none). Until a pop-up is installed its hot key opens nothing.
using PopupProcedure = std::string (*)();
extern PopupProcedure calculatorPopup;  // Alt+X
extern PopupProcedure calendarPopup;    // Alt+C
extern bool calculatorOpen;
extern bool calendarOpen;

// How long, on a real terminal, a composition of Alt + keypad digits waits
// for its next digit (the terminal does not report that Alt was let go).
constexpr int COMPOSE_WAIT_MS = 1000;

// Looks at the input once. code 0 with button 0: nothing happened.
void pollKey(KeyCode& code, std::int16_t& button, std::int16_t& row, std::int16_t& column);
// Waits until a key or a click arrives (a click as column x 256 +
// button x 64 + row, beyond the console in column 100 or row 0 as for clickCode, so
// that both bytes are never 0 and a click never reads as a key). The wait
// blocks on the input: it uses no processor.
KeyCode waitKey();

// The code of a key as the modifier state changes it: F1..F12 with Alt,
// Ctrl or Shift, and Ctrl with Home, Left and Right.
KeyCode adjustKeyCode(KeyCode code, int modifiers);
// The code of a key read directly from the console (no hot keys, no
// adjustment): waits until a key arrives. Used by the help viewer.
KeyCode readConsoleKey();
// Drops the keys and clicks typed ahead (and a pop-up's text not yet
// typed), so that a message is not answered before it shows.
void dropTypedKeys();
// Back to the state at program start (tests).
void resetKeyInput();
