// The form input engine: runs one screen of the form, field by field, with
// the field editor; stores and shows values by their type; moves between
// fields by the key that ended a field; continues on a screen's next screen.
#include <algorithm>
#include <cstdlib>

#include "forms/form.h"
#include "input/field_editor.h"
#include "screen/console.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/dates.h"
#include "text/mask.h"
#include "text/module_texts.h"
#include "text/packed.h"

// Set only when PgUp on the first field or PgDn on the last field leaves a screen; the next
// runForm of a screen whose nextScreen chain reaches it goes straight back there, and any other
// move clears it.
std::int16_t lastLeftScreen = 0;
FormCheckProcedure formCheck = nullptr;
// Stays null until installed; F4 then only sets the code to 0, so visitField ends with it and
// runForm visits the same field again.
FormBrowseProcedure formBrowse = nullptr;

namespace {

// Continuation screens nest by calling the engine again; a form whose next
// screens run in a circle cannot nest deeper than this.
constexpr int MAX_FORM_DEPTH = 32;
// Raised only after a screen's window is pushed, lowered just before it is popped; runForm refuses
// to run once it reaches MAX_FORM_DEPTH.
int formDepth = 0;

// Entry 0 of formScreens is unused, so valid numbers run from 1 to size - 1.
bool validScreen(std::int16_t s) { return s >= 1 && static_cast<std::size_t>(s) < formScreens.size(); }

// No bounds check: callers must already hold a valid screen and a field from 1 to its fieldCount.
FormField& fieldOf(std::int16_t s, std::int16_t k) { return formScreens[static_cast<std::size_t>(s)].fields[static_cast<std::size_t>(k)]; }

// The value begins right after the label: a label of 6 characters at column 3 puts the field at
// column 9.
std::int16_t fieldColumn(const FormField& f) {
    return static_cast<std::int16_t>(f.column + static_cast<std::int16_t>(f.label.size()));
}

bool editable(std::int16_t s, std::int16_t k) { return (fieldOf(s, k).flags & FIELD_DISPLAY_ONLY) == 0; }

// first and last are both 0 when the screen has no editable field; display-only fields between
// them stay inside the range, so the moves below skip them one by one.
void findEditable(std::int16_t s, std::int16_t& first, std::int16_t& last) {
    first = last = 0;
    const std::int16_t count = formScreens[static_cast<std::size_t>(s)].fieldCount;
    for (std::int16_t k = 1; k <= count; ++k)
        if (editable(s, k)) {
            if (first == 0) first = k;
            last = k;
        }
}

// Returns k itself when no later field up to last is editable, so Down on the last editable field
// stays there.
std::int16_t nextEditable(std::int16_t s, std::int16_t k, std::int16_t last) {
    for (std::int16_t j = static_cast<std::int16_t>(k + 1); j <= last; ++j)
        if (editable(s, j)) return j;
    return k;
}

std::int16_t previousEditable(std::int16_t s, std::int16_t k, std::int16_t first) {
    for (std::int16_t j = static_cast<std::int16_t>(k - 1); j >= first; --j)
        if (editable(s, j)) return j;
    return k;
}

// The codes that, returned by a continuation screen, end the calling screen too; Escape is not
// among them, so leaving a continuation with Escape (or Up on its first field) keeps the calling
// screen on its field.
bool endsContinuation(KeyCode r) {
    return r == KC_PGUP || r == KC_PGDN || r == KC_END || r == 2 || r == KC_ENTER || r == KC_DOWN || r == KC_UP;
}

// The field under a click, or 0.
std::int16_t fieldAtClick(std::int16_t s, KeyCode code) {
    const FormScreen& screen = formScreens[static_cast<std::size_t>(s)];
    int row = 0, column = 0;
    clickCell(code, row, column);
    row -= screen.top;
    column -= screen.left;
    for (std::int16_t k = 1; k <= screen.fieldCount; ++k) {
        const FormField& f = fieldOf(s, k);
        if (f.flags & FIELD_DISPLAY_ONLY) continue;
        const int lines = f.lineWidth != 0 ? f.width / f.lineWidth : 1;
        const int span = f.lineWidth != 0 ? f.lineWidth : f.width;
        if (row < f.row || row > f.row + lines - 1) continue;
        if (column >= f.column && column < f.column + static_cast<int>(f.label.size()) + span + f.extraWidth) return k;
    }
    return 0;
}

// The text of a choice list entry whose code is the value, or not found.
bool choiceText(const std::string& list, const std::string& value, std::string& text) {
    // Entries are read as "|code,text" pieces; codes are compared with trailing blanks removed on
    // both sides, so value "B   " matches "|B,Blocked" and gives "Blocked". Entries without a
    // comma, and text before the first '|', never match.
    auto trimmed = [](const std::string& t) {
        const std::size_t end = t.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : t.substr(0, end + 1);
    };
    const std::string code = trimmed(value);
    std::size_t at = 0;
    while ((at = list.find('|', at)) != std::string::npos) {
        const std::size_t next = list.find('|', at + 1);
        const std::string entry = list.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        const std::size_t comma = entry.find(',');
        if (comma != std::string::npos && trimmed(entry.substr(0, comma)) == code) {
            text = entry.substr(comma + 1);
            return true;
        }
        at = next;
    }
    return false;
}

// The title's column: 41 - length / 2, halves to the even neighbour.
std::int16_t titleColumn(std::size_t length) {
    // Works on twice the value to stay in integers: length 10 gives 72 and column 36; length 11
    // gives 35.5, rounded to 36; length 13 gives 34.5, rounded to 34. Long titles give columns
    // below 1, which drawFormScreen clips.
    const long twice = 82 - static_cast<long>(length);
    if (twice % 2 == 0) return static_cast<std::int16_t>(twice / 2);
    long below = (twice - 1) / 2;  // the value is below + 0.5
    if (below % 2 != 0) ++below;
    return static_cast<std::int16_t>(below);
}

// Edits one field until its value is stored: a failed store or a refused list pick beeps and edits
// again, while F1, Escape and a pick end the visit with the code runForm acts on.
void visitField(std::int16_t s, std::int16_t k, KeyCode& code, std::int16_t& first, std::int16_t& last) {
    const FormScreen& screen = formScreens[static_cast<std::size_t>(s)];
    setEditKeys("+ea", screen.exitKeys + ",3b00");
    FormField& f = fieldOf(s, k);
    std::int16_t row = f.row;
    const std::int16_t column = fieldColumn(f);
    const std::int16_t lineWidth = f.lineWidth;
    const std::int16_t extra = f.extraWidth;
    const std::int16_t flags = f.flags;
    const std::int16_t browse = f.browseList;
    std::string text;
    // Start-blank and hidden fields are edited from blanks; if left all blank the stored value is
    // kept (see below).
    if (flags & (FIELD_START_BLANK | FIELD_HIDDEN)) {
        text.assign(static_cast<std::size_t>(f.width), ' ');
        if (flags & FIELD_HIDDEN) setEditKeys("h", "");
    } else {
        text = f.value;
    }
    if (extra != 0) {
        locateInWindow(row, static_cast<std::int16_t>(column + f.width));
        printBlanks(extra);
    }
    if (!(flags & FIELD_DISPLAY_ONLY)) {
        for (;;) {
            setChoiceList(f.choiceList);
            std::int16_t position = 1;
            if (flags & FIELD_CURSOR_AT_END) {
                const std::size_t end = text.find_last_not_of(' ');
                // The cursor goes just after the last non-blank character: "ab  " gives position
                // 3, an all-blank text position 1.
                position = static_cast<std::int16_t>(end == std::string::npos ? 1 : end + 2);
            }
            std::int16_t editRow = row, editColumn = column, width = lineWidth;
            editField(editRow, editColumn, width, text, position, code);
            std::int16_t error = 0;
            if (code == KC_F1) {
                const std::size_t end = session.menuName.find_last_not_of(' ');
                if (end != std::string::npos) showHelp(session.menuName.substr(0, end + 1));
                code = 0;
            } else if (code == KC_F4) {
                code = 0;
                // The list number is checked against browseDefs because the form file's field can
                // name any number.
                if (browse > 0 && static_cast<std::size_t>(browse) < browseDefs.size() && formBrowse) {
                    std::int16_t browseError = 0;
                    formBrowse(browse, browseError);
                    if (browseError != 0) {
                        error = browseError;
                    } else {
                        // Field and list numbers are pushed as two bytes, low byte first (field
                        // 258 gives 0x02, 0x01), and popped in reverse after the pick.
                        std::string number(2, '\0');
                        number[0] = static_cast<char>(k & 0xFF);
                        number[1] = static_cast<char>((k >> 8) & 0xFF);
                        pushText(number);
                        number[0] = static_cast<char>(browse & 0xFF);
                        number[1] = static_cast<char>((browse >> 8) & 0xFF);
                        pushText(number);
                        if (formBrowsePick) formBrowsePick(browse, s, k);
                        popText();
                        popText();
                        // On the last field the user can edit (display-only
                        // fields may follow it) the pick ends the screen as
                        // Enter does there.
                        code = (k == last && screen.nextScreen == 0) ? KC_ENTER : KC_DOWN;
                    }
                }
            } else {
                // The columns after the field are blanked again over whatever the editor left
                // there.
                if (extra != 0) {
                    locateInWindow(row, column);
                    print(text);
                    printBlanks(extra);
                }
                if (code == KC_ESCAPE) {
                    showFieldValue(s, k);
                } else {
                    if ((flags & (FIELD_START_BLANK | FIELD_HIDDEN)) && isAllChar(text, 32)) text = f.value;
                    error = storeFieldValue(s, text, k, code);
                }
            }
            // Recomputed after every visit so runForm's loop clamps the field against the current
            // bounds.
            findEditable(s, first, last);
            if (error == 0) break;
            beep();
        }
    }
    if (flags & FIELD_HIDDEN) setEditKeys("v", "");
    setEditKeys("-", "");
}

}  // namespace

