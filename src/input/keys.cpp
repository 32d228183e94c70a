/*
 * Turns console input events into KeyCodes and click data. pollKey first hands out pendingKeys one
 * byte per call, and only then reads one event. It folds Alt plus keypad digits into one
 * character, delivers Alt+E as the euro and adjusts function keys for the modifiers held. Alt+X
 * and Alt+C run their pop-ups, whose returned text refills pendingKeys. Mouse reporting is
 * switched on at each poll and off again once a key or click is delivered. waitKey and
 * dropTypedKeys are loops over pollKey.
 */
#include "input/keys.h"

#include "input/console_input.h"
#include "screen/console.h"

// The bound lets clickCell recover a row from 1 to 99 as the two low decimal digits of a click
// code.
static_assert(MAX_CONSOLE_ROWS < 100 && MAX_CONSOLE_COLUMNS < 100, "a click's row must fit in two digits");

std::string pendingKeys;
MouseMode mouseMode = MOUSE_INITIAL;
PopupProcedure calculatorPopup = nullptr;
PopupProcedure calendarPopup = nullptr;
bool calculatorOpen = false;
bool calendarOpen = false;

namespace {

// The keypad keys that compose a character with Alt, in digit order 0 to 9:
// Insert, End, Down, PgDn, Left, centre, Right, Home, Up, PgUp.
int keypadDigit(const InputEvent& ev) {
    static const unsigned char scans[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (ev.kind != EVENT_KEY || ev.character != 0) return -1;
    for (int d = 0; d < 10; ++d)
        if (ev.scanCode == scans[d]) return d;
    return -1;
}

// Non-key events give 0. A character key gives its byte, and any other key gives its scan code in
// the high byte, so scan 0x3B gives 0x3B00 (F1).
KeyCode eventCode(const InputEvent& ev) {
    if (ev.kind != EVENT_KEY) return 0;
    if (ev.character != 0) return static_cast<KeyCode>(ev.character);
    return static_cast<KeyCode>(ev.scanCode << 8);
}

// Runs a pop-up for its hot key: its result is typed next.
void runPopup(PopupProcedure popup, bool& open) {
    // The open flag keeps the hot key from starting the same pop-up again while it still runs. Its
    // text replaces pendingKeys rather than adding to it.
    if (open || popup == nullptr) return;
    open = true;
    pendingKeys = popup();
    open = false;
}

}  // namespace

namespace {

// A mouse cell as clicks carry it: beyond the console, row 0 or column 100.
constexpr int CLICK_PAST_COLUMN = 100;
// For example, row 5 and column 120 map to row 5 and column 100, so clickCode gives -(10000+5) =
// -10005.
int clickRow(int row) { return row >= 1 && row <= MAX_CONSOLE_ROWS ? row : 0; }
int clickColumn(int column) { return column >= 1 && column <= MAX_CONSOLE_COLUMNS ? column : CLICK_PAST_COLUMN; }

}  // namespace

KeyCode clickCode(std::int16_t row, std::int16_t column) {
    return static_cast<KeyCode>(-(clickColumn(column) * 100 + clickRow(row)));
}

// The range runs from column 1, row 0 (-100) to column 100, row 99 (-10099). F11 is 0x8500, which
// reads as -31488 and lies below it.
bool isClickCode(KeyCode code) { return code <= -100 && code >= -(CLICK_PAST_COLUMN * 100 + 99); }

// For example, -1203 splits into 1203 % 100 = 3 for the row and 1203 / 100 = 12 for the column.
void clickCell(KeyCode code, int& row, int& column) {
    const int cell = -code;
    row = cell % 100;
    column = cell / 100;
}

// Alt outranks Ctrl, which outranks Shift. F1 (0x3B00) becomes 0x6800 with Alt, 0x5E00 with Ctrl
// and 0x5400 with Shift; F11 with Alt becomes 0x8B00.
KeyCode adjustKeyCode(KeyCode code, int modifiers) {
    std::uint16_t u = static_cast<std::uint16_t>(code);
    bool fn = u >= 0x3B00 && u <= 0x4400 && (u & 0xFF) == 0;
    bool f1112 = u == 0x8500 || u == 0x8600;
    std::uint16_t result = u;
    if (modifiers & MOD_ANY_ALT) {
        if (fn) result = static_cast<std::uint16_t>(u + 0x2D00);
        else if (f1112) result = static_cast<std::uint16_t>(u + 0x0600);
    } else if (modifiers & MOD_ANY_CTRL) {
        if (fn) result = static_cast<std::uint16_t>(u + 0x2300);
        else if (f1112) result = static_cast<std::uint16_t>(u + 0x0400);
        else if (u == 0x4700) result = 0x7700;
        else if (u == 0x4D00) result = 0x7400;
        else if (u == 0x4B00) result = 0x7300;
    } else if (modifiers & MOD_SHIFT) {
        if (fn) result = static_cast<std::uint16_t>(u + 0x1900);
        else if (f1112) result = static_cast<std::uint16_t>(u + 0x0200);
    }
    return static_cast<KeyCode>(result);
}

void pollKey(KeyCode& code, std::int16_t& button, std::int16_t& row, std::int16_t& column) {
    if (!pendingKeys.empty()) {
        code = static_cast<KeyCode>(static_cast<unsigned char>(pendingKeys[0]));
        pendingKeys.erase(0, 1);
        return;
    }
    // The first poll decides once whether a mouse exists; MOUSE_ABSENT never turns reporting on.
    if (mouseMode == MOUSE_INITIAL) mouseMode = mouseButtonCount() > 0 ? MOUSE_OFF : MOUSE_ABSENT;
    if (mouseMode == MOUSE_OFF) {
        setMouseReporting(true);
        mouseMode = MOUSE_ON;
    }
    code = button = row = column = 0;
    InputEvent ev;
    readInputEvent(ev, 0);

    // Alt held with keypad digits composes a character by its decimal code.
    bool composing = false;
    int composed = 0;
    // Digits accumulate modulo 256 at each step: 1,3,0 give 130, and 3,0,0 give 44.
    while (inputModifierState() & MOD_LEFT_ALT) {
        if (ev.kind == EVENT_NONE) {
            // Between digits the next one is waited for; with no digit yet
            // there is nothing to wait for.
            if (!composing || !readInputEvent(ev, COMPOSE_WAIT_MS)) break;
            continue;
        }
        int d = keypadDigit(ev);
        // A non-key or non-keypad event ends the composition.
        if (d < 0) break;
        composing = true;
        composed = (composed * 10 + d) % 256;
        readInputEvent(ev, 0);
    }
    if (composing) {
        InputEvent ch;
        ch.kind = EVENT_KEY;
        ch.character = static_cast<unsigned char>(composed);
        ch.modifiers = ev.modifiers;
        ev = ch;
    }

    if (ev.kind == EVENT_KEY) {
        code = eventCode(ev);
        // 0xD5 passes through adjustKeyCode unchanged.
        if (code == KC_ALT_E) code = KC_EURO;
        // The live modifier state is used here, not the event's own modifiers.
        code = adjustKeyCode(code, inputModifierState());
    }
    if (mouseMode == MOUSE_ON) {
        // Only a release names a button; the cell is fetched on every poll while reporting is on.
        if (ev.kind == EVENT_MOUSE_RELEASE) button = ev.button;
        mouseCell(row, column);
    }
    if (code == KC_ALT_X) runPopup(calculatorPopup, calculatorOpen);
    else if (code == KC_ALT_C) runPopup(calendarPopup, calendarOpen);
    // Turning reporting off here works because the next poll turns it on again.
    if (mouseMode == MOUSE_ON && (code > 0 || button > 0)) {
        setMouseReporting(false);
        mouseMode = MOUSE_OFF;
    }
}

KeyCode waitKey() {
    for (;;) {
        KeyCode code = 0;
        std::int16_t button = 0, row = 0, column = 0;
        pollKey(code, button, row, column);
        if (button != 0)
            code = static_cast<KeyCode>(static_cast<std::uint16_t>(clickColumn(column) * 256 + button * 64 +
                                                                   clickRow(row)));
        if (code != 0) return code;
        // The loop blocks only while no pop-up text is waiting.
        if (pendingKeys.empty()) waitForInputEvent(-1);
    }
}

KeyCode readConsoleKey() {
    for (;;) {
        InputEvent ev;
        if (readInputEvent(ev, -1) && ev.kind == EVENT_KEY) {
            KeyCode code = eventCode(ev);
            if (code != 0) return code;
        }
    }
}

void dropTypedKeys() {
    // Clearing first keeps a pop-up's text from being typed after the drop.
    pendingKeys.clear();
    for (;;) {
        KeyCode code = 0;
        std::int16_t button = 0, row = 0, column = 0;
        pollKey(code, button, row, column);
        if (code == 0 && button == 0) break;
    }
}

void resetKeyInput() {
    pendingKeys.clear();
    mouseMode = MOUSE_INITIAL;
    calculatorPopup = calendarPopup = nullptr;
    calculatorOpen = calendarOpen = false;
}
