/*
 * Edits one fixed-length text field in place on the current window and returns the key that ended
 * the editing. editField builds an EditState, draws the field, reads keys and clicks through
 * readEditKey, and offers each to handleTextKey or handleChoiceKey. A key neither handler uses
 * goes through endsEditing and the exit-key table, which either ends the call with a result code
 * or sends the loop back to reading. The exit-key table, its one save slot, the mask character and
 * the choice list are program-wide globals: setEditKeys and setChoiceList set them before a call,
 * and editField only reads them. With a choice list, the field shows one entry's text between two
 * markers while the caller's string holds that entry's code.
 */
#include "input/field_editor.h"

#include <algorithm>
#include <vector>

#include "input/console_input.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "text/packed.h"

std::string exitKeys;
std::string exitResults;
std::string savedExitKeys;
std::string savedExitResults;
std::int16_t savedEditKeysCount = 0;
std::int16_t maskChar = 0;
std::string choiceList;

namespace {

// The choice list markers: code page 850 glyphs of bytes 0x11 and 0x10.
constexpr char LEFT_MARKER = '\x11';
constexpr char RIGHT_MARKER = '\x10';
constexpr char HIDE_CHAR = 'X';
// Cursor sizes for showCursor: half height in insert mode, full height in overwrite mode.
constexpr std::int16_t CURSOR_HALF = 50;
constexpr std::int16_t CURSOR_FULL = 100;
constexpr KeyCode KC_CTRL_F4 = 0x6100;
constexpr KeyCode KC_ALT_F4 = 0x6B00;
// The characters that separate words for Ctrl+Left and Ctrl+Right.
const std::string WORD_SEPARATORS = " ,.;:";

// --- Exit-key table ----------------------------------------------------------

std::string codeBytes(KeyCode code) {
    // Low byte first, the order codeAt reads back; 0x4800 becomes the bytes 0x00, 0x48.
    std::uint16_t u = static_cast<std::uint16_t>(code);
    return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

// offset + 1 must lie inside table; callers only pass even offsets of whole entries.
KeyCode codeAt(const std::string& table, std::size_t offset) {
    std::uint16_t u = static_cast<std::uint16_t>(static_cast<unsigned char>(table[offset]) |
                                                 (static_cast<unsigned char>(table[offset + 1]) << 8));
    return static_cast<KeyCode>(u);
}

// The byte offset of the entry holding code, or npos.
std::size_t findExitKey(KeyCode code) {
    // Only even offsets are compared, so two neighbouring entries never combine into a false
    // match, and an odd trailing byte is never read.
    for (std::size_t at = 0; at + 1 < exitKeys.size(); at += 2)
        if (codeAt(exitKeys, at) == code) return at;
    return std::string::npos;
}

// Only spaces are trimmed; an all-blank or empty string gives an empty string.
std::string trimBlanks(const std::string& s) {
    std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// A hexadecimal key code; false when the text holds no hexadecimal digit
// or anything else.
bool parseHexCode(const std::string& text, KeyCode& code) {
    std::string t = trimBlanks(text);
    // At most four digits are accepted, since the value is cut to 16 bits; " 4f00 " gives 0x4F00.
    if (t.empty() || t.size() > 4) return false;
    unsigned value = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        value = value * 16 + static_cast<unsigned>(d);
    }
    code = static_cast<KeyCode>(static_cast<std::uint16_t>(value));
    return true;
}

// result is what editField returns for code; an item without "=" returns its own code.
struct KeyItem {
    KeyCode code;
    KeyCode result;
};

// The items of a key list ("4800,5000,1b,4f00=d"); unreadable items are left out.
std::vector<KeyItem> parseKeyList(const std::string& list) {
    std::vector<KeyItem> items;
    std::size_t start = 0;
    // Running while start <= size also examines the empty item after a trailing comma, or an empty
    // list, and parseHexCode drops it. "4800,4f00=d" gives {0x4800, 0x4800} and {0x4F00, 0x000D}.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        start = comma + 1;
        std::size_t eq = item.find('=');
        KeyItem k{0, 0};
        // Without "=", eq is npos and substr(0, npos) is the whole item.
        if (!parseHexCode(item.substr(0, eq), k.code)) continue;
        k.result = k.code;
        // A result that cannot be read drops the whole item, not just its result.
        if (eq != std::string::npos && !parseHexCode(item.substr(eq + 1), k.result)) continue;
        items.push_back(k);
    }
    return items;
}

// --- Choice lists ------------------------------------------------------------

struct ChoiceEntry {
    std::string code;
    std::string text;
};

// Text before the first '|' is ignored. Each entry splits at its first comma into code and text;
// an entry without a comma gets empty text, and an empty entry ("||") is skipped.
// "|A,Alpha|B,Beta" gives {A, Alpha} and {B, Beta}.
std::vector<ChoiceEntry> parseChoiceList(const std::string& list) {
    std::vector<ChoiceEntry> entries;
    std::size_t at = list.find('|');
    while (at != std::string::npos) {
        std::size_t next = list.find('|', at + 1);
        std::string entry = list.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        std::size_t comma = entry.find(',');
        if (!entry.empty()) {
            if (comma == std::string::npos) entries.push_back({entry, std::string()});
            else entries.push_back({entry.substr(0, comma), entry.substr(comma + 1)});
        }
        at = next;
    }
    return entries;
}

// Cuts s or pads it with blanks to exactly length characters.
std::string padded(const std::string& s, std::size_t length) {
    std::string out = s.substr(0, std::min(s.size(), length));
    out.resize(length, ' ');
    return out;
}

std::string folded(const std::string& s) {
    // The global foldAccents flag is on only for this foldText call and is false afterwards.
    foldAccents = true;
    std::string f = foldText(s);
    foldAccents = false;
    return f;
}

// --- One edit ----------------------------------------------------------------

// What one call of editField works on.
struct EditState {
    // row and column give the field's first cell in window coordinates; width is the number of
    // characters per line.
    std::int16_t row = 1, column = 1, width = 1;
    // The caller's string, edited in place; its size stays L throughout.
    std::string* text = nullptr;
    int length = 0;    // L
    // Position L + 1 is the cell after the last character, where typing in overwrite mode is
    // refused.
    int position = 1;  // 1 .. L + 1
    std::vector<ChoiceEntry> choices;
    std::size_t choice = 0;  // the current entry
    // The widest entry text, which is the space between the two markers.
    int choiceWidth = 0;     // W
    // A copy of the program-wide Insert flag, read again before every key.
    bool insert = false;
};

int endPosition(const EditState& s) { return s.length + 1; }

bool isSeparator(char c) { return WORD_SEPARATORS.find(c) != std::string::npos; }

void drawField(EditState& s) {
    std::string& text = *s.text;
    // The caller's text is first overwritten with the current entry's code, padded or cut to its
    // size, so the string always holds the chosen code.
    if (!s.choices.empty() && maskChar == 0) text = padded(s.choices[s.choice].code, text.size());
    // One pass per line whose first character (1 + k × width) is within L: L = 10 with width 4
    // draws lines of 4, 4 and 2 characters.
    for (int k = 0; 1 + k * s.width <= s.length; ++k) {
        locateInWindow(static_cast<std::int16_t>(s.row + k), s.column);
        if (maskChar != 0) {
            // A masked field prints width − 1 mask characters on each line, whatever has been
            // typed.
            print(std::string(static_cast<std::size_t>(std::max(0, s.width - 1)),
                              static_cast<char>(static_cast<unsigned char>(maskChar))));
        } else if (!s.choices.empty()) {
            print(padded(s.choices[s.choice].text, static_cast<std::size_t>(s.choiceWidth)));
        } else {
            print(text.substr(static_cast<std::size_t>(k * s.width), static_cast<std::size_t>(s.width)));
        }
    }
}

// The cell of the cursor, in window coordinates.
void cursorCell(const EditState& s, std::int16_t& row, std::int16_t& column) {
    // width 4 and position 6 give row + 1 and column + 1.
    int r = s.row + (s.position - 1) / s.width;
    int c = s.column + (s.position - 1) % s.width;
    // At the end position right after a full line, the cursor stays one cell past the end of the
    // previous line rather than on a line the field does not cover: L = 8, width 4, position 9
    // gives row + 1 and column + 4.
    if (s.position == endPosition(s) && s.position > 1 && (s.position - 1) % s.width == 0) {
        r -= 1;
        c = s.column + s.width;
    }
    row = static_cast<std::int16_t>(r);
    column = static_cast<std::int16_t>(c);
}

void showCursor(const EditState& s) {
    // A choice list is changed by keys and has no cursor.
    if (!s.choices.empty()) {
        cursorOff();
        return;
    }
    std::int16_t r, c;
    cursorCell(s, r, c);
    locateInWindow(r, c);
    cursorOnWithSize(s.insert ? CURSOR_HALF : CURSOR_FULL);
}

// Waits for a key or a click; a click becomes -(column x 100 + row).
KeyCode readEditKey(EditState& s) {
    for (;;) {
        // The Insert flag is read on every pass, so a toggle made elsewhere is followed.
        s.insert = insertMode();
        KeyCode code = 0;
        std::int16_t button = 0, row = 0, column = 0;
        pollKey(code, button, row, column);
        // A click is turned into a negative click code so that it travels through the same path as
        // keys.
        if (button != 0) code = clickCode(row, column);
        // The Insert key is taken here, flips the program-wide flag and changes the cursor shape;
        // the handlers never see it.
        if (code == KC_INSERT) {
            s.insert = !s.insert;
            setInsertMode(s.insert);
            showCursor(s);
            continue;
        }
        if (code != 0 || button != 0) {
            cursorOff();
            return code;
        }
        // With neither a key nor a click and nothing in pendingKeys, the loop blocks until the
        // console has input, then polls again.
        if (pendingKeys.empty()) waitForInputEvent(-1);
    }
}

void removeAt(std::string& text, int position) {
    // The blank pushed at the end keeps the length at L: "abc " with 2 removed becomes "ac  ".
    text.erase(static_cast<std::size_t>(position - 1), 1);
    text.push_back(' ');
}

void wordLeft(EditState& s) {
    const std::string& text = *s.text;
    int i = s.position - 1;  // the character before the position
    // If the character before the cursor belongs to a word, the cursor goes to that word's start;
    // after separators it skips them and the word before. In "ab cd" at position 5, i stops at 3
    // and the position becomes 4. Callers only call this with position > 1.
    if (!isSeparator(text[static_cast<std::size_t>(i - 1)])) {
        while (i >= 1 && !isSeparator(text[static_cast<std::size_t>(i - 1)])) --i;
    } else {
        while (i >= 1 && isSeparator(text[static_cast<std::size_t>(i - 1)])) --i;
        while (i >= 1 && !isSeparator(text[static_cast<std::size_t>(i - 1)])) --i;
    }
    s.position = i + 1;
}

void wordRight(EditState& s) {
    const std::string& text = *s.text;
    // Skips the rest of the current word and then the separators, so the cursor lands on the next
    // word's start or at L + 1. In "ab cd" from position 1, it lands on 4.
    int i = s.position;
    while (i <= s.length && !isSeparator(text[static_cast<std::size_t>(i - 1)])) ++i;
    while (i <= s.length && isSeparator(text[static_cast<std::size_t>(i - 1)])) ++i;
    s.position = i;
}

void pasteClipboard(EditState& s) {
    std::string clean;
    for (unsigned char c : clipboardText())
        if (c >= 32 && c != 127 && c != 255) clean += static_cast<char>(c);
    clean = trimBlanks(clean);
    if (clean.empty()) return;
    std::string& text = *s.text;
    std::size_t at = static_cast<std::size_t>(s.position - 1);
    // A text that does not fit from the position is refused whole: cut, it
    // would be another text ("10000" into a 3-wide field as "100").
    if (at + clean.size() > text.size()) {
        beep();
        return;
    }
    // The pasted text overwrites from the cursor rather than inserting, and the cursor does not
    // move.
    for (std::size_t k = 0; k < clean.size(); ++k) text[at + k] = clean[k];
}

void selectByLetter(EditState& s, KeyCode code) {
    std::string typed = folded(std::string(1, static_cast<char>(code)));
    std::size_t n = s.choices.size();
    // The search starts after the current entry and wraps around, so typing the same letter again
    // moves to the next entry with that initial. With 3 entries and choice 2, step 1 tries entry 0
    // first. If nothing matches, the choice stays.
    for (std::size_t step = 1; step <= n; ++step) {
        std::size_t k = (s.choice + step) % n;
        const std::string& t = s.choices[k].text;
        if (!t.empty() && folded(t.substr(0, 1)) == typed) {
            s.choice = k;
            return;
        }
    }
}

// How a key was taken: used up by the editing, or left to end the editing.
enum KeyOutcome { KEY_USED, KEY_USED_REDRAW, KEY_NOT_USED };

// A click inside the field moves the cursor (choice list: acts on the
// markers); other clicks stay clicks. Returns the code still to handle.
KeyCode applyClick(EditState& s, KeyCode code, bool& usedUp) {
    usedUp = false;
    int clickRow = 0, clickColumn = 0;
    clickCell(code, clickRow, clickColumn);
    // The field's first cell in screen coordinates, the same coordinates clickCell gives.
    int firstRow = windowFirstRow() + s.row - 1;
    int firstColumn = windowFirstColumn() + s.column - 1;
    if (!s.choices.empty()) {
        // On a choice list, a click on the left marker acts as Left and a click on the right
        // marker as Right. A click on the entry text is swallowed by returning 0; any other click
        // is passed on unchanged.
        if (clickRow != firstRow) return code;
        if (clickColumn == firstColumn - 1) return KC_LEFT;
        if (clickColumn == firstColumn + s.choiceWidth) return KC_RIGHT;
        if (clickColumn >= firstColumn && clickColumn < firstColumn + s.choiceWidth) return 0;
        return code;
    }
    // Every line the field is drawn on takes clicks.
    int lines = std::max(endPosition(s) / s.width, (s.length + s.width - 1) / s.width);
    int line = clickRow - firstRow, offset = clickColumn - firstColumn;
    if (line < 0 || line >= lines || offset < 0 || offset >= s.width) return code;
    // A click past the last character puts the cursor at L + 1.
    s.position = std::min(line * s.width + offset + 1, endPosition(s));
    usedUp = true;
    return 0;
}

KeyOutcome handleChoiceKey(EditState& s, KeyCode code) {
    std::size_t n = s.choices.size();
    // Space is left out here, so it steps forward like Right instead of picking an entry by
    // letter.
    if ((code >= 33 && code <= 126) || (code >= 128 && code <= 254)) {
        selectByLetter(s, code);
        return KEY_USED_REDRAW;
    }
    switch (code) {
    case KC_LEFT:
        s.choice = (s.choice + n - 1) % n;
        return KEY_USED_REDRAW;
    case KC_RIGHT:
    case KC_SPACE:
        s.choice = (s.choice + 1) % n;
        return KEY_USED_REDRAW;
    // Home and End move only the hidden position, which is returned to the caller.
    case KC_HOME:
        s.position = 1;
        return KEY_USED;
    case KC_END:
        s.position = static_cast<int>(s.text->find_last_not_of(' ') + 1) + 1;
        return KEY_USED;
    // Editing keys are swallowed, so the chosen code can only change by picking an entry.
    case KC_BACKSPACE:
    case KC_DELETE:
    case KC_CTRL_HOME:
    case KC_CTRL_Y:
    case KC_CTRL_V:
        return KEY_USED;
    case KC_CTRL_C:
        // Copies the text shown on screen, not the code.
        setClipboardText(s.choices[s.choice].text);
        return KEY_USED;
    default:
        return KEY_NOT_USED;
    }
}

// Printable characters are typed in insert or overwrite mode. Other keys move the cursor, delete,
// blank or copy, and a key that is not used can end the editing.
KeyOutcome handleTextKey(EditState& s, KeyCode code) {
    std::string& text = *s.text;
    int end = endPosition(s);
    if ((code >= 32 && code <= 126) || (code >= 128 && code <= 254)) {
        char c = static_cast<char>(code);
        // A character that does not fit the field is refused with the warning
        // beep, so that a value typed too long is never kept cut unnoticed.
        if (s.insert) {
            // Insertion shifts the rest right and drops the last character, so it is refused when
            // that character is not a blank, when the cursor is at L + 1, or when L = 0.
            if (s.length == 0 || text.back() != ' ' || s.position >= end) {
                beep();
                return KEY_USED;
            }
            text.insert(static_cast<std::size_t>(s.position - 1), 1, c);
            text.pop_back();
            ++s.position;
            return KEY_USED_REDRAW;
        }
        if (s.position >= end) {
            beep();
            return KEY_USED;
        }
        // In overwrite mode only the typed cell is drawn, at the cursor cell found before the
        // position moves on; a masked field draws nothing here.
        text[static_cast<std::size_t>(s.position - 1)] = c;
        if (maskChar == 0) {
            std::int16_t r, col;
            cursorCell(s, r, col);
            locateInWindow(r, col);
            print(std::string(1, c));
        }
        ++s.position;
        return KEY_USED;
    }
    switch (code) {
    case KC_LEFT:
        if (s.position > 1) --s.position;
        return KEY_USED;
    case KC_RIGHT:
        if (s.position < end) ++s.position;
        return KEY_USED;
    case KC_BACKSPACE:
        // Backspace removes the character before the cursor; at position 1 it does nothing.
        if (s.position <= 1) return KEY_USED;
        --s.position;
        removeAt(text, s.position);
        return KEY_USED_REDRAW;
    case KC_DELETE:
        if (s.position >= end) return KEY_USED;
        removeAt(text, s.position);
        return KEY_USED_REDRAW;
    case KC_HOME:
        s.position = 1;
        return KEY_USED;
    case KC_END:
        // After the last non-blank character. On an all-blank field, find_last_not_of gives npos,
        // and npos + 1 wraps to 0, so the position is 1.
        s.position = static_cast<int>(text.find_last_not_of(' ') + 1) + 1;
        return KEY_USED;
    // Both keys blank the whole field and put the cursor on the first cell.
    case KC_CTRL_HOME:
    case KC_CTRL_Y:
        text.assign(text.size(), ' ');
        s.position = 1;
        return KEY_USED_REDRAW;
    case KC_UP:
    case KC_SHIFT_TAB:
        // Moves up one line within a multi-line field. On the first line the key is not used and
        // can end the editing: with width 10, position 4 is not used and position 14 moves to 4.
        if (s.position <= s.width) return KEY_NOT_USED;
        s.position -= s.width;
        return KEY_USED;
    case KC_DOWN:
        // Moves down when a line below remains: with L = 20 and width 10, position 11 goes to 21,
        // and position 12 is not used.
        if (s.position > end - s.width) return KEY_NOT_USED;
        s.position += s.width;
        return KEY_USED;
    case KC_CTRL_LEFT:
        // At either end of the text, the word keys are not used and can end the editing.
        if (s.position <= 1) return KEY_NOT_USED;
        wordLeft(s);
        return KEY_USED;
    case KC_CTRL_RIGHT:
        if (s.position >= end) return KEY_NOT_USED;
        wordRight(s);
        return KEY_USED;
    case KC_CTRL_C:
        // What is typed into a hidden field stays off the clipboard.
        if (maskChar == 0) setClipboardText(trimBlanks(text));
        return KEY_USED;
    case KC_CTRL_V:
        if (clipboardText().empty()) return KEY_USED;
        pasteClipboard(s);
        return KEY_USED_REDRAW;
    default:
        return KEY_NOT_USED;
    }
}

// The conversions of a key that ends the editing, in this order (Tab is
// Enter, so it becomes End too where Enter does).
KeyCode convertExitKey(KeyCode code) {
    if (code == KC_SHIFT_TAB) code = KC_UP;
    if (code == KC_TAB) code = KC_ENTER;
    // Tab, turned into Enter on the line before, also becomes End here whenever End is in the
    // current exit table.
    if (code == KC_ENTER && findExitKey(KC_END) != std::string::npos) code = KC_END;
    if (code == KC_CTRL_F4 || code == KC_ALT_F4) code = KC_ESCAPE;
    return code;
}

// Whether the code ends the editing; result receives what is returned.
bool endsEditing(KeyCode code, KeyCode& result) {
    code = convertExitKey(code);
    // With an empty table, every key the handlers did not use ends the editing.
    if (exitKeys.empty()) {
        result = code;
        return true;
    }
    std::size_t at = findExitKey(code);
    // An entry with a result in exitResults returns that result; an entry with no result there
    // returns the key itself.
    if (at != std::string::npos && at + 1 < exitResults.size()) {
        result = codeAt(exitResults, at);
        return true;
    }
    if (at != std::string::npos) {
        result = code;
        return true;
    }
    // A click ends the editing even when it is not listed; any other unlisted key is ignored and
    // the field is redrawn.
    if (isClickCode(code)) {
        result = code;
        return true;
    }
    return false;
}

}  // namespace

