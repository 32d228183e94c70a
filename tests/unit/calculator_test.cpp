// The calculator pop-up on the in-memory console: key sequences and their
// result texts, the clears, the tape and the box on the screen, and
// QUBCALC.TMP written, read back and read damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "input/field_editor.h"
#include "memory_screen.h"
#include "platform/files.h"
#include "platform/tempfiles.h"
#include "text/mask.h"
#include "text/packed.h"
#include "tools/calculator.h"
#include "tools/calendar.h"

using testing_support::MemoryScreen;

namespace {

constexpr char V = '\xB3';  // the box's vertical line

// Keys written as text: "<" Left, ">" Right, "\b" Backspace, "\r" Enter.
std::vector<KeyCode> keyCodes(const std::string& keys) {
    // Each character becomes one key code. Characters other than the two arrow marks are cast
    // through unsigned char first, so a byte above 127 gives a code from 128 to 255 rather than a
    // negative one.
    std::vector<KeyCode> codes;
    for (char c : keys) {
        if (c == '<') codes.push_back(KC_LEFT);
        else if (c == '>') codes.push_back(KC_RIGHT);
        else codes.push_back(static_cast<KeyCode>(static_cast<unsigned char>(c)));
    }
    return codes;
}

// Codes from 1 to 255 go into the queue as typed characters. Anything else goes in as a scan key
// built from bits 8 to 15 of the 16-bit code; in practice that means the arrow codes, and also a
// NUL, which fails the first test.
void queueKeys(const std::string& keys) {
    for (KeyCode k : keyCodes(keys)) {
        if (k > 0 && k < 256) queueKeyCharacter(static_cast<unsigned char>(k));
        else queueScanKey(static_cast<unsigned char>(static_cast<std::uint16_t>(k) >> 8));
    }
}

// Each test gets a memory console and a session whose root and terminal directories are the test's
// own directory, so QUBCALC.TMP is read and written there. The session and the number and
// field-editor settings are put back afterwards.
class Calculator : public MemoryScreen {
  protected:
    void SetUp() override {
        MemoryScreen::SetUp();
        // Copied before any field is changed, so TearDown can restore the whole session in one
        // assignment.
        savedSession = session;
        session.rootDir = dir.path() + "/";  // no Vurn.ini: "'" and "." as decimal and thousands characters
        session.terminalDir = dir.path() + "/";
        // Reset only once the directories point at the empty test directory, the state that the
        // display tests' "'" and "." depend on.
        resetNumberSettings();
        resetFieldEditor();
    }
    void TearDown() override {
        // Hooks are cleared first. Idle hooks set by the tests capture the test body's locals by
        // reference and must not run once those are gone.
        setMemoryInputIdleHook(nullptr);
        platform::setFileFaultHook(nullptr);
        // Closes any box a test left open before the screen it was drawn on is torn down.
        closeCalculatorBox();
        session = savedSession;
        resetNumberSettings();
        resetFieldEditor();
        MemoryScreen::TearDown();
    }
    // A fresh calculator (or the given state) in its box, then the keys.
    void press(const std::string& keys) {
        // Keys go straight to calculatorKey, not through the input queue, so open must come first
        // for the drawing checks. State carries over between calls, which lets a test press keys
        // in several steps.
        for (KeyCode k : keyCodes(keys)) calculatorKey(state, k);
    }
    void open() {
        // Closing first keeps a single box on the screen when a loop opens one box per case.
        closeCalculatorBox();
        ASSERT_TRUE(openCalculatorBox(state));
    }
    // The calculator's file in the test directory, the path loadCalculator and saveCalculator are
    // given.
    std::string path() const { return dir.file("QUBCALC.TMP"); }
    // A tape or display row as "value|operator" with the value's blanks removed.
    static std::string boxRow(int row, int column = 1) {
        // Worked example: for a row of one border, 21 blanks, "8", blank, blank, border,
        // text.substr(1, 22) is 21 blanks plus "8" and column 24 is blank, so the result is "8| ".
        // A tape line "5" with "+" gives "5|+".
        const std::string text = rowText(row, column, CALCULATOR_WIDTH);
        std::string value = text.substr(1, 22);
        // An all-blank value makes find_first_not_of return npos, and erase(0, npos) leaves it
        // empty, giving "|" plus the operator.
        value.erase(0, value.find_first_not_of(' '));
        return value + "|" + text.substr(24, 1);
    }
    Session savedSession;
    // The calculator under test. Press and open act on it, and loops replace it with a fresh
    // CalculatorState for each case.
    CalculatorState state;
};

// In every case the result text is the display times 100, with a point only when a fraction
// remains: 0.125 gives "12.5" and 0.0001 gives "0.01". R rounds to two decimals with ties going to
// the even digit, so 0.125 and 0.625 become 0.12 and 0.62, while 0.375 and 0.875 become 0.38 and
// 0.88. 200+10% and 200-10% give 220 and 180, and 200*10% gives 20.
TEST_F(Calculator, SequencesAndTheirResultTexts) {
    // Display and decimals are compared with the state's fields, result with calculatorResult.
    // Decimals counts the fraction digits the display holds: 3 for 0.125, 14 for 10/3 and 0 for
    // "1.".
    struct Case {
        const char* keys;
        double display;
        int decimals;
        const char* result;
    } cases[] = {
        {"5+3=", 8, 0, "800"},
        {"10/4=", 2.5, 1, "250"},
        {"1/8=", 0.125, 3, "12.5"},
        {"2.3", 2.3, 1, "230"},
        {"12-20=", -8, 0, "800"},
        {"200+10%=", 220, 0, "22000"},
        {"200-10%=", 180, 0, "18000"},
        {"200*10%=", 20, 0, "2000"},
        {"50%", 0.5, 1, "50"},
        {"1/8=R", 0.12, 2, "12"},
        {"3/8=R", 0.38, 2, "38"},
        {"5/8=R", 0.62, 2, "62"},
        {"7/8=R", 0.88, 2, "88"},
        {"123\b", 12, 0, "1200"},
        {"1.25\b\b\b", 1, 0, "100"},
        {"4.350\b", 4.35, 2, "435"},
        {"5++", 10, 0, "1000"},
        {"5+=", 5, 0, "500"},
        {"5+3\r", 8, 0, "800"},
        {"10/3=", 3.33333333333333, 14, "333.333333333333"},
        {"2*3+4*5=", 50, 0, "5000"},  // left to right, no precedence
        {"5T", -5, 0, "500"},
        {"0.0001=", 0.0001, 4, "0.01"},
        {"0.001=", 0.001, 3, "0.1"},
        {"0", 0, 0, "0"},
        {"", 0, 0, "0"},
        {"1.", 1, 0, "100"},
        {"1.5*2=", 3, 0, "300"},
        {"0.1+0.2=", 0.3, 1, "30"},
        {"x9", 9, 0, "900"},       // keys outside the table do nothing
        {"1/8=r", 0.12, 2, "12"},  // letters in either case
        {"5+3c", 5, 0, "500"},
        {"5t", -5, 0, "500"},
        {"1/8=\b", 0.12, 2, "12"},  // Backspace on a result
        // Digits typed after T grow the negative figure, as they grow a
        // positive one.
        {"5T3", -53, 0, "5300"},
        {"5T3+10=", -43, 0, "4300"},
        {"1.5T2", -1.52, 2, "152"},
        {"12T3\b", -12, 0, "1200"},
    };
    // Each case starts from a new state and a newly opened box, so no value, tape line or pending
    // operator carries over.
    for (const Case& c : cases) {
        state = CalculatorState();
        open();
        press(c.keys);
        // A tolerance is needed because 10/3 and 0.1+0.2 are not exact in a double.
        EXPECT_NEAR(state.display, c.display, 1e-12) << c.keys;
        EXPECT_EQ(state.decimals, c.decimals) << c.keys;
        EXPECT_EQ(calculatorResult(state), c.result) << c.keys;
        // None of these keys accepts or leaves, so the box is still open after each sequence.
        EXPECT_FALSE(state.closed) << c.keys;
    }
}

// 5+3= commits three tape lines into slots 20 to 22: 5 with +, 3 with =, and the result 8 with a
// blank. firstTapeSlot 20 is the first slot shown. The frame rows are row 19 above it, row 23
// below slot 22 and row 25 under the display row 24.
TEST_F(Calculator, TapeOfFivePlusThree) {
    open();
    press("5+3=");
    EXPECT_EQ(state.firstTapeSlot, 20);
    EXPECT_EQ(rowText(19, 1, 26), "\xDA" + std::string(24, '\xC4') + "\xBF");
    EXPECT_EQ(boxRow(20), "5|+");
    EXPECT_EQ(boxRow(21), "3|=");
    EXPECT_EQ(boxRow(22), "8| ");
    EXPECT_EQ(rowText(23, 1, 26), "\xC3" + std::string(24, '\xC4') + "\xB4");
    EXPECT_EQ(rowText(25, 1, 26), "\xC0" + std::string(24, '\xC4') + "\xD9");
    // The display row holds the value right-aligned, then the operator column, which is blank here
    // after =.
    drawCalculatorDisplay(state);
    EXPECT_EQ(rowText(24, 1, 26), V + std::string(21, ' ') + "8  " + V);
}

// The empty directory leaves "'" as the decimal character and "." as the thousands character in
// the 22-character display.
TEST_F(Calculator, DisplayThroughTheMaskWithTheInstallationCharacters) {
    struct Case {
        const char* keys;
        const char* shown;  // 22 characters
    } cases[] = {
        {"1234567.5", "           1.234.567'5"},
        {"1234567.", "            1.234.567'"},
        {"12-20=", "-                    8"},  // the sign keeps its place on the left
        {"1/8=", "                 0'125"},
    };
    // A point typed with no digits after it is still shown, and a minus goes to the first column
    // however short the number is.
    for (const Case& c : cases) {
        state = CalculatorState();
        open();
        press(c.keys);
        drawCalculatorDisplay(state);
        EXPECT_EQ(rowText(24, 2, 22), c.shown) << c.keys;
    }
}

// At most the 15 significant digits a double holds: more is the "!" fill
// on the display and the tape, F refuses it with a beep, a sixteenth digit
// typed is refused with a beep, and a negative result gets no more digits
// than a positive one.
TEST_F(Calculator, NoMoreDigitsThanADoubleHolds) {
    // Beeps counts only the bells during the keys; the F afterwards adds one more when it is
    // refused. 99999999999 squared is about 1e22, 22 digits, so it shows the fill. Fifteen nines
    // are kept and a sixteenth is refused. 1.23456789012345678 keeps 15 digits, 1 and 14 decimals,
    // and each of the last three digits beeps.
    struct Case {
        const char* keys;
        const char* shown;   // the display, 22 characters
        const char* result;  // typed on accept; empty: F refused
        int beeps;
    } cases[] = {
        {"99999999999*99999999999=", "!!!!!!!!!!!!!!!!!!!!!!", "", 0},
        {"999999999999999", "   999.999.999.999.999", "99999999999999900", 0},
        {"9999999999999999", "   999.999.999.999.999", "99999999999999900", 1},
        {"999999999999999+1=", "!!!!!!!!!!!!!!!!!!!!!!", "", 0},
        {"1.23456789012345678", "      1'23456789012345", "123.456789012345", 3},
        {"0-1234567890.123=", "-    1.234.567.890'123", "123456789012.3", 0},
        {"0-98765432109.8765=", "-  98.765.432.109'8765", "9876543210987.65", 0},
        {"99999999999999.9R", "  99.999.999.999.999'9", "9999999999999990", 0},
        {"12345678901234.5R", "  12.345.678.901.234'5", "1234567890123450", 0},
        {"1234567890123.45", "  1.234.567.890.123'45", "123456789012345", 0},
    };
    for (const Case& c : cases) {
        state = CalculatorState();
        open();
        // Bells are counted as a difference because the count runs on across cases.
        const int bells = bellCount();
        press(c.keys);
        drawCalculatorDisplay(state);
        EXPECT_EQ(rowText(24, 2, 22), c.shown) << c.keys;
        EXPECT_EQ(calculatorResult(state), c.result) << c.keys;
        EXPECT_EQ(bellCount() - bells, c.beeps) << c.keys;
        // F accepts and closes only when there is a result text; on the fill it beeps and the box
        // stays open.
        press("F");
        EXPECT_EQ(state.closed, *c.result != '\0') << c.keys;
        EXPECT_EQ(bellCount() - bells, c.beeps + (*c.result ? 0 : 1)) << c.keys;
    }
    // The tape shows the product as the fill too, its factors as typed.
    state = CalculatorState();
    open();
    press("99999999999*99999999999=");
    // The 11-digit factors are within the limit, so the tape shows them with thousands dots while
    // the product line is the fill.
    EXPECT_EQ(boxRow(20), "99.999.999.999|*");
    EXPECT_EQ(boxRow(21), "99.999.999.999|=");
    EXPECT_EQ(boxRow(22), std::string(22, '!') + "| ");
}

// Each C clears one level more. The first drops the 3 being typed and shows the accumulator 5 with
// + still pending. The second zeroes everything and commits 5 with + to slot 22. The third hides
// the whole tape by moving firstTapeSlot past the last slot.
TEST_F(Calculator, ThreeLevelsOfClear) {
    // A patterned screen makes it possible to check the cells given back when the box shrinks.
    fillPattern();
    const std::vector<std::string> under = screenText();
    open();
    press("5+3");
    press("C");  // the entry
    EXPECT_EQ(state.display, 5);
    EXPECT_EQ(state.entryFlag, 0);
    EXPECT_EQ(state.pendingOperator, "+");
    press("C");  // everything
    EXPECT_EQ(state.display, 0);
    EXPECT_EQ(state.accumulator, 0);
    EXPECT_EQ(state.pendingOperator, "");
    EXPECT_EQ(state.clearedFlag, -1);
    EXPECT_EQ(state.firstTapeSlot, 22);
    EXPECT_EQ(boxRow(22), "5|+");
    press("C");  // the tape
    EXPECT_EQ(state.firstTapeSlot, 23);
    EXPECT_EQ(state.tape[22].value, 5);  // kept, no longer shown
    // Rows 1 to 22 show again what was under the box; the box's width is 26 columns from column 1.
    for (int r = 1; r <= 22; ++r)
        EXPECT_EQ(rowText(r, 1, 26), under[static_cast<std::size_t>(r - 1)].substr(0, 26)) << r;
    // Row 23 now holds the same line that headed the tape at row 19 in TapeOfFivePlusThree.
    EXPECT_EQ(rowText(23, 1, 26), "\xDA" + std::string(24, '\xC4') + "\xBF");

    // A fresh calculator: the second C already empties the tape.
    state = CalculatorState();
    // firstTapeSlot is set by hand so that three slots show. The C that clears the typed 5 leaves
    // it unchanged.
    state.firstTapeSlot = 20;
    open();
    press("5C");
    EXPECT_EQ(state.firstTapeSlot, 20);
    press("C");
    EXPECT_EQ(state.firstTapeSlot, 23);
}

// Each "i+" commits one line. After 25 of them the newest, 25, sits in slot 22 and slot 1 holds 4,
// so entries 1 to 3 are held nowhere. Only 21 slots fit on the screen: firstTapeSlot 2 shows
// entries 5 to 25 on rows 2 to 22, with row 1 heading the frame.
TEST_F(Calculator, TapeShowsTheNewestTwentyOneLines) {
    open();
    for (int i = 1; i <= 25; ++i) press(std::to_string(i) + "+");
    EXPECT_EQ(state.firstTapeSlot, 2);
    EXPECT_EQ(rowText(1, 1, 26), "\xDA" + std::string(24, '\xC4') + "\xBF");
    EXPECT_EQ(boxRow(2), "5|+");
    EXPECT_EQ(boxRow(22), "25|+");
    EXPECT_EQ(state.tape[1].value, 4);  // held but not shown
    EXPECT_EQ(rowText(23, 1, 26), "\xC3" + std::string(24, '\xC4') + "\xB4");
}

// Left from column 1 wraps to column 55, where the 26-column box ends on column 80, and Right from
// 55 wraps back to 1. Ctrl+Right and Ctrl+Left move it one column here. The cells the box leaves
// are given back at once, and the move keeps a single window, so windowDepth stays 1.
TEST_F(Calculator, BoxMovesAndWrapsAround) {
    fillPattern();
    const std::vector<std::string> under = screenText();
    open();
    press("5+");
    press("<");
    EXPECT_EQ(state.boxColumn, 55);
    EXPECT_EQ(rowText(25, 55, 26), "\xC0" + std::string(24, '\xC4') + "\xD9");
    EXPECT_EQ(boxRow(22, 55), "5|+");
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(rowText(r, 1, 26), under[static_cast<std::size_t>(r - 1)].substr(0, 26)) << r;
    press(">");
    EXPECT_EQ(state.boxColumn, 1);
    EXPECT_EQ(boxRow(22, 1), "5|+");
    calculatorKey(state, KC_CTRL_RIGHT);
    EXPECT_EQ(state.boxColumn, 2);
    calculatorKey(state, KC_CTRL_LEFT);
    EXPECT_EQ(state.boxColumn, 1);
    EXPECT_EQ(windowDepth, 1);
    closeCalculatorBox();
    // Closing gives back the whole screen as it was before open.
    EXPECT_EQ(screenText(), under);
}

// 1/0 gives infinity and 0/0 gives a NaN. Whatever follows, the display stays non-finite, shows as
// 22 "!" and has no result text. The two C then bring back zeros, and the calculator still works:
// 7+1= gives 8.
TEST_F(Calculator, DivisionByZeroAndOverflowNeverHang) {
    struct Case {
        const char* keys;
    } cases[] = {{"1/0="}, {"0/0="}, {"1/0+5="}, {"1/0=R"}, {"1/0=%"}, {"1/0=T"}};
    for (const Case& c : cases) {
        state = CalculatorState();
        open();
        press(c.keys);
        drawCalculatorDisplay(state);
        EXPECT_FALSE(std::isfinite(state.display)) << c.keys;
        EXPECT_EQ(rowText(24, 2, 22), std::string(22, '!')) << c.keys;
        EXPECT_EQ(calculatorResult(state), "") << c.keys;
        press("CC");  // the entry is not being typed: the first C clears everything
        EXPECT_EQ(state.display, 0) << c.keys;
        EXPECT_EQ(state.accumulator, 0) << c.keys;
        press("7+1=");
        EXPECT_EQ(calculatorResult(state), "800") << c.keys;
    }
    // A number longer than the mask shows the overflow, and a product beyond
    // the double range as well.
    state = CalculatorState();
    open();
    press(std::string(400, '9'));
    press("*");
    press(std::string(400, '9'));
    press("=");
    drawCalculatorDisplay(state);
    EXPECT_EQ(rowText(24, 2, 22), std::string(22, '!'));
}

// 1/8= leaves a result, then 5+ sets + pending while 2.25 is still being typed when the box is
// moved to column 55 and closed. Loading must give all of it back; entryFlag -1 and decimals 2
// belong to the unfinished 2.25.
TEST_F(Calculator, FileRoundTrip) {
    open();
    press("1/8=5+2.25");
    press("<");
    closeCalculatorBox();
    // A return of 0 from saveCalculator means success, as the nonzero returns in the failure tests
    // show.
    ASSERT_EQ(saveCalculator(state, path()), 0);
    CalculatorState read;
    loadCalculator(read, path());
    EXPECT_EQ(calculatorText(read), calculatorText(state));
    EXPECT_EQ(read.boxColumn, 55);
    EXPECT_EQ(read.firstTapeSlot, state.firstTapeSlot);
    EXPECT_EQ(read.display, state.display);
    EXPECT_EQ(read.accumulator, state.accumulator);
    EXPECT_EQ(read.pendingOperator, "+");
    EXPECT_EQ(read.entryFlag, -1);
    EXPECT_EQ(read.decimals, 2);
    // Tape slots are numbered from 1 to TAPE_SLOTS, and every slot is compared, shown or not.
    for (int slot = 1; slot <= TAPE_SLOTS; ++slot) {
        EXPECT_EQ(read.tape[slot].value, state.tape[slot].value) << slot;
        EXPECT_EQ(read.tape[slot].operation, state.tape[slot].operation) << slot;
        EXPECT_EQ(read.tape[slot].decimals, state.tape[slot].decimals) << slot;
    }
}

// Each line ends in CR LF. The first line holds boxColumn, firstTapeSlot, display and accumulator,
// with 1 and 23 as the start values. The second holds four more numbers, the last being decimals.
// The third holds lastKey and pendingOperator in quotes. One line per tape slot follows from slot
// 1: value, a second number, decimals and the quoted operation. Three header lines plus 22 slot
// lines make the 25 line feeds.
TEST_F(Calculator, FileLayoutInLines) {
    state.lastKey = "F";
    state.pendingOperator = "+";
    state.display = 2.5;
    state.accumulator = 10;
    state.tape[22] = {8, 0, 0, ' '};
    state.tape[21] = {0.125, -1, 3, '='};
    const std::string text = calculatorText(state);
    // The header is everything before the first empty slot line, written 0,0,0," ".
    EXPECT_EQ(text.substr(0, text.find("0,0,0,\" \"")), "1,23,2.5,10\r\n-1,0,0,0\r\n\"F\",\"+\"\r\n");
    // Slots 21 and 22 are the last two lines, in slot order.
    EXPECT_NE(text.find("\r\n0.125,-1,3,\"=\"\r\n8,0,0,\" \"\r\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

// A field that cannot be read gets its start value while the fields before it keep theirs, so
// "truncated" keeps 55, 20 and 8. Values out of range are refused one by one: column 99, slot 1,
// 1e999, a NaN, decimals 40 and the operator ^. Fractions 2.5 and 20.1 where whole numbers belong
// are refused too. In "decimals without a point" a 7 comes back as 0.
TEST_F(Calculator, DamagedFilesGiveStartValuesForWhatCannotBeRead) {
    struct Case {
        const char* name;
        std::string text;
        int boxColumn, firstTapeSlot;
        double display, accumulator;
        int decimals;
        const char* pending;
    } cases[] = {
        {"empty", "", 1, 23, 0, 0, 0, ""},
        {"words", "hello world\r\n", 1, 23, 0, 0, 0, ""},
        {"truncated", "55,20,8", 55, 20, 8, 0, 0, ""},
        {"line breaks only", "\r\n\r\n\r\n", 1, 23, 0, 0, 0, ""},
        {"out of range", "99,1,1e999,nan\r\n-1,0,-1,40\r\n\"\",\"^\"\r\n", 1, 23, 0, 0, 0, ""},
        {"not numbers", "a,b,c,d\r\ne,f,g,h\r\n", 1, 23, 0, 0, 0, ""},
        {"fractions", "2.5,20.1,3,4\r\n-1,0,-1,2\r\n\"F\",\"*\"\r\n", 1, 23, 3, 4, 2, "*"},
        {"unterminated quote", "3,21,1,2\r\n0,0,0,0\r\n\"F,\"+\r\n", 3, 21, 1, 2, 0, ""},
        {"binary", std::string("\x00\xFF\x01,\x7F\"\r,,\n", 10), 1, 23, 0, 0, 0, ""},
        {"decimals without a point", "1,23,1.5,0\r\n0,0,0,7\r\n", 1, 23, 1.5, 0, 0, ""},
        {"another version",
         "4,22,9,9\r\n0,0,0,0\r\n\"F\",\"\"\r\n" + std::string(30, '\0') + "," + "1,0,0,\"+\",extra\r\n", 4, 22, 9, 9,
         0, ""},
    };
    // The file is rewritten for each case and read into a new state each time.
    for (const Case& c : cases) {
        dir.write("QUBCALC.TMP", c.text);
        CalculatorState read;
        loadCalculator(read, path());
        EXPECT_EQ(read.boxColumn, c.boxColumn) << c.name;
        EXPECT_EQ(read.firstTapeSlot, c.firstTapeSlot) << c.name;
        EXPECT_EQ(read.display, c.display) << c.name;
        EXPECT_EQ(read.accumulator, c.accumulator) << c.name;
        EXPECT_EQ(read.decimals, c.decimals) << c.name;
        EXPECT_EQ(read.pendingOperator, c.pending) << c.name;
        // After any load the cleared flag holds only -1 or 0.
        EXPECT_TRUE(read.clearedFlag == -1 || read.clearedFlag == 0) << c.name;
        for (int slot = 1; slot <= TAPE_SLOTS; ++slot) {
            // Every slot is checked, not only the shown ones: no value is left infinite or NaN,
            // and no decimals exceed CALCULATOR_MAX_DECIMALS.
            EXPECT_TRUE(std::isfinite(read.tape[slot].value)) << c.name;
            EXPECT_LE(read.tape[slot].decimals, CALCULATOR_MAX_DECIMALS) << c.name;
        }
        // Whatever was read can be shown.
        state = read;
        open();
        drawCalculatorDisplay(state);
        closeCalculatorBox();
    }
    // Tape slots: a bad operator becomes a blank, a bad value 0.
    dir.write("QUBCALC.TMP",
              "1,21,0,0\r\n-1,0,0,0\r\n\"\",\"\"\r\n" + std::string(20, '\n') + "x,0,0,\"+\"\r\n7,-1,99,\"?\"\r\n");
    // The twenty bare line feeds take no slot. The x line is read into slot 1, where x gives value
    // 0. The 7 line goes into slot 2, where decimals 99 give 0 and ? gives a blank.
    CalculatorState read;
    loadCalculator(read, path());
    EXPECT_EQ(read.tape[1].value, 0);
    EXPECT_EQ(read.tape[1].operation, '+');
    EXPECT_EQ(read.tape[2].value, 7);
    EXPECT_EQ(read.tape[2].decimals, 0);
    EXPECT_EQ(read.tape[2].operation, ' ');
    // No file at all: the start values.
    platform::deleteFile(path());
    // Read still holds the previous load; with no file it is reset to every start value, so its
    // text matches a fresh state's.
    loadCalculator(read, path());
    EXPECT_EQ(calculatorText(read), calculatorText(CalculatorState()));
}

// 1/0 leaves infinity in the display. find_first_of looks for any one of the characters a, i, n
// and f, so the saved text holds none of them, and reading it back and writing it again gives the
// same text.
TEST_F(Calculator, NonFiniteValuesAreNeverWrittenUnreadable) {
    open();
    press("1/0=");
    closeCalculatorBox();
    ASSERT_EQ(saveCalculator(state, path()), 0);
    const std::string text = testing_support::readWholeFile(path());
    EXPECT_EQ(text.find_first_of("ainf"), std::string::npos) << text;
    CalculatorState read;
    loadCalculator(read, path());
    EXPECT_EQ(calculatorText(read), text);
}

TEST_F(Calculator, FileIsReplacedWholeOrNotAtAll) {
    dir.write("QUBCALC.TMP", "old");
    const char* failing[] = {"write", "sync", "close", "rename"};
    for (const char* op : failing) {
        // For each of the four operations in turn, the hook fails only calls whose path contains
        // QUBCALC.
        platform::setFileFaultHook([op](const char* operation, const std::string& p) {
            // Only the save touches these operations; rename names the target.
            return std::string(operation) == op && p.find("QUBCALC") != std::string::npos ? platform::FILE_IO_ERROR
                                                                                          : 0;
        });
        // The save must report failure, leave the old content in place, and leave the directory
        // with that one file.
        EXPECT_NE(saveCalculator(state, path()), 0) << op;
        platform::setFileFaultHook(nullptr);
        EXPECT_EQ(testing_support::readWholeFile(path()), "old") << op;
        std::size_t files = 0;
        // Counts every entry in the test directory, whatever its name.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1u) << op;  // no temporary file left behind
    }
    // With no hook the same save succeeds and the file holds exactly calculatorText.
    EXPECT_EQ(saveCalculator(state, path()), 0);
    EXPECT_EQ(testing_support::readWholeFile(path()), calculatorText(state));
}

// A signal that ends the program while the file is being saved removes the
// registered temporary files (its handler calls removeTemporaryFilesNow):
// the new version is one of them, so nothing is left beside the old file.
TEST_F(Calculator, AnEndingSignalDuringTheSaveLeavesNoTemporaryFile) {
    dir.write("QUBCALC.TMP", "old");
    // The sync hook calls removeTemporaryFilesNow as the signal handler would, in the middle of
    // the save; the save then fails and the old content stays.
    platform::setFileFaultHook([](const char* operation, const std::string&) {
        if (std::string(operation) == "sync") platform::removeTemporaryFilesNow();
        return 0;
    });
    EXPECT_NE(saveCalculator(state, path()), 0);
    platform::setFileFaultHook(nullptr);
    EXPECT_EQ(testing_support::readWholeFile(path()), "old");
    std::vector<std::string> names;
    // Listing the names rather than counting them shows that the one file left is QUBCALC.TMP
    // itself.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"QUBCALC.TMP"});
}

// showCalculator reads its keys from the queue: 5+3= gives 8, < moves the box to column 55 and F
// accepts, returning "800". Afterwards the screen, window depth, colour stack, cursor and the exit
// keys installed by setEditKeys are all back.
TEST_F(Calculator, ShowCalculatorKeepsItsStateBetweenOpenings) {
    resetFieldEditor();
    setEditKeys("a", "d,1b");
    fillPattern();
    const std::vector<std::string> under = screenText();
    queueKeys("5+3=<F");
    EXPECT_EQ(showCalculator(), "800");
    EXPECT_EQ(screenText(), under);
    EXPECT_EQ(windowDepth, 0);
    EXPECT_EQ(colourStack, "");
    EXPECT_TRUE(cursorVisible());
    EXPECT_EQ(exitKeys, std::string("\x0D\x00\x1B\x00", 4));

    std::vector<std::string> reopened;
    // The idle hook runs when the queue is empty inside the reopened calculator. It snapshots the
    // screen and queues Escape (27); the empty check makes it act only once.
    setMemoryInputIdleHook([&] {
        if (reopened.empty()) {
            reopened = screenText();
            queueKeyCharacter(27);
        }
    });
    // Escape returns nothing, but the earlier state is kept: the reopened box stands at column 55
    // with 5 + and 8 on the tape and 8 on the display.
    EXPECT_EQ(showCalculator(), "");
    ASSERT_FALSE(reopened.empty());
    EXPECT_EQ(reopened[19].substr(54, 26), V + std::string(21, ' ') + "5 +" + V);
    EXPECT_EQ(reopened[21].substr(54, 26), V + std::string(21, ' ') + "8  " + V);
    EXPECT_EQ(reopened[23].substr(54, 26), V + std::string(21, ' ') + "8  " + V);
    EXPECT_EQ(screenText(), under);
    CalculatorState saved;
    // The file written on leaving records Escape as the last key and column 55.
    loadCalculator(saved, path());
    EXPECT_EQ(saved.lastKey, "\x1B");
    EXPECT_EQ(saved.boxColumn, 55);
}

// A 24-row console cannot hold the box: one beep, both queued keys left unread, and no file
// written.
TEST_F(Calculator, RefusedWithABeepOnASmallConsole) {
    startScreen(24, 80);
    const int bells = bellCount();
    queueKeys("5F");
    EXPECT_EQ(showCalculator(), "");
    EXPECT_EQ(bellCount(), bells + 1);
    EXPECT_EQ(queuedInputCount(), 2u);
    EXPECT_FALSE(platform::fileExists(path()));
}

// Alt+C inside the calculator: the date arrives as typed keys, a chain of
// divisions; Alt+X inside opens no second calculator.
TEST_F(Calculator, CalendarInsideTheCalculator) {
    // With the popup pointers set, waitKey gives back the hot key itself, KC_ALT_X, and the
    // accepted result then arrives through the following polls.
    session.sessionDate = packDigits("20240315");
    calculatorPopup = showCalculator;
    calendarPopup = showCalendar;
    queueScanKey(0x2D, MOD_RIGHT_ALT);
    queueScanKey(0x2D, MOD_RIGHT_ALT);
    queueKeys("2");
    queueScanKey(0x2E, MOD_RIGHT_ALT);
    queueKeys(">F");
    queueKeys("=F");
    EXPECT_EQ(waitKey(), KC_ALT_X);
    std::string typed;
    // Reads what remains queued, at most 20 keys, stopping when pendingKeys is empty.
    for (KeyCode k = waitKey(); k != 0 && typed.size() < 20; k = pendingKeys.empty() ? 0 : waitKey())
        typed += static_cast<char>(k);
    // 216 / 3 / 2024: the 2 typed first and the date's 16 make 216.
    const double expected = 216.0 / 3 / 2024;
    CalculatorState result;
    loadCalculator(result, path());
    // The accumulator read back from the calculator's file holds the finished chain.
    EXPECT_NEAR(result.accumulator, expected, 1e-12);
    // Neither pop-up is still marked open once the result has been typed.
    EXPECT_FALSE(calculatorOpen);
    EXPECT_FALSE(calendarOpen);
    EXPECT_EQ(memoryIdleEscapeCount(), 0);
    EXPECT_FALSE(typed.empty());
}

}  // namespace
