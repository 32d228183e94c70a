// The field editor on the in-memory console: typing in both modes, editing
// and word keys, the exit-key table and its save slot, choice lists, masked
// fields, clicks, the clipboard and the cursor.
#include <gtest/gtest.h>

#include <vector>

#include "input/console_input.h"
#include "input/field_editor.h"
#include "input/keys.h"
#include "memory_screen.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace {

using testing_support::MemoryScreen;

// A key to queue: a code of keys.h, or a click (button 1) at a screen cell.
struct Key {
    // Zero for a click; queueKey tells a click from a key only by a nonzero clickRow, so a click
    // needs a row of 1 or more or it goes out as key code 0.
    KeyCode code = 0;
    std::int16_t clickRow = 0, clickColumn = 0;
    // Left implicit so a braced list can mix characters, KeyCode constants and clicks without
    // naming the type.
    Key(KeyCode c) : code(c) {}  // NOLINT: a table reads better without the type
    // The int argument is not read; code stays 0.
    Key(std::int16_t row, std::int16_t column, int) : clickRow(row), clickColumn(column) {}
};
Key click(std::int16_t row, std::int16_t column) { return Key(row, column, 0); }

// Scan code in the high byte and 0 in the low byte, so queueKey sends them through queueScanKey as
// 0x61, 0x6B and 0x3F.
constexpr KeyCode CTRL_F4 = 0x6100, ALT_F4 = 0x6B00, F5 = 0x3F00;

// Codes below 256 go in as typed characters; any other code sends only its high byte as a scan
// key, so 0x6100 becomes scan 0x61 and the low byte is lost. The cast to uint16 first makes a
// negative code such as 0x8700 read as a large value, not as one below 256.
void queueKey(const Key& k) {
    if (k.clickRow != 0) {
        queueMouseRelease(1, k.clickRow, k.clickColumn);
        return;
    }
    std::uint16_t u = static_cast<std::uint16_t>(k.code);
    if (u < 256) queueKeyCharacter(static_cast<unsigned char>(u));
    else queueScanKey(static_cast<unsigned char>(u >> 8));
}

// Each byte of s becomes one key; going through unsigned char keeps bytes above 127 positive, so
// they stay below 256 and are queued as characters.
std::vector<Key> typed(const std::string& s) {
    std::vector<Key> keys;
    for (unsigned char c : s) keys.emplace_back(static_cast<KeyCode>(c));
    return keys;
}

// Prints the code's 16-bit pattern, so a negative code shows as its four hex digits (8700) instead
// of a sign-extended value; eight bytes hold the at most four digits and the terminator.
std::string hexCode(KeyCode code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(static_cast<std::uint16_t>(code)));
    return buf;
}

// Gives each test a fresh memory console plus a known state of the editor's globals (its reset,
// overwrite mode, an empty clipboard), which otherwise carry from one test to the next.
class FieldEditor : public MemoryScreen {
protected:
    void SetUp() override {
        MemoryScreen::SetUp();
        resetFieldEditor();
        setInsertMode(false);
        setClipboardText("");
    }
    // The idle hook is cleared because hooks capture a test's locals by reference and would refer
    // to them after the test.
    void TearDown() override {
        resetFieldEditor();
        setInsertMode(false);
        setMemoryInputIdleHook(nullptr);
        MemoryScreen::TearDown();
    }

    // Runs one edit with the keys queued; the result lands in the members.
    void edit(const std::vector<Key>& keys, std::int16_t row = 4, std::int16_t column = 10,
              std::int16_t width = 0) {
        // Emptied first so keys left by an earlier case cannot reach this edit.
        clearInputQueue();
        for (const Key& k : keys) queueKey(k);
        // Row, column and width go through members because editField takes them by reference and
        // may rewrite them: row and column 0 come back as the cursor's place, width 0 as the width
        // it chose.
        fieldRow = row;
        fieldColumn = column;
        fieldWidth = width;
        // Text, position and the exit code are written back into the members for the checks to
        // read.
        editField(fieldRow, fieldColumn, fieldWidth, text, position, code);
    }

    std::string text;
    // Positions are 1-based: 1 is the first character, text size + 1 is just past the end.
    std::int16_t position = 1;
    KeyCode code = 0;
    std::int16_t fieldRow = 0, fieldColumn = 0, fieldWidth = 0;
};

// --- Typing and editing keys ---------------------------------------------------

