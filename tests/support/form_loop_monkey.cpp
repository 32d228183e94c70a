/*
 * Drives the report's form loop with keys and clicks decoded from a byte string, as a fuzzer would
 * feed it, and checks at each wait for input that what the screen shows agrees with what the
 * module does. startFormLoopMonkey must run first: once per process it makes a temporary
 * installation with a buildings file and opens the session. runFormLoopMonkey then resets the
 * form, screen and input state, installs hooks and runs the loop. The idle hook reads the screen,
 * judges the previous key and queues the next one; the watched check and the listing step compare
 * the confirmation and the listing's parameters with the screen. The first failure is kept and
 * returned.
 */
#include "form_loop_monkey.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "forms/form.h"
#include "input/console_input.h"
#include "input/field_editor.h"
#include "input/keys.h"
#include "record_files.h"
#include "records/record_layouts.h"
#include "report/browse_hooks.h"
#include "report/collections.h"
#include "report/listing.h"
#include "report/report_form.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/dates.h"
#include "text/packed.h"
#include "tools/calculator.h"
#include "tools/calendar.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Looks at the input between two waits for a key: far more than any key
// needs (a busy loop reaches it at once).
constexpr long MAX_POLLS_PER_KEY = 200000;
// Escapes after the last key until the module must have ended.
constexpr int MAX_ENDING_ESCAPES = 60;
// Keys shown before a failure.
constexpr std::size_t TRAIL_SHOWN = 40;

// The buildings of the file: code and address.
struct Building {
    int code;
    std::string address;
};
// Filled once by startFormLoopMonkey and read by every run: codeOfAddress maps the address on a
// list line back to its code, and buildingCodes tells which codes exist.
std::vector<Building> buildings;
std::map<std::string, int> codeOfAddress;
std::set<int> buildingCodes;
// Empty until startFormLoopMonkey has made the directory; a run refuses to start while it is
// empty.
std::string installRoot;

// --- Keys ------------------------------------------------------------------

struct MonkeyKey {
    // The event queued to the memory console, and the name the key has in a failure's key trail.
    InputEvent event;
    std::string name;
};

// A key given either by its character or by its scan code, the other being 0.
struct NamedKey {
    const char* name;
    unsigned char character, scan;
};
const NamedKey NAMED_KEYS[] = {
    {"Enter", 13, 0},     {"Tab", 9, 0},          {"Escape", 27, 0},    {"Backspace", 8, 0},
    {"Space", 32, 0},     {"Ctrl+Y", 25, 0},      {"Ctrl+C", 3, 0},     {"Ctrl+V", 22, 0},
    {"Up", 0, 0x48},      {"Down", 0, 0x50},      {"Left", 0, 0x4B},    {"Right", 0, 0x4D},
    {"PgUp", 0, 0x49},    {"PgDn", 0, 0x51},      {"Home", 0, 0x47},    {"End", 0, 0x4F},
    {"Insert", 0, 0x52},  {"Delete", 0, 0x53},    {"Shift+Tab", 0, 0x0F}, {"Enter", 13, 0},
    {"F1", 0, 0x3B},      {"F2", 0, 0x3C},        {"F3", 0, 0x3D},      {"F4", 0, 0x3E},
    {"F10", 0, 0x44},     {"F11", 0, 0x85},       {"F12", 0, 0x86},     {"Alt+F", 0, 0x21},
};
// The keys that open the pop-ups and the list, and take their results.
const NamedKey POPUP_KEYS[] = {{"Alt+C", 0, 0x2E}, {"Alt+X", 0, 0x2D}, {"F4", 0, 0x3E}, {"Enter", 13, 0},
                               {"F", 'F', 0},      {"=", '=', 0}};
// The characters that ops below 80 type, picked by op modulo its 25 characters.
const std::string TYPED = "0123456789/-. SsNnFf=+*xX";
// Scan codes of F1 to F12 in order, so index f is named F(f+1).
const unsigned char FUNCTION_SCANS[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};

// The key has no modifiers or mouse fields beyond those of a fresh InputEvent.
MonkeyKey namedKey(const NamedKey& k) {
    MonkeyKey m;
    m.event.kind = EVENT_KEY;
    m.event.character = k.character;
    m.event.scanCode = k.scan;
    m.name = k.name;
    return m;
}

