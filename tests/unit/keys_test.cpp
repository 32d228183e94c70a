// Key codes, modifier adjustment, keypad composition, clicks and hot keys
// on the in-memory console.
#include <gtest/gtest.h>

#include "input/console_input.h"
#include "input/keys.h"
#include "screen/console.h"

namespace {

// Left and right Alt and Ctrl are separate bits; adjustment treats them alike, but only left Alt
// starts keypad composition.
constexpr int LALT = MOD_LEFT_ALT, RALT = MOD_RIGHT_ALT, LCTRL = MOD_LEFT_CTRL, RCTRL = MOD_RIGHT_CTRL,
              SHIFT = MOD_SHIFT;

// Each test starts on a 25 by 80 in-memory console with key input reset, and resets again
// afterwards so pending keys, held modifiers or a composition in progress do not leak into the
// next test.
class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        useMemoryConsole(25, 80);
        resetKeyInput();
    }
    void TearDown() override { resetKeyInput(); }

    // Keeps the mouse part of pollKey in fields so tests can check a click or move after a key
    // code of 0.
    KeyCode poll() {
        KeyCode code = 0;
        std::int16_t button = 0, row = 0, column = 0;
        pollKey(code, button, row, column);
        lastButton = button;
        lastRow = row;
        lastColumn = column;
        return code;
    }
    std::int16_t lastButton = 0, lastRow = 0, lastColumn = 0;
};