TEST_F(FieldEditor, EditingKeysChangeTextAndPosition) {
    const KeyCode ESC = KC_ESCAPE;
    // width 0 lets the editor choose; 5 makes a 10-character text span two lines, which Up, Down
    // and Shift+Tab move between by 5 positions.
    struct Case {
        const char* name;
        std::string text;
        std::int16_t position;
        bool insert;
        std::int16_t width;
        std::vector<Key> keys;
        std::string expectedText;
        std::int16_t expectedPosition;
    } cases[] = {
        {"insert shifts the rest right", "ABC  ", 2, true, 0, {'x', ESC}, "AxBC ", 3},
        {"insert into a full text is ignored", "ABCDE", 2, true, 0, {'x', ESC}, "ABCDE", 2},
        {"insert at the end is ignored", "AB   ", 6, true, 0, {'x', ESC}, "AB   ", 6},
        {"overwrite replaces", "ABCDE", 2, false, 0, {'x', 'y', ESC}, "AxyDE", 4},
        {"overwrite at the end is ignored", "ABC", 4, false, 0, {'x', ESC}, "ABC", 4},
        {"overwrite an accented byte", "ABC", 1, false, 0, {KeyCode(0xA0), ESC}, "\xA0" "BC", 2},
        {"space is a typing character", "ABC", 1, false, 0, {' ', ESC}, " BC", 2},
        {"backspace pulls the rest left", "ABCDE", 3, false, 0, {KC_BACKSPACE, ESC}, "ACDE ", 2},
        {"backspace at the start is ignored", "ABCDE", 1, false, 0, {KC_BACKSPACE, ESC}, "ABCDE", 1},
        {"delete at the start", "ABCDE", 1, false, 0, {KC_DELETE, ESC}, "BCDE ", 1},
        {"delete at the end is ignored", "ABCDE", 6, false, 0, {KC_DELETE, ESC}, "ABCDE", 6},
        {"end after the last non-blank", "AB   ", 1, false, 0, {KC_END, ESC}, "AB   ", 3},
        {"end on a blank text", "     ", 4, false, 0, {KC_END, ESC}, "     ", 1},
        {"home", "AB   ", 5, false, 0, {KC_HOME, ESC}, "AB   ", 1},
        {"ctrl+y empties", "ABC", 3, false, 0, {KC_CTRL_Y, ESC}, "   ", 1},
        {"ctrl+home empties", "ABC", 3, false, 0, {KC_CTRL_HOME, ESC}, "   ", 1},
        {"left stops at 1", "ABC", 2, false, 0, {KC_LEFT, KC_LEFT, ESC}, "ABC", 1},
        {"right stops at the end", "ABC", 3, false, 0, {KC_RIGHT, KC_RIGHT, ESC}, "ABC", 4},
        {"position clamped on entry (low)", "ABC", -5, false, 0, {ESC}, "ABC", 1},
        {"position clamped on entry (high)", "ABC", 9, false, 0, {ESC}, "ABC", 4},
        {"down one line", "ABCDEFGHIJ", 2, false, 5, {KC_DOWN, ESC}, "ABCDEFGHIJ", 7},
        {"up one line", "ABCDEFGHIJ", 8, false, 5, {KC_UP, ESC}, "ABCDEFGHIJ", 3},
        {"shift+tab moves up inside a field", "ABCDEFGHIJ", 8, false, 5, {KC_SHIFT_TAB, ESC}, "ABCDEFGHIJ", 3},
        {"word right", "AB CD.EF", 1, false, 0, {KC_CTRL_RIGHT, ESC}, "AB CD.EF", 4},
        {"word right twice", "AB CD.EF", 1, false, 0, {KC_CTRL_RIGHT, KC_CTRL_RIGHT, ESC}, "AB CD.EF", 7},
        {"word right to the end", "AB CD.EF", 1, false, 0,
         {KC_CTRL_RIGHT, KC_CTRL_RIGHT, KC_CTRL_RIGHT, ESC}, "AB CD.EF", 9},
        {"word left", "AB CD.EF", 9, false, 0, {KC_CTRL_LEFT, ESC}, "AB CD.EF", 7},
        {"word left twice", "AB CD.EF", 9, false, 0, {KC_CTRL_LEFT, KC_CTRL_LEFT, ESC}, "AB CD.EF", 4},
        {"word left to the start", "AB CD.EF", 9, false, 0,
         {KC_CTRL_LEFT, KC_CTRL_LEFT, KC_CTRL_LEFT, ESC}, "AB CD.EF", 1},
        {"word left over a leading blank", " AB", 4, false, 0, {KC_CTRL_LEFT, ESC}, " AB", 2},
        {"word right over separators", "A,;: B", 1, false, 0, {KC_CTRL_RIGHT, ESC}, "A,;: B", 6},
        {"digits typed one after another", "     ", 1, false, 0, {'1', '2', ESC}, "12   ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case because the mode is global and an Insert toggle in one case would
        // carry into the next.
        setInsertMode(c.insert);
        text = c.text;
        position = c.position;
        // Example, first case: inserting x at position 2 of "ABC  " shifts BC right and drops the
        // last blank, giving "AxBC " with the position at 3.
        edit(c.keys, 4, 10, c.width);
        EXPECT_EQ(text, c.expectedText);
        EXPECT_EQ(position, c.expectedPosition);
        EXPECT_EQ(code, KC_ESCAPE);
        // The length never changes: an insert gives up the last blank, while Delete and Backspace
        // add a blank at the end, as in "ACDE ".
        EXPECT_EQ(text.size(), c.text.size());
    }
}

// What does not fit the field is refused with the warning beep: "10000"
// typed or pasted into a 3-wide field must not pass unnoticed as "100".
TEST_F(FieldEditor, WhatDoesNotFitIsRefusedWithABeep) {
    // beeps is the number of refusals one edit must sound.
    struct Case {
        const char* name;
        bool insert;
        std::vector<Key> keys;
        const char* clipboard;
        std::string expectedText;
        int beeps;
    } cases[] = {
        {"typed in overwrite mode", false, {'1', '0', '0', '0', '0', KC_ESCAPE}, "", "100", 2},
        {"typed in insert mode", true, {'1', '0', '0', '0', '0', KC_ESCAPE}, "", "100", 2},
        {"typed to fit", false, {'1', '0', '0', KC_ESCAPE}, "", "100", 0},
        {"pasted", false, {KC_CTRL_V, KC_ESCAPE}, "10000", "   ", 1},
        {"pasted to fit", false, {KC_CTRL_V, KC_ESCAPE}, "100", "100", 0},
    };
    // In the 3-wide field "100" fills every cell, so the fourth and fifth digits are each refused
    // (2 beeps) in either mode; the pasted "10000" is refused whole with one beep and the text
    // stays blank.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setInsertMode(c.insert);
        setClipboardText(c.clipboard);
        text = "   ";
        position = 1;
        // bellCount is cumulative, so the difference from here gives this case's beeps.
        const int bells = bellCount();
        edit(c.keys);
        EXPECT_EQ(text, c.expectedText);
        EXPECT_EQ(bellCount() - bells, c.beeps);
    }
}