// Printable characters are named in quotes; the rest, space included, by their byte, so a trail
// stays readable.
MonkeyKey characterKey(unsigned char c) {
    MonkeyKey m;
    m.event.kind = EVENT_KEY;
    m.event.character = c;
    char name[16];
    if (c > 32 && c < 127) std::snprintf(name, sizeof name, "'%c'", c);
    else std::snprintf(name, sizeof name, "char 0x%02X", c);
    m.name = name;
    return m;
}

// One key from the bytes at `at` (which moves on); false at their end.
bool nextKey(const std::uint8_t* data, std::size_t size, std::size_t& at, MonkeyKey& key) {
    // Each op byte picks a kind of key by its range and may take one or two following bytes; a
    // byte past the end reads as 0, so an op at the very end still gives a key.
    if (at >= size) return false;
    const std::uint8_t op = data[at++];
    auto more = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    if (op < 80) {
        // Ops below 80 type a character: op 30 types TYPED[30 % 25], the digit '5'.
        key = characterKey(static_cast<unsigned char>(TYPED[op % TYPED.size()]));
    } else if (op < 160) {
        // Ops 80 to 159 pick one of the 28 named keys: op 82 picks index 2, Escape.
        key = namedKey(NAMED_KEYS[(op - 80) % (sizeof NAMED_KEYS / sizeof NAMED_KEYS[0])]);
    } else if (op < 184) {
        // A function key with Shift, Ctrl or Alt (or alone).
        const int f = (op - 160) % 12;
        static const int mods[4] = {0, MOD_SHIFT, MOD_LEFT_CTRL, MOD_LEFT_ALT};
        static const char* modNames[4] = {"", "Shift+", "Ctrl+", "Alt+"};
        // The next byte picks the modifier: op 173 followed by 6 gives f 1 and m 2, named Ctrl+F2.
        const int m = more() % 4;
        // Cleared so that no field of what key held before survives.
        key.event = InputEvent();
        key.event.kind = EVENT_KEY;
        key.event.scanCode = FUNCTION_SCANS[f];
        key.event.modifiers = mods[m];
        key.name = std::string(modNames[m]) + "F" + std::to_string(f + 1);
    } else if (op < 208) {
        // Ops 184 to 207 pick one of the six pop-up keys: op 190 picks Alt+C.
        key = namedKey(POPUP_KEYS[(op - 184) % (sizeof POPUP_KEYS / sizeof POPUP_KEYS[0])]);
    } else if (op < 248) {
        // A click: mostly on the form's 25 x 80, sometimes far beyond it
        // (a wide or tall terminal).
        const std::uint8_t r = more(), c = more();
        key.event = InputEvent();
        key.event.kind = EVENT_MOUSE_RELEASE;
        // Even ops click button 1, odd ops button 2.
        key.event.button = static_cast<std::int16_t>(op % 2 == 0 ? 1 : 2);
        // A row byte below 200 folds into rows 1 to 25 (30 gives 6); from 200 on it steps by two
        // past the form, so 210 gives 46.
        key.event.row = static_cast<std::int16_t>(r < 200 ? r % 25 + 1 : 26 + (r - 200) * 2);
        // A column byte below 192 folds into columns 1 to 80; from 192 on it steps by three, so
        // 200 gives 105.
        key.event.column = static_cast<std::int16_t>(c < 192 ? c % 80 + 1 : 81 + (c - 192) * 3);
        key.name = std::string(key.event.button == 1 ? "click" : "right click") + " row " +
                   std::to_string(key.event.row) + " column " + std::to_string(key.event.column);
    } else {
        // Ops 248 and up type the next byte itself, any byte; 0, which is also what a missing byte
        // reads as, becomes 'S'.
        const std::uint8_t c = more();
        key = characterKey(c == 0 ? 'S' : c);
    }
    return true;
}

// --- What the screen shows ---------------------------------------------------

enum Choice { CHOICE_NONE, CHOICE_NO, CHOICE_YES };