void setEditKeys(const std::string& commands, const std::string& keyList) {
    // The letters run in order on the same key list, so "EA" empties the table and then adds the
    // keys.
    for (char command : commands) {
        switch (command) {
        case 'A':
        case 'a':
            // Adding does not check for duplicates, and findExitKey finds the first entry, so an
            // older entry for a code keeps deciding its result.
            for (const KeyItem& k : parseKeyList(keyList)) {
                exitKeys += codeBytes(k.code);
                exitResults += codeBytes(k.result);
            }
            break;
        case 'D':
        case 'd':
            for (const KeyItem& k : parseKeyList(keyList)) {
                std::size_t at = findExitKey(k.code);
                if (at == std::string::npos) continue;
                exitKeys.erase(at, 2);
                // The result at the same offset is removed with the key, which keeps the two
                // tables aligned.
                if (at < exitResults.size()) exitResults.erase(at, 2);
            }
            break;
        case 'E':
        case 'e':
            exitKeys.clear();
            exitResults.clear();
            break;
        case '+':
            // "+" saves only into an empty slot, so a second "+" keeps the first save; "-"
            // restores only from a full slot and then empties it.
            if (savedEditKeysCount == 0) {
                savedExitKeys = exitKeys;
                savedExitResults = exitResults;
                savedEditKeysCount = 1;
            }
            break;
        case '-':
            if (savedEditKeysCount == 1) {
                exitKeys = savedExitKeys;
                exitResults = savedExitResults;
                savedExitKeys.clear();
                savedExitResults.clear();
                savedEditKeysCount = 0;
            }
            break;
        case 'H':
        case 'h':
            maskChar = HIDE_CHAR;
            break;
        case 'V':
        case 'v':
            maskChar = 0;
            break;
        default:
            break;
        }
    }
}

