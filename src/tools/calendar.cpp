/*
 * Runs the calendar pop-up. showCalendar checks the console, sets the field editor's exit keys and
 * pushes a framed window, then loops: it highlights the chosen day, waits for a key and passes it
 * to calendarKey until F or Escape closes it. calendarKey works on a copy of the state. Day moves
 * go through normalise and quarter moves through jump, and both rebuild the month tables and ask
 * for a redraw when the quarter changes. drawCalendar gives each month seven rows, its title and
 * six week rows, with Monday to Sunday in three-column cells.
 */
#include "tools/calendar.h"

#include "input/field_editor.h"
#include "platform/system.h"
#include "screen/console.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/dates.h"
#include "text/module_texts.h"
#include "text/packed.h"
#include "tools/popup.h"

namespace {

// Right, Left, Down, Up, PgDn, PgUp, Home, End, Alt+F, Escape.
const char* const CALENDAR_EXIT_KEYS = "4d00,4b00,5000,4800,5100,4900,4700,4f00,2100,1b";

constexpr std::int16_t MIN_YEAR = 1;
constexpr std::int16_t MAX_YEAR = 9999;

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool isLeapYear(long year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// For August, (9 % 9 + 1) % 2 is 1, giving 31 days; for September, (10 % 9 + 1) % 2 is 0, giving
// 30. February's 30 drops by 2, or by 1 in a leap year.
std::int16_t monthLength(long year, long month) {
    long days = 30 + ((((month + 1) % 9) + 1) % 2);
    if (month == 2) days -= 2 - (isLeapYear(year) ? 1 : 0);
    return static_cast<std::int16_t>(days);
}

// Year, month and day as eight digits: 2024, 3, 15 gives 20240315 before packing.
std::string packedDateOf(long year, long month, long day) {
    return packDigits(zeroPad(static_cast<double>(year * 10000 + month * 100 + day), 8));
}

// The month lengths and weekdays of the year, and the quarter of the month.
// Weekdays are only worked out for years the eight-digit date can hold.
void computeTables(CalendarState& s) {
    for (int m = 1; m <= 12; ++m) {
        s.daysInMonth[m] = monthLength(s.year, m);
        // Month lengths are still filled for an out-of-range year so normalise can finish;
        // calendarKey then discards that state.
        if (s.year < MIN_YEAR || s.year > MAX_YEAR) continue;
        for (int d = 1; d <= s.daysInMonth[m]; ++d) s.weekdayTable[m][d] = weekdayOf(packedDateOf(s.year, m, d));
    }
    // The quarter's first month: month 5 gives (4 / 3) * 3 + 1 = 4.
    s.first = static_cast<std::int16_t>(((s.month - 1) / 3) * 3 + 1);
}

void writeAt(std::int16_t row, std::int16_t column, const std::string& text) {
    locateInWindow(row, column);
    print(text);
}

// The number right-aligned in width positions (a numeric picture of "#").
std::string rightAligned(long number, std::size_t width) {
    std::string text = std::to_string(number);
    // A number wider than width is returned whole.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::int16_t dayRow(const CalendarState& s, long month, long day) {
    // G is the month's title row, seven rows per month below the two header rows, and W is the
    // weekday of the 1st. With W 3 and day 6, (3 + 6 - 2) / 7 = 1 gives the second week row, since
    // that day is a Monday.
    const long G = (month - s.first) * 7 + 2;
    const long W = s.weekdayTable[month][1];
    return static_cast<std::int16_t>(G + 1 + (W + day - 2) / 7);
}

// A day move, then the highlighted date brought back into a real day, the
// quarter changed when the day left it.
void normalise(CalendarState& s, bool& redraw) {
    // A day below 1 belongs to the previous month. The quarter is rebuilt only when that month
    // falls before it, and a step back from January wraps the year.
    if (s.day < 1) --s.month;
    if (s.month < s.first) {
        if (s.month < 1) {
            s.month = static_cast<std::int16_t>(s.month + 12);
            --s.year;
        }
        computeTables(s);
        redraw = true;
    }
    // Here day is 0 or negative and counts back from the new month's end: Up from 3 March gives
    // -4, so 28 - 4 = 24 February in a common year.
    if (s.day < 1) s.day = static_cast<std::int16_t>(s.daysInMonth[s.month] + s.day);
    // Day moves are at most 7, so one subtraction is enough: Right from 31 December gives day 32,
    // then 1 and month 13, which wraps to January of the next year.
    if (s.day > s.daysInMonth[s.month]) {
        s.day = static_cast<std::int16_t>(s.day - s.daysInMonth[s.month]);
        ++s.month;
    }
    if (s.month > s.first + 2) {
        if (s.month > 12) {
            s.month = static_cast<std::int16_t>(s.month - 12);
            ++s.year;
        }
        computeTables(s);
        redraw = true;
    }
}

// A quarter move: the same day in the new month, or its last day.
void jump(CalendarState& s, bool& redraw) {
    // The month is at most three outside 1 to 12, so one wrap is enough.
    if (s.month < 1) {
        s.month = static_cast<std::int16_t>(s.month + 12);
        --s.year;
    } else if (s.month > 12) {
        s.month = static_cast<std::int16_t>(s.month - 12);
        ++s.year;
    }
    computeTables(s);
    redraw = true;
    // Clamped after the tables are rebuilt: PgDn from 31 January lands on 30 April.
    if (s.day > s.daysInMonth[s.month]) s.day = s.daysInMonth[s.month];
}

}  // namespace

void startCalendar(CalendarState& state) {
    state = CalendarState();
    const std::string digits = unpackDigits(session.sessionDate);
    // A session date must be eight digits and a real day: 20230229 fails because 2023's February
    // has 28 days, so the clock is used.
    bool valid = digits.size() == 8 && digits.find_first_not_of("0123456789") == std::string::npos;
    long year = 0, month = 0, day = 0;
    if (valid) {
        year = std::stol(digits.substr(0, 4));
        month = std::stol(digits.substr(4, 2));
        day = std::stol(digits.substr(6, 2));
        valid = year >= MIN_YEAR && month >= 1 && month <= 12 && day >= 1 && day <= monthLength(year, month);
    }
    if (!valid) {
        const platform::LocalTime now = platform::localNow();
        year = now.year;
        month = now.month;
        day = now.day;
    }
    state.year = static_cast<std::int16_t>(year);
    state.month = static_cast<std::int16_t>(month);
    state.day = static_cast<std::int16_t>(day);
    computeTables(state);
}

void calendarKey(CalendarState& state, KeyCode key) {
    // If the check below rejects the move, the copy is dropped and the state and screen stay as
    // they were.
    CalendarState next = state;
    bool redraw = false;
    switch (key) {
        case KC_RIGHT:
            ++next.day;
            normalise(next, redraw);
            break;
        case KC_LEFT:
            --next.day;
            normalise(next, redraw);
            break;
        case KC_DOWN:
            next.day = static_cast<std::int16_t>(next.day + 7);
            normalise(next, redraw);
            break;
        case KC_UP:
            next.day = static_cast<std::int16_t>(next.day - 7);
            normalise(next, redraw);
            break;
        case KC_PGDN:
            next.month = static_cast<std::int16_t>(next.month + 3);
            jump(next, redraw);
            break;
        case KC_PGUP:
            next.month = static_cast<std::int16_t>(next.month - 3);
            jump(next, redraw);
            break;
        case KC_HOME:
            // No day clamp is needed because January and December both have 31 days. The tables
            // are rebuilt only when the quarter changes.
            next.month = 1;
            if (next.first > 1) {
                computeTables(next);
                redraw = true;
            }
            break;
        case KC_END:
            next.month = 12;
            if (next.first < 10) {
                computeTables(next);
                redraw = true;
            }
            break;
        case 'F':
        case 'f':
        case KC_ALT_F:
            // Typed into the field being edited, which reads dates day
            // first whatever order the display uses.
            state.result = dateToTypingText(packedDateOf(state.year, state.month, state.day));
            state.closed = true;
            return;
        case KC_ESCAPE:
            state.result.clear();
            state.closed = true;
            return;
        default: return;
    }
    if (next.year < MIN_YEAR || next.year > MAX_YEAR) return;
    state = next;
    if (redraw) drawCalendar(state);
}

void drawCalendar(CalendarState& state) {
    const std::int16_t width = static_cast<std::int16_t>(windowLastColumn() - windowFirstColumn() + 1);
    setColour("n");
    // " YYYY " is six characters, centred on row 0.
    writeAt(0, static_cast<std::int16_t>((width - 6) / 2 + 1), " " + rightAligned(state.year, 4) + " ");
    writeAt(1, 1, moduleText(TEXT_CALENDAR_WEEKDAYS));
    // Rebuilt here so that first matches month whatever set them, which is why the state is not
    // const.
    computeTables(state);

    for (long u = state.first; u <= state.first + 2; ++u) {
        const std::int16_t G = static_cast<std::int16_t>((u - state.first) * 7 + 2);
        const long W = state.weekdayTable[u][1];
        setColour("n");
        locateInWindow(G, 1);
        printBlanks(width);
        const std::string title = foldText(formatDate(packedDateOf(state.year, u, 1), 2, "m"));
        writeAt(G, static_cast<std::int16_t>((width - 1 - static_cast<long>(title.size()) + 1) / 2 + 1), title);
        setColour("h");
        // Clears the cells before the 1st on the first week row, from column 1 up to the cell
        // before day 1, so that no figures remain there from the quarter drawn before.
        for (long d = 2 - W; d <= 0; ++d)
            writeAt(static_cast<std::int16_t>(G + 1 + (W + d - 2) / 7), static_cast<std::int16_t>((W + d - 1) * 3 - 2),
                    "  ");
        for (long d = 1; d <= state.daysInMonth[u]; ++d)
            writeAt(dayRow(state, u, d), static_cast<std::int16_t>(state.weekdayTable[u][d] * 3 - 2),
                    rightAligned(d, 2));
        // Clears the cells after the last day through cell 42, the end of the sixth week row.
        // Their weekday comes from (W + d - 2) % 7 + 1 because the table holds real days only. For
        // example, with W 1 and 28 days, days 29 to 42 clear two whole rows.
        for (long d = state.daysInMonth[u] + 1; d <= 43 - W; ++d)
            writeAt(static_cast<std::int16_t>(G + 1 + (W + d - 2) / 7),
                    static_cast<std::int16_t>(((W + d - 2) % 7 + 1) * 3 - 2), "  ");
    }
}

void drawCalendarDay(const CalendarState& state, bool highlighted) {
    setColour(highlighted ? "+u" : "-");
    writeAt(dayRow(state, state.month, state.day),
            static_cast<std::int16_t>(state.weekdayTable[state.month][state.day] * 3 - 2), rightAligned(state.day, 2));
}

std::string showCalendar() {
    if (!popupFits()) {
        beep();
        return std::string();
    }
    // The returned state goes to endPopup on every path, so the exit keys are restored even when
    // the window is refused.
    const EditKeysState editKeys = beginPopup("+ea", CALENDAR_EXIT_KEYS);
    CalendarState state;
    if (pushWindow(CALENDAR_TOP, CALENDAR_LEFT, CALENDAR_BOTTOM, CALENDAR_RIGHT)) {
        drawWindowFrame(FRAME_SINGLE);
        startCalendar(state);
        drawCalendar(state);
        while (!state.closed) {
            drawCalendarDay(state, true);
            const KeyCode key = waitKey();
            // The old cell is drawn unhighlighted before the key is acted on, so a move leaves no
            // second highlighted day.
            drawCalendarDay(state, false);
            calendarKey(state, key);
        }
        popWindow();
    } else if (windowSaveStatus != 0) {
        showWindowNotSaved();
    } else {
        beep();
    }
    endPopup(editKeys);
    return state.result;
}