// What look() reads from the screen; idleHook keeps it as run.before, so the next key is judged by
// what it changed.
struct Snapshot {
    Choice choice = CHOICE_NONE;  // the confirmation's answer while it is edited
    bool listShown = false;
    int highlighted = -1;         // the code of the list's highlighted line
    int cursorField = 0;          // field of screen 1 the cursor stands in
};

// Empty for a row outside the screen, so callers need no bounds check.
std::string screenRow(int row) {
    const std::vector<std::string> rows = screenText();
    return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)] : std::string();
}

// Indexes without checks, so the form must already be loaded with the screen and field asked for.
const FormField& formField(int screen, int field) {
    return formScreens[static_cast<std::size_t>(screen)].fields[static_cast<std::size_t>(field)];
}

// The screen column where a field's value starts, right after its label: a 15-character label at
// column 3 gives 18.
int fieldColumn(const FormField& f) { return f.column + static_cast<int>(f.label.size()); }

// What a field of screen 1 shows.
std::string shownValue(int field) {
    const FormField& f = formField(1, field);
    const std::string row = screenRow(f.row);
    // Turned into a 0-based index; a row that ends before the field gives an empty value, and a
    // row that ends inside it gives a shorter one.
    const std::size_t from = static_cast<std::size_t>(fieldColumn(f) - 1);
    return from < row.size() ? row.substr(from, static_cast<std::size_t>(f.width)) : std::string();
}