// Only stored here; editField parses it again on each call.
void setChoiceList(const std::string& list) { choiceList = list; }

bool returnedByKeyList(const std::string& keyList, KeyCode code) {
    // Only the results are compared, so an item without "=" matches its own code.
    for (const KeyItem& k : parseKeyList(keyList))
        if (k.result == code) return true;
    return false;
}

void editField(std::int16_t& row, std::int16_t& column, std::int16_t& width, std::string& text,
               std::int16_t& position, KeyCode& code) {
    EditState s;
    s.text = &text;
    // L is capped at 32766 so that the end position L + 1 still fits the 16-bit position; a longer
    // text is cut to that length.
    s.length = static_cast<int>(std::min<std::size_t>(text.size(), 32766));
    if (text.size() > static_cast<std::size_t>(s.length)) text.resize(static_cast<std::size_t>(s.length));
    // Row and column 0: where the cursor stands, in the current window.
    if (row == 0) row = static_cast<std::int16_t>(cursorRow() - windowFirstRow() + 1);
    if (column == 0) column = static_cast<std::int16_t>(cursorColumn() - windowFirstColumn() + 1);
    // The default width is L + 1, so the text and the end position fit on one line.
    if (width <= 0) width = static_cast<std::int16_t>(s.length + 1);
    // The clamped position is written back, even if the editing ends on the first key.
    position = static_cast<std::int16_t>(std::clamp<int>(position, 1, s.length + 1));
    s.row = row;
    s.column = column;
    s.width = width;
    s.position = position;
    s.choices = parseChoiceList(choiceList);

    if (!s.choices.empty()) {
        for (const ChoiceEntry& e : s.choices) s.choiceWidth = std::max(s.choiceWidth, static_cast<int>(e.text.size()));
        // The entry whose code the field holds (blanks after it do not count).
        std::string held = text.substr(0, text.find_last_not_of(' ') + 1);
        s.choice = 0;
        for (std::size_t k = 0; k < s.choices.size(); ++k) {
            const std::string& c = s.choices[k].code;
            if (text == c || (!held.empty() && held == c.substr(0, c.find_last_not_of(' ') + 1))) {
                s.choice = k;
                break;
            }
        }
        // The markers are drawn once, outside the redraw, just left and right of the choiceWidth
        // cells, and are blanked out when the editing ends.
        locateInWindow(s.row, static_cast<std::int16_t>(s.column - 1));
        print(std::string(1, LEFT_MARKER));
        locateInWindow(s.row, static_cast<std::int16_t>(s.column + s.choiceWidth));
        print(std::string(1, RIGHT_MARKER));
    }
    // The field is drawn in the editing colour until the end, where colour "h" is set again.
    setColour("u");

    bool redraw = true;
    KeyCode result = 0;
    for (;;) {
        if (redraw) drawField(s);
        redraw = false;
        s.insert = insertMode();
        showCursor(s);
        KeyCode key = readEditKey(s);
        // Only the queued keys are dropped; the Alt key itself still goes on to the handlers and
        // the exit table.
        if (!s.choices.empty() && (key == KC_ALT_X || key == KC_ALT_C) && !pendingKeys.empty()) {
            // The calculator's figure or the calendar's date would be typed
            // into the list as letters and blanks that pick entries: the
            // choice stays the user's own.
            pendingKeys.clear();
            beep();
        }
        if (isClickCode(key)) {
            bool usedUp = false;
            key = applyClick(s, key, usedUp);
            // A click that only moved the cursor needs no redraw.
            if (usedUp) continue;
        }
        KeyOutcome outcome = KEY_NOT_USED;
        // A swallowed click arrives as 0 and skips both handlers.
        if (key != 0) outcome = s.choices.empty() ? handleTextKey(s, key) : handleChoiceKey(s, key);
        if (outcome == KEY_USED_REDRAW) redraw = true;
        if (outcome != KEY_NOT_USED) continue;
        if (endsEditing(key, result)) break;
        redraw = true;
    }

    setColour("h");
    if (!s.choices.empty()) {
        locateInWindow(s.row, static_cast<std::int16_t>(s.column - 1));
        print(" ");
        locateInWindow(s.row, static_cast<std::int16_t>(s.column + s.choiceWidth));
        print(" ");
    }
    // The cursor is left on the field's first cell, and the final position and result are written
    // back to the caller.
    locateInWindow(s.row, s.column);
    position = static_cast<std::int16_t>(s.position);
    code = result;
}

// The whole state, save slot included, so that restoreEditKeysState can put back exactly what was
// found.
EditKeysState currentEditKeysState() {
    EditKeysState s;
    s.keys = exitKeys;
    s.results = exitResults;
    s.savedKeys = savedExitKeys;
    s.savedResults = savedExitResults;
    s.savedCount = savedEditKeysCount;
    return s;
}

void restoreEditKeysState(const EditKeysState& s) {
    exitKeys = s.keys;
    exitResults = s.results;
    savedExitKeys = s.savedKeys;
    savedExitResults = s.savedResults;
    savedEditKeysCount = s.savedCount;
}

// Clears the globals, the mask and the choice list included, as at program start.
void resetFieldEditor() {
    exitKeys.clear();
    exitResults.clear();
    savedExitKeys.clear();
    savedExitResults.clear();
    savedEditKeysCount = 0;
    maskChar = 0;
    choiceList.clear();
}