FormBrowsePickProcedure formBrowsePick = nullptr;

void requireFormConsoleSize() {
    // The notice in the highlighted colour on blanks of the normal one.
    setColour("+n");
    // A console attribute is foreground + 16 * background: foreground 15 on background 1 gives 31.
    const auto blank = static_cast<unsigned char>(consoleForeground() + 16 * consoleBackground());
    setColour("h");
    const auto text = static_cast<unsigned char>(consoleForeground() + 16 * consoleBackground());
    setColour("-");
    setConsoleMinimumSize(FORM_MIN_ROWS, FORM_MIN_COLUMNS, moduleText(TEXT_SCREEN_TOO_SMALL), text, blank);
}

namespace {

// Runs the screen that continues this one; a key that ends the continuation
// there (a page key, End, Enter or an arrow) ends this screen too.
void runContinuation(std::int16_t nextScreen, std::int16_t leaveOnPgUp, std::int16_t leaveOnPgDn, KeyCode& code,
                     bool& leave) {
    // A negative number tells the called runForm it runs as a continuation; the inner code is a
    // copy, so this screen's code changes only when the returned key ends the continuation.
    std::int16_t next = static_cast<std::int16_t>(-nextScreen);
    KeyCode inner = code;
    const KeyCode r = runForm(next, leaveOnPgUp, leaveOnPgDn, inner);
    if (endsContinuation(r)) {
        code = r;
        leave = true;
    }
}

}  // namespace