// Strips spaces at both ends only; a text of blanks gives empty.
std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The building a shown code names: its digits as a number; -1 when the text
// is not a plain number (blank: 0).
int shownBuilding(const std::string& text) {
    // ' 42' gives 42, '   ' gives 0 and '4-2' gives -1, so a blank field reads as building 0.
    const std::string t = trimmed(text);
    int value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Set by each run from the colour that '+u' selects, then compared with the list's cells to find
// its highlighted line.
unsigned char highlightAttribute = 0;

Snapshot look() {
    Snapshot s;
    const std::vector<std::string> rows = screenText();
    // A row holding the yes marker sets CHOICE_YES whatever else is shown; the no marker counts
    // only while nothing has been found yet.
    const std::string yes = std::string("\x11") + "S\xA1" + "\x10";
    const std::string no = "\x11No\x10";
    for (const std::string& r : rows) {
        if (r.find(yes) != std::string::npos) s.choice = CHOICE_YES;
        else if (r.find(no) != std::string::npos && s.choice == CHOICE_NONE) s.choice = CHOICE_NO;
    }
    // Only browse list 1 is watched; it counts as shown when its top row, between its left and
    // right columns, names FINQUES.
    if (browseDefs.size() > 1) {
        const BrowseDef& b = browseDefs[1];
        const std::string top = screenRow(b.top);
        if (top.size() >= static_cast<std::size_t>(b.right) &&
            top.substr(static_cast<std::size_t>(b.left - 1), static_cast<std::size_t>(b.right - b.left + 1))
                    .find("FINQUES") != std::string::npos) {
            s.listShown = true;
            // The rows strictly between the frame's top and bottom are the list's lines; a line is
            // taken as highlighted when its first cell inside the frame has the highlight
            // attribute.
            for (int r = b.top + 1; r < b.bottom; ++r) {
                if (readCell(static_cast<std::int16_t>(r), static_cast<std::int16_t>(b.left + 1)).attribute !=
                    highlightAttribute)
                    continue;
                // The line's text inside the frame; its address follows the first double blank,
                // and an address that is none of the made buildings leaves highlighted at -1.
                const std::string line = screenRow(r).substr(static_cast<std::size_t>(b.left),
                                                             static_cast<std::size_t>(b.right - b.left - 1));
                const std::size_t at = line.find("  ");
                if (at == std::string::npos) continue;
                const auto found = codeOfAddress.find(trimmed(line.substr(at + 2)));
                if (found != codeOfAddress.end()) s.highlighted = found->second;
            }
        }
    }
    // With the cursor shown, the field of screen 1 whose row holds the cursor within its columns,
    // one past its end included; 0 when the cursor is in none.
    if (cursorVisible() && formScreens.size() > 1) {
        for (int k = 1; k <= 4; ++k) {
            const FormField& f = formField(1, k);
            if (cursorRow() == f.row && cursorColumn() >= fieldColumn(f) &&
                cursorColumn() <= fieldColumn(f) + f.width)
                s.cursorField = k;
        }
    }
    return s;
}

// --- One run -------------------------------------------------------------------

struct Run {
    // All the state of one run; runFormLoopMonkey replaces it whole, and formLoopMonkeyListings
    // reads it after the run.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0, at = 0;
    std::vector<std::string> trail;
    std::string failure;
    // Looks at the input since the last wait, reset by idleHook.
    long polls = 0;
    // Escapes fed after the data ran out or a failure was found.
    int endingEscapes = 0;
    int listings = 0;
    Snapshot before;             // before the last key
    MonkeyKey last;              // the last key fed
    bool confirming = false;     // inside the confirmation
    // Whether a choice key was fed since the confirmation last showed No; without one, a turn to
    // Si is a failure.
    bool choiceKeySinceNo = false;
    Choice lastChoice = CHOICE_NONE;
    bool accepted = false;       // the confirmation was answered Si with Enter
    int listField = 0;           // the field the list was opened from
    std::set<int> typed[5];      // building values seen typed in fields 3 and 4
};
// One run at a time: the hooks are plain functions and reach the run only through this global.
Run run;

// Builds a failure message from the reason, the last keys fed and the screen, with bytes outside
// printable ASCII shown as '?'.
std::string describe(const std::string& what) {
    std::ostringstream out;
    out << what << "\nkeys (last " << TRAIL_SHOWN << "):";
    const std::size_t from = run.trail.size() > TRAIL_SHOWN ? run.trail.size() - TRAIL_SHOWN : 0;
    for (std::size_t i = from; i < run.trail.size(); ++i) out << (i == from ? " " : ", ") << run.trail[i];
    out << "\nscreen:\n";
    for (const std::string& r : screenText()) {
        for (unsigned char c : r) out << (c >= 32 && c < 127 ? static_cast<char>(c) : '?');
        out << "\n";
    }
    return out.str();
}

void fail(const std::string& what) {
    // Only the first failure is kept; later checks still run but cannot replace it, and once it is
    // set idleHook feeds nothing but Escapes.
    if (run.failure.empty()) run.failure = describe(what);
}

// Enter, or Tab, which the field editor reads as Enter.
bool isEnter(const MonkeyKey& k) {
    return k.event.kind == EVENT_KEY && k.event.scanCode == 0 && (k.event.character == 13 || k.event.character == 9);
}

// A key by which the user may choose Si on the confirmation.
bool isChoiceKey(const MonkeyKey& k) {
    // A click counts as a choice wherever it lands; so do Left, Right, 'S', 's', Space and any
    // byte from 128 up.
    if (k.event.kind == EVENT_MOUSE_RELEASE) return true;
    if (k.event.kind != EVENT_KEY) return false;
    if (k.event.scanCode == 0x4B || k.event.scanCode == 0x4D) return true;
    const unsigned char c = k.event.character;
    return c == 'S' || c == 's' || c == ' ' || c >= 128;
}

// What the last key did, as the screen shows it now.
void checkLastKey(const Snapshot& now) {
    // Nothing is judged once a failure is kept, or before any key has been fed.
    if (!run.failure.empty() || run.trail.empty()) return;
    if (run.confirming) {
        // Showing No clears the flag, so a later Yes needs a new choice key; staying on Yes across
        // keys is allowed.
        if (now.choice == CHOICE_NO) run.choiceKeySinceNo = false;
        if (now.choice == CHOICE_YES && run.lastChoice != CHOICE_YES && !run.choiceKeySinceNo)
            fail("the confirmation turned to Si without a choice key of the user");
        if (now.choice != CHOICE_NONE) run.lastChoice = now.choice;
    }
    // The field the cursor stood in before the key that opened the list is where a pick must land.
    if (!run.before.listShown && now.listShown) run.listField = run.before.cursorField;
    // Enter picks (Tab is no key of the list: it closes it as cancelled).
    const bool pick = run.last.event.kind == EVENT_KEY && run.last.event.character == 13;
    // Checked only when the list closed on Enter with a known building highlighted and was opened
    // from field 3 or 4: if 42 was highlighted, the field must then read 42.
    if (run.before.listShown && !now.listShown && pick && run.before.highlighted >= 0 &&
        (run.listField == 3 || run.listField == 4)) {
        const int shown = shownBuilding(shownValue(run.listField));
        if (shown != run.before.highlighted)
            fail("the pick of building " + std::to_string(run.before.highlighted) + " left field " +
                 std::to_string(run.listField) + " showing '" + shownValue(run.listField) + "'");
    }
    // What the user typed into a building field.
    if ((now.cursorField == 3 || now.cursorField == 4) && !now.listShown)
        run.typed[now.cursorField].insert(shownBuilding(shownValue(now.cursorField)));
}

void pollHook() {
    // A module that keeps polling without waiting never reaches idleHook, so counting polls is the
    // only way to stop it; the run aborts because control never comes back to the caller.
    if (++run.polls <= MAX_POLLS_PER_KEY) return;
    std::fputs(describe("a key was not answered: the module kept looking at the input without waiting").c_str(),
               stderr);
    std::abort();
}

void idleHook() {
    // Each wait for input is one step: reset the poll count, judge the previous key by the screen
    // as it is now, then feed one key.
    run.polls = 0;
    const Snapshot now = look();
    checkLastKey(now);
    run.before = now;
    MonkeyKey key;
    if (!run.failure.empty() || !nextKey(run.data, run.size, run.at, key)) {
        // After the data ends or a failure is found, only Escapes are fed; more than 60 of them
        // without the loop ending aborts the process.
        if (++run.endingEscapes > MAX_ENDING_ESCAPES) {
            std::fputs(describe("Escape does not end the module").c_str(), stderr);
            std::abort();
        }
        key = namedKey(NAMED_KEYS[2]);
    }
    // Set before the key is queued, so checkLastKey already sees the flag when the screen turns to
    // Yes.
    if (run.confirming && isChoiceKey(key)) run.choiceKeySinceNo = true;
    run.last = key;
    run.trail.push_back(key.name);
    queueInputEvent(key.event);
}

// The module's check of screen 1, watched: the confirmation it asks only
// follows Enter, and its acceptance only Enter on Si.
std::int16_t watchedCheck(std::int16_t screen, KeyCode code) {
    // Only screen 1 ended by something other than Escape asks for the confirmation, and that must
    // follow Enter or Tab.
    const bool asks = screen == 1 && code != KC_ESCAPE;
    if (asks && run.failure.empty() && !isEnter(run.last))
        fail("screen 1 ended with code " + std::to_string(code) + " after " + run.last.name +
             ": only Enter on the last field asks for the confirmation");
    // A call that comes while the confirmation is being tracked leaves its state alone; only the
    // call that started the tracking ends it.
    const bool outer = !run.confirming;
    if (asks && outer) {
        run.confirming = true;
        run.choiceKeySinceNo = false;
        run.lastChoice = CHOICE_NONE;
    }
    const std::int16_t result = checkReportForm(screen, code);
    if (asks && outer) {
        run.confirming = false;
        // Result 0 is an acceptance: it must come from Enter or Tab while the screen showed Yes
        // just before that key.
        if (result == 0 && run.failure.empty()) {
            if (!isEnter(run.last) || run.before.choice != CHOICE_YES)
                fail("the listing was accepted after " + run.last.name +
                     " on the confirmation: only Enter on Si accepts it");
        }
        // recordListing fails any listing that starts without this set.
        run.accepted = result == 0;
    }
    return result;
}

// Unpacked digits of a packed value.
std::string digitsOf(const std::string& packed) { return unpackDigits(packed); }

// d/m/yyyy as shown, as YYYYMMDD; empty when it is not such a date.
std::string shownDate(const std::string& text) {
    // Digits are grouped at each non-digit: '5/3/2024' gives 20240305 and '15-03-2024' gives
    // 20240315, while '5//3/2024' (four groups) or a two-digit year gives empty.
    std::vector<std::string> parts(1);
    for (char c : trimmed(text)) {
        if (c >= '0' && c <= '9') parts.back() += c;
        else parts.emplace_back();
    }
    if (parts.size() != 3 || parts[2].size() != 4 || parts[0].empty() || parts[1].empty() || parts[0].size() > 2 ||
        parts[1].size() > 2)
        return std::string();
    auto two = [](const std::string& p) { return p.size() == 1 ? "0" + p : p; };
    return parts[2] + two(parts[1]) + two(parts[0]);
}

void recordListing() {
    // Counted even after a failure, so the caller sees how many listings ran.
    ++run.listings;
    if (!run.failure.empty()) return;
    if (!run.accepted) {
        fail("a listing started without the confirmation's acceptance");
        return;
    }
    // The listing's dates arrive packed; each must equal the date that field 1 or 2 shows, so a
    // shown '5/3/2024' must arrive as 20240305.
    const std::string dates[2] = {digitsOf(reportParams.dateFrom), digitsOf(reportParams.dateTo)};
    for (int k = 1; k <= 2; ++k) {
        const std::string shown = shownDate(shownValue(k));
        if (shown != dates[k - 1])
            fail("field " + std::to_string(k) + " shows '" + shownValue(k) + "' but the listing got the date " +
                 dates[k - 1]);
    }
    const std::string codes[2] = {reportParams.buildingFrom, reportParams.buildingTo};
    for (int k = 3; k <= 4; ++k) {
        const int shown = shownBuilding(shownValue(k));
        // The unpacked digits as a number, '0042' giving 42, compared with the number the field
        // shows.
        const int given = std::atoi(digitsOf(codes[k - 3]).c_str());
        if (shown != given)
            fail("field " + std::to_string(k) + " shows '" + shownValue(k) + "' but the listing got building " +
                 std::to_string(given));
        // 1 in field 3 and 999 in field 4 pass even when they neither exist nor were typed.
        const bool start = (k == 3 && given == 1) || (k == 4 && given == 999);
        if (!buildingCodes.count(given) && !run.typed[k].count(given) && !start)
            fail("field " + std::to_string(k) + " holds building " + std::to_string(given) +
                 ", which neither exists nor was typed");
    }
}

// Returns empty on success, else the message of the error code the copy left.
std::string copyTree(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return ec ? "cannot copy " + from + ": " + ec.message() : std::string();
}

// The colour table's five pairs, set again in each run after the screen state is reset.
void setColourTable() {
    const int table[5][2] = {{15, 1}, {7, 1}, {14, 4}, {0, 7}, {0, 3}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j) session.colourTable[i][j] = static_cast<std::int16_t>(table[i][j]);
}

// At the process's end: the data files closed and the installation gone.
void endFormLoopMonkey() {
    // Registered with atexit by startFormLoopMonkey; errors while closing and removing are
    // ignored.
    std::int16_t status = 0;
    closeDataFiles(status);
    std::error_code ec;
    fs::remove_all(installRoot, ec);
}

}  // namespace