TEST_F(FieldEditor, InsertKeyTogglesTheModeWithoutEndingTheEdit) {
    text = "AB  ";
    position = 1;
    // Starting in overwrite: Insert switches to insert and x lands before A ("xAB "), the second
    // Insert switches back and y overwrites A, giving "xyB ".
    edit({KC_INSERT, 'x', KC_INSERT, 'y', KC_ESCAPE});
    EXPECT_EQ(text, "xyB ");
    EXPECT_EQ(code, KC_ESCAPE);
    // Two toggles leave the mode where it started.
    EXPECT_FALSE(insertMode());
    // A single toggle in a new edit leaves insert mode on after that edit ends.
    edit({KC_INSERT, KC_ESCAPE});
    EXPECT_TRUE(insertMode()) << "the toggle carries over to the next field";
}

TEST_F(FieldEditor, FieldIsDrawnAndKeptInPlace) {
    text = "HELLO";
    position = 1;
    // "HELLO" becomes "JELLO" by overwrite, End goes after O (position 6) and Backspace removes
    // it; the six cells read are the five of the text, the last now blank, and one past it.
    edit({'J', KC_END, KC_BACKSPACE, KC_ESCAPE}, 3, 7);
    EXPECT_EQ(rowText(3, 7, 6), "JELL  ");
    // Row and column 0: the field stands where the cursor is.
    locate(9, 20);
    text = "ABC";
    // Row and column 0 make editField put the field at the cursor and write that place back.
    edit({KC_ESCAPE}, 0, 0);
    EXPECT_EQ(fieldRow, 9);
    EXPECT_EQ(fieldColumn, 20);
    // Width 0 came back as 4 for the 3-character text.
    EXPECT_EQ(fieldWidth, 4);
    EXPECT_EQ(rowText(9, 20, 3), "ABC");
}

TEST_F(FieldEditor, LongTextContinuesOnTheNextLines) {
    text = "ABCDEFGHIJKL";
    position = 1;
    // Width 5 splits the 12 characters into lines of 5, 5 and 2, each starting at column 5.
    edit({KC_ESCAPE}, 2, 5, 5);
    EXPECT_EQ(rowText(2, 5, 5), "ABCDE");
    EXPECT_EQ(rowText(3, 5, 5), "FGHIJ");
    EXPECT_EQ(rowText(4, 5, 2), "KL");
}