// Runs one screen until a key leaves it and returns that key, also left in code; screen is given
// back as a positive number.
KeyCode runForm(std::int16_t& screen, std::int16_t leaveOnPgUp, std::int16_t leaveOnPgDn, KeyCode& code) {
    const bool continuation = screen < 0;
    const std::int16_t s = static_cast<std::int16_t>(continuation ? -screen : screen);
    screen = s;
    // An unknown screen or too deep a nesting returns code unchanged with nothing drawn.
    if (!validScreen(s) || formDepth >= MAX_FORM_DEPTH) return code;
    const FormScreen& def = formScreens[static_cast<std::size_t>(s)];

    bool windowPushed = false;
    if (def.top != 0) {
        setColour("+n");
        windowPushed = pushWindow(def.top, def.left, def.bottom, def.right);
        if (windowPushed) drawWindowFrame(FRAME_DOUBLE);
        setColour("-");
        // A screen whose window cannot be saved is not shown at all (its
        // fields would stay on the screen below): the user is told why when
        // the save file is at fault, and the screen ends as with Escape, so
        // that nothing is taken as answered.
        if (!windowPushed) {
            if (windowSaveStatus != 0) showWindowNotSaved();
            else beep();
            code = KC_ESCAPE;
            return code;
        }
    }
    // Counted only after the window is pushed, so the early returns above leave the depth
    // untouched.
    ++formDepth;
    drawFormScreen(s);
    std::int16_t first = 0, last = 0;
    findEditable(s, first, last);

    bool leave = false;
    // A screen without editable fields skips both loops and the module's check and returns code as
    // given.
    if (first > 0) {
        // Back to the screen left earlier with PgUp or PgDn.
        std::int16_t reached = s;
        // The walk along nextScreen is bounded by the number of screens, so a chain that runs in a
        // circle still ends; lastLeftScreen 3 with chain 1 to 2 to 3 is reached after two steps.
        for (std::size_t steps = 0; reached != lastLeftScreen && lastLeftScreen > 0 &&
                                    formScreens[static_cast<std::size_t>(reached)].nextScreen > 0 &&
                                    steps < formScreens.size();
             ++steps)
            reached = formScreens[static_cast<std::size_t>(reached)].nextScreen;
        // A screen that cannot be reached from here is forgotten.
        if (reached != lastLeftScreen) lastLeftScreen = 0;
        if (lastLeftScreen > 0 && lastLeftScreen != s && def.nextScreen > 0) {
            runContinuation(def.nextScreen, leaveOnPgUp, leaveOnPgDn, code, leave);
        } else {
            lastLeftScreen = 0;
        }
    }

    // Repeats only when the module's check answers -1; editing then resumes at the first editable
    // field.
    for (;;) {
        std::int16_t field = first;
        while (!leave && first > 0 && field >= first && field <= last) {
            visitField(s, field, code, first, last);
            if (first == 0) break;
            // first and last may have moved during the visit, so the field is brought back inside
            // them.
            field = std::clamp(field, first, last);
            if (code == KC_PGUP) {
                // PgUp leaves only from the first field and only when the caller allows it;
                // elsewhere it jumps to the first field. PgDn mirrors this with the last field.
                if (field == first && leaveOnPgUp) {
                    lastLeftScreen = s;
                    leave = true;
                } else {
                    lastLeftScreen = 0;
                    field = first;
                }
            } else if (code == KC_PGDN) {
                if (field == last && leaveOnPgDn) {
                    lastLeftScreen = s;
                    leave = true;
                } else {
                    lastLeftScreen = 0;
                    field = last;
                }
            } else if (code == KC_END || code == 2) {
                leave = true;
            } else if (code == KC_ESCAPE) {
                // The first Escape returns to the first field; Escape on the first field leaves.
                if (field == first) leave = true;
                else field = first;
            } else if (code == KC_ENTER || code == KC_DOWN || code == KC_F2) {
                // F2 continues from any field, Enter and Down only from the last; without a next
                // screen Enter on the last field leaves while Down stays there.
                if ((field == last || code == KC_F2) && def.nextScreen > 0) {
                    runContinuation(def.nextScreen, leaveOnPgUp, leaveOnPgDn, code, leave);
                } else if (code == KC_DOWN) {
                    field = nextEditable(s, field, last);
                } else if (code == KC_ENTER) {
                    if (field == last) leave = true;
                    else field = nextEditable(s, field, last);
                }
            } else if (code == KC_UP) {
                if (field != first) field = previousEditable(s, field, first);
                else if (continuation) {
                    code = KC_ESCAPE;
                    leave = true;
                }
            } else if (isClickCode(code)) {
                const std::int16_t hit = fieldAtClick(s, code);
                if (hit > 0) field = hit;
            } else if (code != 0 && returnedByKeyList(def.exitKeys, code)) {
                leave = true;
            }
            // Any other code (a key the field editor hands back although it
            // is no exit key of the screen, as with an empty exit-key table)
            // stays on the field: only the screen's own keys end it.
        }
        // The module's check of the ended screen may send the user back.
        if (first > 0 && formCheck && formCheck(s, code) == -1) {
            leave = false;
            continue;
        }
        break;
    }
    // Lowered before the window is popped, mirroring the order of the start.
    --formDepth;
    if (windowPushed) popWindow();
    return code;
}