std::string startFormLoopMonkey() {
    // The first result is cached: once installRoot is set, later calls return it, an error
    // included, without making anything again; a failed mkdtemp leaves installRoot empty, so a
    // later call tries again.
    static std::string started;
    if (!installRoot.empty()) return started;
    char dir[] = "/tmp/lstcobra-monkey-XXXXXX";
    if (!mkdtemp(dir)) return started = "cannot make a temporary directory";
    installRoot = dir;
    const std::string demo = std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/";
    for (const char* sub : {"FORMS", "AJUDA", "LOCALE", "ddf"}) {
        const std::string error = copyTree(demo + sub, installRoot + "/" + sub);
        if (!error.empty()) return started = error;
    }
    fs::create_directories(installRoot + "/DADES");
    fs::create_directories(installRoot + "/term");

    // Buildings 1 to 998 spread out, each with an address of its own, and
    // one whose code the 3-wide fields cannot hold (5011 is no building 11).
    std::vector<std::string> records;
    // i 0 gives code 1, i 1 to 23 give (i * 41) % 997 + 1, that is 42, 83 and so on up to 944, and
    // i 24 gives 5011; a code met again would be skipped.
    for (int i = 0; i <= 24; ++i) {
        const int code = i == 0 ? 1 : i == 24 ? 5011 : (i * 41) % 997 + 1;
        if (buildingCodes.count(code)) continue;
        Building b{code, "Carrer del Monkey " + std::to_string(1000 + i * 7)};
        std::string r(BUILDING_RECORD_LENGTH, ' ');
        char digits[8];
        // The code as four digits, 42 as '0042', is packed into the record's code field; the
        // address goes at its own offset and the rest of the record stays blank.
        std::snprintf(digits, sizeof digits, "%04d", code);
        r.replace(BUILDING_CODE, BUILDING_CODE_LENGTH, packDigits(digits));
        r.replace(BUILDING_ADDRESS, b.address.size(), b.address);
        records.push_back(r);
        buildings.push_back(b);
        buildingCodes.insert(code);
        codeOfAddress[b.address] = code;
    }
    std::ifstream dictionary(installRoot + "/ddf/FinquesV.xdf", std::ios::binary);
    const std::string xdf((std::istreambuf_iterator<char>(dictionary)), std::istreambuf_iterator<char>());
    // The record file is made with the dictionary's bytes after its first two; a file of fewer
    // than three bytes counts as missing.
    if (xdf.size() < 3) return started = "no buildings dictionary";
    if (makeRecordFile(installRoot + "/DADES/FinquesV.dat", xdf.substr(2), records) != 0)
        return started = "cannot make the buildings file";

    // A 25 x 80 memory console and a fresh session pointing at the installation with a fixed
    // session date, so every run sees the same screen and data.
    useMemoryConsole(25, 80);
    resetScreenState();
    session = Session();
    session.rootDir = installRoot + "/";
    session.tempDir = installRoot + "/term/";
    session.terminalDir = installRoot + "/term/";
    session.languageCode = "CAT";
    session.sessionDate = parseDate("15/03/2024");
    session.menuTitle = " FINQUES DEMO ";
    session.menuName = "LSTCOBRA";
    setColourTable();
    std::int16_t status = 0;
    // The data files stay open across runs and are closed only at exit.
    openDataFiles(status);
    std::atexit(endFormLoopMonkey);
    return started;
}