TEST_F(FieldEditor, FieldInAWindowUsesWindowCoordinates) {
    // Field rows and columns below are taken inside this window, which shifts them by 5 on the
    // screen: window row 2, column 3 is screen row 7, column 8.
    ASSERT_TRUE(pushWindow(5, 5, 15, 60));
    text = "ABCDEF";
    position = 1;
    // The click at screen row 7, column 9 lands on the field's second cell, so position 2, and
    // Delete then removes B.
    edit({click(7, 9), KC_DELETE, KC_ESCAPE}, 2, 3);
    EXPECT_EQ(rowText(7, 8, 6), "ACDEF ");
    EXPECT_EQ(position, 2);
    // Row and column 0 inside a window: the field stands where the cursor is.
    locate(9, 20);
    text = "XYZ";
    edit({KC_ESCAPE}, 0, 0);
    // locate was given screen coordinates (9, 20), but the field reports them relative to the
    // window, 5 less each: 4 and 15.
    EXPECT_EQ(fieldRow, 4);
    EXPECT_EQ(fieldColumn, 15);
    EXPECT_EQ(rowText(9, 20, 3), "XYZ");
    // Popped so no later case or test runs inside the window.
    popWindow();
}

// --- The clipboard ---------------------------------------------------------------

TEST_F(FieldEditor, ClipboardCopyAndPaste) {
    // position doubles as the expected position: neither paste nor copy moves it.
    struct Case {
        const char* name;
        std::string clipboard;
        std::string text;
        std::int16_t position;
        KeyCode key;
        std::string expectedText;
        std::string expectedClipboard;
    } cases[] = {
        {"paste cleans and cuts blanks", "  12,50\r\n", "--------", 2, KC_CTRL_V, "-12,50--", "  12,50\r\n"},
        {"paste too long for the rest is refused whole", "xyz", "ABC", 2, KC_CTRL_V, "ABC", "xyz"},
        {"paste that just fits", "yz", "ABC", 2, KC_CTRL_V, "Ayz", "yz"},
        {"paste of control characters only", "\t\r\n", "ABC", 1, KC_CTRL_V, "ABC", "\t\r\n"},
        {"paste drops 127 and 255", "1\x7F" "2\xFF" "3", "-----", 1, KC_CTRL_V, "123--", "1\x7F" "2\xFF" "3"},
        {"paste with an empty clipboard", "", "ABC", 1, KC_CTRL_V, "ABC", ""},
        {"copy cuts blanks", "old", "  AB C  ", 3, KC_CTRL_C, "  AB C  ", "AB C"},
    };
    // First case: control characters are dropped and the blanks around the text cut, so the 5
    // characters "12,50" overwrite from position 2 of the eight dashes, giving "-12,50--". A paste
    // needing more cells than remain from the position, as "xyz" with 2 left, changes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case because a copy replaces it and the next case would see that text.
        setClipboardText(c.clipboard);
        text = c.text;
        position = c.position;
        edit({c.key, KC_ESCAPE});
        EXPECT_EQ(text, c.expectedText);
        EXPECT_EQ(position, c.position) << "the position does not move";
        EXPECT_EQ(clipboardText(), c.expectedClipboard);
    }
}

// --- Masked fields -------------------------------------------------------------

TEST_F(FieldEditor, MaskedFieldShowsTheMaskCharacterOnly) {
    // Command H turns masking on with X as maskChar; command v at the end turns it off, so later
    // tests see plain fields.
    setEditKeys("H", "");
    EXPECT_EQ(maskChar, 'X');
    text = "      ";
    position = 1;
    // The queue is filled here, not through edit, so the idle hook can be set first.
    clearInputQueue();
    for (const Key& k : typed("secret")) queueKey(k);
    std::string shown;
    // Runs once the typed keys are used up: reads 8 cells (the 6 of the field and 2 past it), then
    // queues Ctrl+C and Escape to end the edit.
    setMemoryInputIdleHook([&] { shown = rowText(4, 10, 8); queueKey(KC_CTRL_C); queueKey(KC_ESCAPE); });
    fieldRow = 4;
    fieldColumn = 10;
    fieldWidth = 0;
    // A known clipboard text, so an unchanged clipboard shows that Ctrl+C did nothing.
    setClipboardText("before");
    editField(fieldRow, fieldColumn, fieldWidth, text, position, code);
    EXPECT_EQ(shown, "XXXXXX  ");
    // The text holds what was typed; only the screen shows the mask.
    EXPECT_EQ(text, "secret");
    EXPECT_EQ(clipboardText(), "before") << "a hidden field is not copied";
    setEditKeys("v", "");
    EXPECT_EQ(maskChar, 0);
}