void drawFormScreen(std::int16_t screen) {
    if (!validScreen(screen)) return;
    // The title is placed on row 1 of the whole screen, not the window; a title starting left of
    // column 1 loses its first characters (column -2 drops three), and the rest is cut to the
    // screen's width.
    const std::string& title = session.menuTitle;
    if (!title.empty()) {
        setColour("rh");
        std::int16_t column = titleColumn(title.size());
        std::string shown = title;
        if (column < 1) {
            shown.erase(0, static_cast<std::size_t>(1 - column));
            column = 1;
        }
        const std::size_t room = static_cast<std::size_t>(std::max(0, screenColumns() - column + 1));
        if (shown.size() > room) shown.resize(room);
        locate(1, column);
        print(shown);
    }
    const FormScreen& def = formScreens[static_cast<std::size_t>(screen)];
    setColour("n");
    for (std::int16_t k = 1; k <= def.fieldCount; ++k) {
        const FormField& f = fieldOf(screen, k);
        locateInWindow(f.row, f.column);
        print(f.label);
    }
    setColour("h");
    for (std::int16_t k = 1; k <= def.fieldCount; ++k) showFieldValue(screen, k);
}

// The cursor is placed even for hidden fields, which show nothing.
void showFieldValue(std::int16_t screen, std::int16_t field) {
    if (!validScreen(screen) || field < 1 || field > formScreens[static_cast<std::size_t>(screen)].fieldCount) return;
    const FormField& f = fieldOf(screen, field);
    const std::int16_t column = fieldColumn(f);
    locateInWindow(f.row, column);
    if (f.flags & FIELD_HIDDEN) return;
    // Dates are shown as day, month, year whatever the stored text.
    if (f.type == FIELD_TYPE_DATE) {
        // Padded to the field, so that nothing of a longer text typed before
        // stays behind it.
        std::string shown = formatDate(parseDate(f.value), 0, "dma");
        if (shown.size() < static_cast<std::size_t>(f.width)) shown.resize(static_cast<std::size_t>(f.width), ' ');
        print(shown);
    } else if (!f.choiceList.empty()) {
        std::string text;
        // A value with no matching choice shows nothing; a match is padded over width and extra
        // width.
        if (!choiceText(f.choiceList, f.value, text)) return;
        text.resize(static_cast<std::size_t>(f.width + f.extraWidth), ' ');
        print(text);
    } else if (f.lineWidth > 0) {
        // Multi-line values are cut into lineWidth pieces, one per row below the field's row.
        for (std::size_t at = 0, line = 0; at < f.value.size(); at += static_cast<std::size_t>(f.lineWidth), ++line) {
            locateInWindow(static_cast<std::int16_t>(f.row + line), column);
            print(f.value.substr(at, static_cast<std::size_t>(f.lineWidth)));
        }
    } else {
        print(f.value);
    }
}