// F1 (0x3B00) gives 0x6800 with Alt and 0x5400 with Shift; with Alt, Ctrl and Shift all held the
// Alt result wins, and Ctrl+Shift gives the Ctrl result 0x5E00, so Alt comes before Ctrl and Ctrl
// before Shift; of Home, Right, Left and End only the first three change with Ctrl, and a plain
// character such as 0x0041 never changes.
TEST(KeyAdjustment, ModifiersChangeFunctionKeysAndThreeCtrlKeys) {
    struct Case {
        std::uint16_t key;
        int modifiers;
        std::uint16_t expected;
    } cases[] = {
        {0x3B00, LALT, 0x6800},   {0x3B00, RALT, 0x6800},   {0x4400, SHIFT, 0x5D00},
        {0x3E00, LCTRL, 0x6100},  {0x3E00, RCTRL, 0x6100},  {0x3E00, LALT, 0x6B00},
        {0x3B00, SHIFT, 0x5400},  {0x4400, LCTRL, 0x6700},  {0x4400, LALT, 0x7100},
        {0x8500, 0, 0x8500},      {0x8500, SHIFT, 0x8700},  {0x8600, SHIFT, 0x8800},
        {0x8500, LCTRL, 0x8900},  {0x8600, LCTRL, 0x8A00},  {0x8500, LALT, 0x8B00},
        {0x8600, RALT, 0x8C00},   {0x4700, LCTRL, 0x7700},  {0x4D00, LCTRL, 0x7400},
        {0x4B00, RCTRL, 0x7300},  {0x4F00, LCTRL, 0x4F00},  {0x4700, LALT, 0x4700},
        {0x4700, SHIFT, 0x4700},  {0x3B00, LALT | LCTRL | SHIFT, 0x6800},  // Alt first
        {0x3B00, LCTRL | SHIFT, 0x5E00},                                  // then Ctrl
        {0x0041, LCTRL, 0x0041},  {0x3B00, 0, 0x3B00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<std::uint16_t>(adjustKeyCode(static_cast<KeyCode>(c.key), c.modifiers)), c.expected)
            << std::hex << c.key << " mods " << c.modifiers;
}

// Keys read from the console come out already adjusted, as Alt+F1 giving 0x6800 shows; the final
// poll with nothing queued returns 0 instead of waiting.
TEST_F(Keys, KeysFromTheConsoleGiveTheirCodes) {
    queueKeyCharacter('a');
    queueScanKey(0x48);
    queueScanKey(0x3B, LALT);
    queueScanKey(0x4B, LCTRL);
    queueScanKey(0x12, LALT);   // Alt+E: the euro sign
    queueScanKey(0x12, RALT);   // AltGr+E too
    queueScanKey(0x85);
    EXPECT_EQ(poll(), 'a');
    EXPECT_EQ(poll(), KC_UP);
    EXPECT_EQ(poll(), 0x6800);
    EXPECT_EQ(poll(), KC_CTRL_LEFT);
    EXPECT_EQ(poll(), 213);
    EXPECT_EQ(poll(), 213);
    EXPECT_EQ(poll(), KC_F11);
    EXPECT_EQ(poll(), 0);  // nothing queued: returns at once
}

// pendingKeys is served before the console is read: the queued 'z' stays counted and mouseMode
// keeps its initial value until pendingKeys is empty.
TEST_F(Keys, PendingKeysComeFirstWithoutReadingTheConsole) {
    queueKeyCharacter('z');
    pendingKeys = "1/";
    EXPECT_EQ(poll(), '1');
    EXPECT_EQ(poll(), '/');
    EXPECT_EQ(queuedInputCount(), 1u);
    EXPECT_EQ(mouseMode, MOUSE_INITIAL);  // served from pendingKeys: mouse untouched
    EXPECT_EQ(poll(), 'z');
}

// Byte 0xD5 as a char can be negative, but the code delivered must be 213.
TEST_F(Keys, PendingKeysDeliverHighBytesAsPositiveCodes) {
    pendingKeys = "\xd5";
    EXPECT_EQ(poll(), 213);
}

struct ComposeCase {
    std::vector<unsigned char> keypad;
    int expected;
};

// Keypad digits held with left Alt build a decimal number taken modulo 256: 1, 6, 5 give 165,
// while 2, 6, 5 give 265, which becomes 9; each case resets the key state and clears the queue
// first.
TEST_F(Keys, AltWithKeypadDigitsComposesACharacter) {
    // Keypad keys as the console gives them with Alt held: 1 End, 6 Right,
    // 5 centre, 2 Down, 0 Insert.
    const ComposeCase cases[] = {
        {{0x4F, 0x4D, 0x4C}, 165},   // 165: N tilde
        {{0x50, 0x4D, 0x4C}, 9},     // 265 MOD 256: Tab
        {{0x52}, 0},                 // 0 gives nothing
        {{0x50, 0x4C, 0x4D}, 0},     // 256 MOD 256
        {{0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F}, 111111111111 % 256},
    };
    for (const ComposeCase& c : cases) {
        resetKeyInput();
        clearInputQueue();
        for (unsigned char scan : c.keypad) queueScanKey(scan, LALT);
        queueKeyCharacter('q');  // the next key after Alt is let go is taken instead
        queueKeyCharacter('w');
        // The composed value takes the place of 'q', even when it is 0, so the next poll always
        // gives 'w'.
        EXPECT_EQ(poll(), c.expected);
        EXPECT_EQ(poll(), 'w');
    }
}

// The composed 165 still comes out, but the click that ended the composition is not reported, so
// lastButton stays 0.
TEST_F(Keys, CompositionEndedByAMouseEventDiscardsIt) {
    queueScanKey(0x4F, LALT);
    queueScanKey(0x4D, LALT);
    queueScanKey(0x4C, LALT);
    queueMouseRelease(1, 5, 10);
    EXPECT_EQ(poll(), 165);
    EXPECT_EQ(lastButton, 0);
}

TEST_F(Keys, CompositionWithNothingAfterItEndsWithTheCharacter) {
    queueScanKey(0x4F, LALT);
    queueScanKey(0x4D, LALT);
    queueScanKey(0x4C, LALT);
    EXPECT_EQ(poll(), 165);
    EXPECT_EQ(queuedInputCount(), 0u);
}

// With right Alt the keypad keys arrive as plain End and Right, and nothing is composed.
TEST_F(Keys, RightAltDoesNotCompose) {
    queueScanKey(0x4F, RALT);
    queueScanKey(0x4D, RALT);
    EXPECT_EQ(poll(), KC_END);
    EXPECT_EQ(poll(), KC_RIGHT);
}

TEST_F(Keys, AfterAnAltKeyTheNextKeyWithoutAltIsDeliveredNormally) {
    queueScanKey(0x21, LALT);
    EXPECT_EQ(poll(), KC_ALT_F);
    EXPECT_EQ(inputModifierState(), LALT);  // kept while nothing arrives
    EXPECT_EQ(poll(), 0);
    queueKeyCharacter('k');
    EXPECT_EQ(poll(), 'k');
}

// A click comes from waitKey as column * 256 + button * 64 + row: column 10, left button, row 5
// give 2560 + 64 + 5 = 2629, and the right button gives 2560 + 128 + 5 = 2693; the earlier move is
// skipped.
TEST_F(Keys, ClicksArriveInTheWaitKeyForm) {
    queueMouseMove(3, 3);
    queueMouseRelease(1, 5, 10);
    EXPECT_EQ(waitKey(), 2629);
    queueMouseRelease(2, 5, 10);
    EXPECT_EQ(waitKey(), 2693);
    // a wide screen's column and row are kept to 16 bits
    queueMouseRelease(1, 99, 99);
    EXPECT_EQ(static_cast<std::uint16_t>(waitKey()), static_cast<std::uint16_t>(99 * 256 + 64 + 99));
}

// A move updates row and column but gives code 0 and button 0; waitKey passes over it to the next
// key.
TEST_F(Keys, AMouseMoveAloneIsNoKey) {
    queueMouseMove(7, 8);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(lastButton, 0);
    EXPECT_EQ(lastRow, 7);
    EXPECT_EQ(lastColumn, 8);
    queueMouseMove(7, 9);
    queueKeyCharacter('x');
    EXPECT_EQ(waitKey(), 'x');  // the move is passed over
}

// Polling with nothing queued switches reporting on; once a key or a click is delivered it goes
// off again.
TEST_F(Keys, MouseReportingIsOnOnlyWhileWaitingForInput) {
    EXPECT_EQ(mouseMode, MOUSE_INITIAL);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(mouseMode, MOUSE_ON);
    EXPECT_TRUE(memoryMouseReporting());
    queueKeyCharacter('a');
    EXPECT_EQ(poll(), 'a');
    EXPECT_EQ(mouseMode, MOUSE_OFF);
    EXPECT_FALSE(memoryMouseReporting());
    queueMouseRelease(1, 2, 3);
    poll();
    EXPECT_EQ(lastButton, 1);
    EXPECT_EQ(mouseMode, MOUSE_OFF);
    EXPECT_FALSE(memoryMouseReporting());
}

// With no buttons the mode becomes MOUSE_ABSENT, the click is consumed with code 0 and no button,
// and the key behind it still arrives.
TEST_F(Keys, WithoutMouseButtonsClicksAreNeverReported) {
    setMemoryMouseButtons(0);
    queueMouseRelease(1, 5, 10);
    queueKeyCharacter('a');
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(lastButton, 0);
    EXPECT_EQ(mouseMode, MOUSE_ABSENT);
    EXPECT_FALSE(memoryMouseReporting());
    EXPECT_EQ(waitKey(), 'a');
}

// Fake pop-ups count their runs; the calendar returns whatever calendarResult holds.
std::string calendarResult;
int calendarRuns = 0;
std::string fakeCalendar() {
    ++calendarRuns;
    return calendarResult;
}

int calculatorRuns = 0;
KeyCode keyInsideCalculator = 0;
// Queues and reads Alt+X while the calculator is open, so the test can see that a nested Alt+X
// reaches the calculator as a key instead of opening it again.
std::string fakeCalculator() {
    ++calculatorRuns;
    queueScanKey(0x2D, LALT);  // Alt+X again, inside the calculator
    keyInsideCalculator = waitKey();
    return "42";
}

// With no pop-up hooks set, the hot keys arrive as plain key codes and nothing is typed through
// pendingKeys.
TEST_F(Keys, HotKeysOpenNothingUntilThePopUpsExist) {
    queueScanKey(0x2E, LALT);
    queueScanKey(0x2D, LALT);
    EXPECT_EQ(poll(), KC_ALT_C);
    EXPECT_EQ(poll(), KC_ALT_X);
    EXPECT_TRUE(pendingKeys.empty());
}

// The calendar runs right after Alt+C is returned; its ten characters then come from pendingKeys
// before the console's queued 'z'.
TEST_F(Keys, CalendarResultIsTypedAfterItsHotKey) {
    calendarPopup = fakeCalendar;
    calendarResult = "12/3/2024 ";
    calendarRuns = 0;
    queueScanKey(0x2E, LALT);
    queueKeyCharacter('z');
    EXPECT_EQ(poll(), KC_ALT_C);
    EXPECT_EQ(calendarRuns, 1);
    std::string typed;
    for (int k = 0; k < 10; ++k) typed += static_cast<char>(poll());
    EXPECT_EQ(typed, "12/3/2024 ");
    EXPECT_EQ(queuedInputCount(), 1u);  // the console was not read meanwhile
    EXPECT_EQ(poll(), 'z');
}

// The calculator's result "42" is typed after its hot key, and calculatorOpen is cleared once it
// returns.
TEST_F(Keys, TheCalculatorDoesNotOpenInsideItself) {
    calculatorPopup = fakeCalculator;
    calculatorRuns = 0;
    queueScanKey(0x2D, LALT);
    EXPECT_EQ(poll(), KC_ALT_X);
    EXPECT_EQ(calculatorRuns, 1);
    EXPECT_EQ(keyInsideCalculator, KC_ALT_X);  // the calculator itself received it
    EXPECT_EQ(poll(), '4');
    EXPECT_EQ(poll(), '2');
    EXPECT_FALSE(calculatorOpen);
}

TEST_F(Keys, PastedTextGoesToTheClipboardFollowedByCtrlV) {
    queueInputBytes("\x1b[200~ 12,50\r\n\x1b[201~");
    EXPECT_EQ(waitKey(), KC_CTRL_V);
    EXPECT_EQ(clipboardText(), " 12,50\r\n");
}

// Decoding and adjustment together: Shift+F1 becomes 0x5400 and Alt+F12 0x8C00, as in the
// adjustment table, and the trailing lone Escape arrives as KC_ESCAPE.
TEST_F(Keys, TerminalBytesThroughTheWholeWay) {
    queueInputBytes("\x1b[1;5D\x1b[1;2P\x1b[24;3~\x1b" "c\x1b");
    EXPECT_EQ(waitKey(), KC_CTRL_LEFT);
    EXPECT_EQ(waitKey(), 0x5400);
    EXPECT_EQ(static_cast<std::uint16_t>(waitKey()), 0x8C00);
    EXPECT_EQ(waitKey(), KC_ALT_C);
    EXPECT_EQ(waitKey(), KC_ESCAPE);
}

// An empty in-memory queue makes waitKey return Escape and count it instead of blocking.
TEST_F(Keys, WaitKeyOnAnEmptyInMemoryQueueDoesNotHang) {
    EXPECT_EQ(waitKey(), KC_ESCAPE);
    EXPECT_EQ(memoryIdleEscapeCount(), 1);
}

// readConsoleKey skips the click, returns F1 without the Alt adjustment, and does not run the
// calculator for Alt+X.
TEST_F(Keys, TheConsoleKeyReaderTakesNoHotKeysAndNoAdjustment) {
    queueMouseRelease(1, 1, 1);
    queueScanKey(0x3B, LALT);
    queueScanKey(0x2D, LALT);
    calculatorPopup = fakeCalculator;
    calculatorRuns = 0;
    EXPECT_EQ(readConsoleKey(), KC_F1);
    EXPECT_EQ(readConsoleKey(), KC_ALT_X);
    EXPECT_EQ(calculatorRuns, 0);
}

// The test ends with the flag off, as it found it.
TEST_F(Keys, InsertModeIsOneProgramWideFlag) {
    EXPECT_FALSE(insertMode());
    setInsertMode(true);
    EXPECT_TRUE(insertMode());
    setInsertMode(false);
    EXPECT_FALSE(insertMode());
}

}  // namespace