// --- Exit keys -----------------------------------------------------------------

TEST_F(FieldEditor, ExitKeysEndTheEditWithTheirResults) {
    // commands and keyList go to setEditKeys; expected is the code editField must report.
    struct Case {
        const char* commands;
        const char* keyList;
        std::vector<Key> keys;
        KeyCode expected;
    } cases[] = {
        {"+ea", "4800,5000,1b,d", {KC_DOWN}, KC_DOWN},
        {"+ea", "4800,5000,1b,d", {KC_ENTER}, KC_ENTER},
        {"+ea", "4800,5000,1b,d", {KC_TAB}, KC_ENTER},
        {"+ea", "4800,5000,1b,d", {CTRL_F4}, KC_ESCAPE},
        {"+ea", "4800,5000,1b,d", {ALT_F4}, KC_ESCAPE},
        {"+ea", "4800,5000,1b,d", {KC_SHIFT_TAB}, KC_UP},
        {"+ea", "4800,5000,1b,d", {F5, KC_F1, 'z', KC_ESCAPE}, KC_ESCAPE},  // F5 and F1 ignored
        {"+ea", "d,1b,4f00=d", {KC_ENTER}, KC_ENTER},
        {"+ea", "1b,4f00", {KC_ENTER}, KC_END},              // Enter becomes End
        {"+ea", "d,1b,4f00=2", {KC_ENTER}, 2},
        {"+ea", "1b,4f00", {KC_TAB}, KC_END},
        {"+ea", "1b,3b00=4400", {KC_F1}, KC_F10},
        {"e", "", {KC_F1}, KC_F1},
        {"e", "", {KC_ENTER}, KC_ENTER},
        {"e", "", {KC_PGDN}, KC_PGDN},
        {"e", "", {KC_ALT_X}, KC_ALT_X},
        {"e", "", {KC_UP}, KC_UP},
        {"e", "", {KC_CTRL_LEFT}, KC_CTRL_LEFT},     // at position 1
        {"e", "", {KC_TAB}, KC_ENTER},
        {"ea", "1b", {click(20, 30)}, static_cast<KeyCode>(-(30 * 100 + 20))},
        {"e", "", {click(20, 30)}, static_cast<KeyCode>(-(30 * 100 + 20))},
        // F11 and F12 (and their Shift, Ctrl and Alt forms) have negative
        // codes but are no clicks: no exit key, no end.
        {"+ea", "1b,d", {KC_F11, KC_F12, static_cast<KeyCode>(0x8700), static_cast<KeyCode>(0x8C00), KC_ENTER},
         KC_ENTER},
        {"e", "", {KC_F11}, KC_F11},
        // A click beyond the console (a terminal wider or taller than 99)
        // is a click in column 100 or row 0, never a key: F11 is
        // -(314 x 100 + 88) as a 16-bit code.
        {"ea", "1b", {click(20, 150)}, static_cast<KeyCode>(-(100 * 100 + 20))},
        {"ea", "1b", {click(88, 314)}, static_cast<KeyCode>(-(100 * 100 + 88))},
        {"ea", "1b", {click(120, 30)}, static_cast<KeyCode>(-(30 * 100))},
    };
    // Each case starts from resetFieldEditor so the table and save slot left by one case do not
    // reach the next. With "e" and an empty list, each listed key ends the edit with its own code,
    // while Tab still reports Enter.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commands) + " " + c.keyList + " -> " + hexCode(c.expected));
        resetFieldEditor();
        setEditKeys(c.commands, c.keyList);
        text = "AB   ";
        position = 1;
        edit(c.keys);
        // A click ends with -(column × 100 + row): click(20, 30) gives -3020. A column past 99
        // counts as 100 and a row past 99 as 0, so click(120, 30) gives -3000.
        EXPECT_EQ(code, c.expected) << hexCode(code);
    }
}