std::string runFormLoopMonkey(const std::uint8_t* data, std::size_t size) {
    if (installRoot.empty()) return "the monkey was not started";
    // Each run starts from a fresh Run, and the forms, field editor, console, key input, colours
    // and insert mode are reset too, so the keys of one run cannot affect the next.
    run = Run();
    run.data = data;
    run.size = size;

    resetForms();
    resetFieldEditor();
    useMemoryConsole(25, 80);
    resetScreenState();
    resetKeyInput();
    setColourTable();
    setInsertMode(false);
    std::error_code ec;
    // Removed so that no file of that name left by an earlier run is met; a missing file is no
    // error.
    fs::remove(installRoot + "/term/QUBCALC.TMP", ec);
    // Preset to FORM_LOADED; any other value after loading means the form did not load, and the
    // message says why.
    std::int16_t status = FORM_LOADED;
    std::string message;
    loadFormFile(status, &message);
    if (status != FORM_LOADED) return "the form did not load: " + message;
    setColour("+u");
    // The highlight colour's attribute, as foreground plus 16 times background, read by switching
    // to that colour and back.
    highlightAttribute = static_cast<unsigned char>(consoleForeground() + 16 * consoleBackground());
    setColour("-");

    // The module's check, pop-ups and listing go through the watchers; the memory console calls
    // idleHook at each wait for input and pollHook at each look at it, until runReportLoop
    // returns.
    formCheck = watchedCheck;
    installBrowseHooks();
    calculatorPopup = showCalculator;
    calendarPopup = showCalendar;
    listingStep = recordListing;
    lastFormKey = 0;
    setMemoryInputPollHook(pollHook);
    setMemoryInputIdleHook(idleHook);

    runReportLoop();

    // The hooks are removed and the console listing is restored, so code after the run takes the
    // usual paths; an empty result means no failure.
    setMemoryInputIdleHook(nullptr);
    setMemoryInputPollHook(nullptr);
    listingStep = printListingOnConsole;
    formCheck = nullptr;
    return run.failure;
}

// Listings started in the last run, counted whether they passed or not.
int formLoopMonkeyListings() { return run.listings; }

}  // namespace testing_support