// The key that ended the edit is not used; an invalid screen or field counts as stored.
std::int16_t storeFieldValue(std::int16_t screen, const std::string& text, std::int16_t field, KeyCode) {
    if (!validScreen(screen) || field < 1 || field > formScreens[static_cast<std::size_t>(screen)].fieldCount)
        return 0;
    FormField& f = fieldOf(screen, field);
    std::string value = text;
    std::int16_t error = 0;
    if (f.type == FIELD_TYPE_DATE) {
        // An all-blank date takes today's entry text, cut to the field's length, or padded by the
        // field's own blanks if shorter.
        if (isAllChar(value, 32)) {
            const std::string today = dateToEntryText(session.sessionDate);
            value = today.substr(0, std::min(today.size(), value.size())) +
                    value.substr(std::min(today.size(), value.size()));
        }
        error = isInvalidDateText(value);
    } else if (f.type == FIELD_TYPE_NUMBER) {
        error = isInvalidNumberText(value, "");
        // A blank between digits ("1 2") would be read as the number before
        // it: refused like any other character a number cannot hold.
        const std::size_t first = value.find_first_not_of(' ');
        // " 12 " passes because the blank after the digits lies past the last non-blank; "1 2"
        // fails since its blank at index 1 lies before index 2.
        if (error == 0 && first != std::string::npos &&
            value.find(' ', first) < value.find_last_not_of(' '))
            error = -1;
    }
    if (error != 0) return error;
    // Stored values always hold exactly width characters, padded with blanks or cut.
    value.resize(static_cast<std::size_t>(f.width), ' ');
    f.value = value;
    showFieldValue(screen, field);
    return 0;
}

void resetForms() {
    formScreens.clear();
    browseDefs.clear();
    formFieldMaximum = 0;
    lastLeftScreen = 0;
    // Depth is cleared too, so a test that ended inside runForm does not leave later runs refused.
    formDepth = 0;
}