TEST_F(FieldEditor, SetEditKeysCommandsAndTheOneSaveSlot) {
    // exitKeys is a byte string of two-byte entries, low byte first, so "1b" is stored as 1b 00.
    auto keys = [] { return exitKeys; };
    setEditKeys("A", "1b,d");
    EXPECT_EQ(keys(), std::string("\x1b\x00\x0d\x00", 4));
    // Command a appends; an item with '=' gives its own result, and an item without one maps to
    // itself, so the results read 1b, d and d.
    setEditKeys("a", "4f00=d");
    EXPECT_EQ(exitResults, std::string("\x1b\x00\x0d\x00\x0d\x00", 6));
    // Command d removes the entry for d from both tables, leaving keys 1b and 4f00 with results 1b
    // and d.
    setEditKeys("d", "d");
    EXPECT_EQ(keys(), std::string("\x1b\x00\x00\x4f", 4));
    EXPECT_EQ(exitResults, std::string("\x1b\x00\x0d\x00", 4));
    setEditKeys("D", "5000");  // not in the table
    EXPECT_EQ(keys().size(), 4u);

    // A code found only across two entries is not an entry.
    resetFieldEditor();
    setEditKeys("a", "1b00,4f");  // bytes 00 1b 4f 00
    setEditKeys("d", "4f1b");      // bytes 1b 4f: offset 1, not an entry
    // Entries are matched only at even byte offsets, so both stay.
    EXPECT_EQ(keys().size(), 4u);

    // The slot: "+" keeps the first pair, "-" restores it once.
    resetFieldEditor();
    setEditKeys("a", "1b");
    // The first "+" saves the table from before the command (just 1b); e then empties the list and
    // a installs 4800.
    setEditKeys("+ea", "4800");
    EXPECT_EQ(savedEditKeysCount, 1);
    setEditKeys("+ea", "5000");  // the slot is full: not saved again
    EXPECT_EQ(keys(), std::string("\x00\x50", 2));
    // "-" brings back the saved 1b table and frees the slot.
    setEditKeys("-", "");
    EXPECT_EQ(keys(), std::string("\x1b\x00", 2));
    EXPECT_EQ(savedEditKeysCount, 0);
    setEditKeys("-", "");  // nothing saved: nothing happens
    EXPECT_EQ(keys(), std::string("\x1b\x00", 2));
    // "+e" saves the one-entry table in the freed slot and empties the list, which the '-' inside
    // "x-y" then restores.
    setEditKeys("+e", "");
    EXPECT_TRUE(keys().empty());
    setEditKeys("x-y", "");  // other letters are ignored
    EXPECT_EQ(keys(), std::string("\x1b\x00", 2));

    // Items that are not key codes are left out.
    resetFieldEditor();
    // Only " 1b " is kept, its blanks trimmed; the non-hex item, the empty one, the five digits,
    // the item with no code before '=' and the one with no result after it are all dropped.
    setEditKeys("a", " 1b , zz, ,12345,=d,3b00=");
    EXPECT_EQ(keys(), std::string("\x1b\x00", 2));
}

TEST_F(FieldEditor, NestedUserRestoresTheTableFromBeforeTheVisit) {
    // The form's visit saves the table from before it, a pop-up inside the
    // visit installs its own and restores: the visit goes on with the earlier
    // (empty) table, and its own restore does nothing.
    setEditKeys("+ea", "1b,d");
    // The slot is still full, so this save is refused, and the "-" below restores the table from
    // before the first "+", here empty, and frees the slot.
    setEditKeys("+ea", "44");
    setEditKeys("-", "");
    EXPECT_TRUE(exitKeys.empty());
    text = "AB";
    position = 1;
    // With an empty table F1 ends the edit with its own code.
    edit({KC_F1});
    EXPECT_EQ(code, KC_F1);
    // The slot is empty now, so this restore leaves the table unchanged.
    setEditKeys("-", "");
    EXPECT_TRUE(exitKeys.empty());
}

// --- Choice lists --------------------------------------------------------------

