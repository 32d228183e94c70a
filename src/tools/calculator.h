// The calculator pop-up (Alt+X): a desk calculator with a paper tape,
// working by immediate execution (each operator applies the pending one to
// the running result and the number just entered, left to right). Its whole
// state is kept between openings in QUBCALC.TMP of the terminal's directory.
// On accept it returns the figure in hundredths as the text typed into the
// field being edited.
#pragma once
#include <cstdint>
#include <string>

#include "input/keys.h"

constexpr std::int16_t TAPE_SLOTS = 22;
// The box: 26 columns wide, its left edge on columns 1 to 55.
constexpr std::int16_t CALCULATOR_WIDTH = 26;
constexpr std::int16_t CALCULATOR_LAST_COLUMN = 55;
// The most decimals a number on the display or the tape carries.
constexpr std::int16_t CALCULATOR_MAX_DECIMALS = 15;
// The most significant digits shown: what a double holds. A figure with
// more is shown as the "!" fill.
constexpr long CALCULATOR_MAX_DIGITS = 15;

extern const char* const CALCULATOR_FILE;  // "QUBCALC.TMP", after terminalDir

struct TapeLine {
    double value = 0;
    std::int16_t decimalFlag = 0;  // -1 true, 0 false
    std::int16_t decimals = 0;
    char operation = ' ';  // "+", "-", "*", "/", "=", "%", "R" or a blank
};

struct CalculatorState {
    std::int16_t boxColumn = 1;
    std::int16_t firstTapeSlot = 23;  // 23: the tape is empty
    double display = 0;
    double accumulator = 0;
    std::int16_t clearedFlag = -1;
    std::int16_t entryFlag = 0;
    std::int16_t decimalFlag = 0;
    std::int16_t decimals = 0;
    std::string lastKey;
    std::string pendingOperator;
    TapeLine tape[TAPE_SLOTS + 1];  // slots 1 to 22; 22 is the newest
    // Of the opening, not saved:
    bool closed = false;
    std::string result;
};

// The mask of a number on the display or the tape: 22 characters, "-", the
// integer positions, and "." with one "9" per decimal when decimalFlag is set.
std::string calculatorMask(std::int16_t decimalFlag, std::int16_t decimals);

// Whether a figure with that many decimals has at most the digits the
// display shows (15 significant) and is a finite number.
bool calculatorFigureFits(double value, std::int16_t decimals);
// A figure through its mask, or the mask's width of "!" when it does not fit.
std::string calculatorFigure(double value, std::int16_t decimalFlag, std::int16_t decimals);

// The state kept in the file (start values when it is missing; start values
// field by field for whatever cannot be read).
void loadCalculator(CalculatorState& state, const std::string& path);
// The state parsed from the file's contents.
void parseCalculatorText(CalculatorState& state, const std::string& text);
// The file's contents for a state.
std::string calculatorText(const CalculatorState& state);
// Writes the state to a new file beside the old one and puts it in its
// place, so that the file always holds a whole state. 0 on success.
int saveCalculator(const CalculatorState& state, const std::string& path);

// Puts the box's window on the window stack at the state's column and draws
// the box; false (nothing drawn) when the window is refused. Takes it off.
bool openCalculatorBox(const CalculatorState& state);
void closeCalculatorBox();

// Acts on one key (the tape and the box are redrawn as they change; the
// display line is drawn by drawCalculatorDisplay).
void calculatorKey(CalculatorState& state, KeyCode key);
// The tape rows with their borders and the bottom border.
void drawCalculator(const CalculatorState& state);
// Row 24: the display.
void drawCalculatorDisplay(const CalculatorState& state);
// The figure in hundredths typed on accept ('800' for 8, '12.5' for 0.125);
// empty when the figure does not fit the display (the "!" fill), which F
// then refuses with the warning beep.
std::string calculatorResult(const CalculatorState& state);

// Opens the calculator, runs it until F or Escape, saves its state and
// returns the result text or the empty text. On a console smaller than
// 80 x 25 it only beeps and returns the empty text. The field editor's exit
// keys are as the calculator found them when it closes.
std::string showCalculator();