TEST_F(FieldEditor, ChoiceListPicksEntries) {
    // Each entry is |letter,text; the field's value is the letter, and the text is what the screen
    // and a copy show.
    const std::string YES_NO = "|S,S\xA1|N,No";
    const std::string THREE = "|S,S\xA1|N,No|O,\xE3" "c";
    struct Case {
        const char* name;
        std::string list;
        std::string text;
        std::vector<Key> keys;
        std::string expectedText;
    } cases[] = {
        {"current entry kept", YES_NO, "N", {KC_ESCAPE}, "N"},
        {"space selects the next", YES_NO, "N", {KC_SPACE, KC_ESCAPE}, "S"},
        {"right selects the next", YES_NO, "N", {KC_RIGHT, KC_ESCAPE}, "S"},
        {"right wraps", YES_NO, "S", {KC_RIGHT, KC_RIGHT, KC_ESCAPE}, "S"},
        {"left from the first wraps to the last", THREE, "S", {KC_LEFT, KC_ESCAPE}, "O"},
        {"a typed letter selects", YES_NO, "S", {'n', KC_ESCAPE}, "N"},
        {"letters fold accents", THREE, "S", {'o', KC_ESCAPE}, "O"},
        {"an accented letter folds too", THREE, "S", {KeyCode(0xA2), KC_ESCAPE}, "O"},
        {"the current entry is tried last", YES_NO, "S", {'s', KC_ESCAPE}, "S"},
        {"no match changes nothing", YES_NO, "N", {'q', KC_ESCAPE}, "N"},
        {"unknown value gives the first entry", YES_NO, "X", {KC_ESCAPE}, "S"},
        {"padded value keeps its entry", YES_NO, "N  ", {KC_ESCAPE}, "N  "},
        {"editing keys do nothing", YES_NO, "N", {KC_BACKSPACE, KC_DELETE, KC_CTRL_Y, KC_CTRL_V, KC_ESCAPE}, "N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setChoiceList(c.list);
        // A clipboard text is set so that the Ctrl+V in the last case has something it could
        // paste.
        setClipboardText("9");
        text = c.text;
        position = 1;
        // Examples: from N, Space or Right gives S; from S two Rights go to N and back to S.
        // Typing s on S finds no other entry with that letter, so S, tried last, is kept.
        edit(c.keys);
        EXPECT_EQ(text, c.expectedText);
        EXPECT_EQ(code, KC_ESCAPE);
    }
}

// The calendar's date ('12/3/2024 ') or the calculator's figure typed into
// a choice list would pick entries by its letters and blanks: it is dropped
// with a beep and the choice stays; an ordinary field still takes it.
TEST_F(FieldEditor, APopupsResultNeverChangesAChoice) {
    // Static so the captureless lambdas given to the popup hooks can read it.
    static std::string result;
    calendarPopup = [] { return result; };
    calculatorPopup = [] { return result; };
    // Escape and Enter are made exit keys so the final Enter ends the edit with KC_ENTER.
    setEditKeys("+ea", "1b,d");
    struct Case {
        const char* name;
        KeyCode hotKey;
        std::string result;
    };
    const Case cases[] = {
        {"a date with its trailing blank", KC_ALT_C, "12/3/2024 "},
        {"a figure", KC_ALT_X, "5 "},
        {"a text with the other entry's letter", KC_ALT_X, "S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        result = c.result;
        setChoiceList("|N,No|S,S\xA1");
        text = "N";
        const int bells = bellCount();
        // The hot key opens the popup; its result is refused with one beep, the choice stays N and
        // Enter then ends the edit.
        edit({c.hotKey, KC_ENTER});
        EXPECT_EQ(text, "N");
        EXPECT_EQ(code, KC_ENTER);
        EXPECT_EQ(bellCount() - bells, 1);
        // No part of the result is left queued to be typed afterwards.
        EXPECT_TRUE(pendingKeys.empty());
    }
    // With no choice list, the same popup result is typed into a plain field and fills its first
    // two cells.
    setChoiceList("");
    text = "     ";
    result = "12";
    edit({KC_ALT_X, KC_ENTER});
    EXPECT_EQ(text, "12   ");
}

TEST_F(FieldEditor, ChoiceListShowsTheEntryBetweenMarkers) {
    setChoiceList("|S,S\xA1|N,No");
    // Colour n is chosen so the field's attribute can be checked against entry 4 of the session's
    // colour table.
    setColour("n");
    text = "N";
    position = 1;
    std::vector<std::string> seen;
    bool cursorShown = true;
    // Called each time the queue runs dry: reads the 4 cells from column 9 (left marker, the
    // 2-character text, right marker) and the cursor state, then queues Space the first time and
    // Escape the second.
    setMemoryInputIdleHook([&] {
        seen.push_back(rowText(4, 9, 4));
        cursorShown = cursorVisible();
        queueKey(seen.size() == 1 ? KeyCode(KC_SPACE) : KeyCode(KC_ESCAPE));
    });
    edit({});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "\x11No\x10");
    EXPECT_EQ(seen[1], "\x11S\xA1\x10");
    EXPECT_FALSE(cursorShown) << "a choice field shows no cursor";
    // Attribute is foreground plus 16 × background from that table entry.
    EXPECT_EQ(readCell(4, 10).attribute, session.colourTable[4][0] + 16 * session.colourTable[4][1]);
    EXPECT_EQ(rowText(4, 9, 4), " S\xA1 ") << "markers blanked when leaving";
    EXPECT_EQ(text, "S");
    EXPECT_EQ(currentColour, 0) << "colour h when leaving";
}

TEST_F(FieldEditor, ChoiceListClicksAndCopy) {
    setChoiceList("|S,S\xA1|N,No|O,\xE3" "c");
    // Makes Escape an exit key so each case can end with KC_ESCAPE.
    setEditKeys("a", "1b");
    struct Case {
        const char* name;
        Key key;
        std::string expectedText;
    } cases[] = {
        {"left marker acts as left", click(4, 9), "O"},
        {"right marker acts as right", click(4, 12), "N"},
        {"between the markers nothing", click(4, 10), "S"},
    };
    // The field is at column 10 with the left marker at 9; for the 2-character text of S the right
    // marker is at 12. From S, Left wraps to the last entry O and Right moves to N.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text = "S";
        position = 1;
        edit({c.key, KC_ESCAPE});
        EXPECT_EQ(text, c.expectedText);
        EXPECT_EQ(code, KC_ESCAPE);
    }
    text = "N";
    edit({click(10, 10)});
    // Click at row 10, column 10 gives -(10 × 100 + 10) = -1010.
    EXPECT_EQ(code, -(10 * 100 + 10)) << "a click elsewhere ends the edit";
    // Copy takes the entry's shown text, No, not its letter N.
    edit({KC_CTRL_C, KC_ESCAPE});
    EXPECT_EQ(clipboardText(), "No");
}

// --- Clicks and the cursor -------------------------------------------------------

TEST_F(FieldEditor, ClicksOnTheFieldMoveTheCursor) {
    // Makes Escape an exit key; clicks off the field end the edit with their own code instead.
    setEditKeys("a", "1b");
    struct Case {
        const char* name;
        std::int16_t width;
        Key key;
        std::int16_t expectedPosition;
        KeyCode expectedCode;
    } cases[] = {
        {"third character", 0, click(4, 12), 3, KC_ESCAPE},
        {"after the end", 0, click(4, 16), 7, KC_ESCAPE},
        {"second line of a long field", 4, click(5, 11), 6, KC_ESCAPE},
        {"left of the field", 0, click(4, 9), 1, static_cast<KeyCode>(-(9 * 100 + 4))},
        {"right of the field", 0, click(4, 17), 1, static_cast<KeyCode>(-(17 * 100 + 4))},
        {"another row", 0, click(6, 12), 1, static_cast<KeyCode>(-(12 * 100 + 6))},
    };
    // Position is the click's column minus the field's column plus 1: column 12 gives 3, column 16
    // is just past "ABCDEF" and gives 7. With width 4, row 5, column 11 is the second cell of the
    // second line: 4 + 2 = 6. Clicks off the field end with -(column × 100 + row) and leave the
    // position at 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text = "ABCDEF";
        position = 1;
        edit({c.key, KC_ESCAPE}, 4, 10, c.width);
        EXPECT_EQ(position, c.expectedPosition);
        EXPECT_EQ(code, c.expectedCode);
    }
}

TEST_F(FieldEditor, CursorHeightFollowsInsertModeAndHidesOnKeys) {
    text = "ABCDE";
    position = 1;
    struct Seen {
        bool visible;
        std::int16_t size, row, column;
    };
    std::vector<Seen> seen;
    // Called each time the queue runs dry: records the cursor, then queues Insert, End and finally
    // Escape, so seen[0] is overwrite at the start, seen[1] is insert and seen[2] follows End.
    setMemoryInputIdleHook([&] {
        seen.push_back({cursorVisible(), cursorSize(), cursorRow(), cursorColumn()});
        switch (seen.size()) {
        case 1: queueKey(KC_INSERT); break;
        case 2: queueKey(KC_END); break;
        default: queueKey(KC_ESCAPE); break;
        }
    });
    edit({}, 4, 10);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].visible);
    EXPECT_GE(seen[0].size, 99) << "overwrite: full height";
    EXPECT_EQ(seen[0].row, 4);
    EXPECT_EQ(seen[0].column, 10);
    EXPECT_TRUE(seen[1].visible);
    EXPECT_EQ(seen[1].size, 50) << "insert: half height";
    // End goes after the last non-blank of "ABCDE", position 6, which is column 10 + 5.
    EXPECT_EQ(seen[2].column, 15);
    EXPECT_FALSE(cursorVisible()) << "hidden when the edit ends";
    EXPECT_EQ(cursorRow(), 4);
    EXPECT_EQ(cursorColumn(), 10) << "left at the field's first cell";
}

TEST_F(FieldEditor, CursorAtTheEndOfAFullLineStaysOnThatLine) {
    text = "ABCDEFGHIJ";
    // Position 11 is just past a 10-character text that fills both 5-wide lines.
    position = 11;
    std::int16_t row = 0, column = 0;
    setMemoryInputIdleHook([&] {
        row = cursorRow();
        column = cursorColumn();
        queueKey(KC_ESCAPE);
    });
    edit({}, 4, 10, 5);
    // The cursor stays after the last cell of the second line (row 5, column 15) instead of moving
    // to a third row at column 10.
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 15);
}

}  // namespace
