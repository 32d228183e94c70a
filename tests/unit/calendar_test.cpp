// The calendar pop-up on the in-memory console: the quarter's layout, the
// moves with their redraws, the weekday headers of the four languages, the
// date returned, and what it does with a bad session date or a small console.
#include <gtest/gtest.h>

#include "input/field_editor.h"
#include "memory_screen.h"
#include "platform/system.h"
#include "text/dates.h"
#include "text/mask.h"
#include "text/packed.h"
#include "tools/calculator.h"
#include "tools/calendar.h"

using testing_support::MemoryScreen;

namespace {

// Each test runs in Catalan with session date 15 March 2024 and a clock fixed at 15 June 2024, so
// "today" is known. Date, number and field-editor settings are reset after these are set, and
// again on teardown.
class Calendar : public MemoryScreen {
  protected:
    void SetUp() override {
        MemoryScreen::SetUp();
        savedSession = session;
        session.rootDir = dir.path() + "/";
        session.terminalDir = dir.path() + "/";
        session.languageCode = "CAT";
        session.sessionDate = packDigits("20240315");
        platform::LocalTime t;
        t.year = 2024;
        t.month = 6;
        t.day = 15;
        // The fixed clock is the date the calendar falls back to for a bad session date.
        platform::setClock(t);
        resetDateSettings();
        resetNumberSettings();
        resetFieldEditor();
    }
    void TearDown() override {
        setMemoryInputIdleHook(nullptr);
        // Puts the real clock back for the tests that follow.
        platform::resetClock();
        session = savedSession;
        resetDateSettings();
        resetNumberSettings();
        resetFieldEditor();
        MemoryScreen::TearDown();
    }
    // The window as showCalendar opens it, with the calendar drawn on the date.
    void open(const std::string& yyyymmdd) {
        // Builds the window showCalendar would open, without reading any keys, so tests can drive
        // calendarKey and drawCalendarDay directly.
        session.sessionDate = packDigits(yyyymmdd);
        setColour("+n");
        ASSERT_TRUE(pushWindow(CALENDAR_TOP, CALENDAR_LEFT, CALENDAR_BOTTOM, CALENDAR_RIGHT));
        drawWindowFrame(FRAME_SINGLE);
        startCalendar(state);
        drawCalendar(state);
    }
    // Interior row (window row r is screen row r + 1) from interior column 1.
    static std::string windowRow(int r) { return rowText(r + 1, CALENDAR_LEFT + 1, 20); }
    // Plain numbers joined by "-", so 1 February 2024 is "2024-2-1" and year 1 is "1-1-1".
    static std::string date(const CalendarState& s) {
        return std::to_string(s.year) + "-" + std::to_string(s.month) + "-" + std::to_string(s.day);
    }
    Session savedSession;
    CalendarState state;
};

// Codes 1 to 255 are queued as characters, others as a scan key from bits 8 to 15. Only KC_ALT_C,
// KC_ALT_X and KC_ALT_F get the right-Alt modifier; arrows and paging keys get none.
void queueKeys(const std::vector<KeyCode>& keys) {
    for (KeyCode k : keys) {
        if (k > 0 && k < 256) queueKeyCharacter(static_cast<unsigned char>(k));
        else
            queueScanKey(static_cast<unsigned char>(static_cast<std::uint16_t>(k) >> 8),
                         k == KC_ALT_C || k == KC_ALT_X || k == KC_ALT_F ? MOD_RIGHT_ALT : 0);
    }
}

// Weeks run Monday to Sunday, three columns per day from interior column 60. Each month has a
// title row and six week rows, so the titles fall on window rows 2, 9 and 16. 15 March 2024 is a
// Friday, the fifth column: 60 + 4 × 3 = 72, on screen row 20.
TEST_F(Calendar, QuarterOfTheSessionDateWithTheDayHighlighted) {
    open("20240315");
    // The year is shown in the top frame row from column 67.
    EXPECT_EQ(rowText(1, 67, 6), " 2024 ");
    EXPECT_EQ(windowRow(1), "DL DT DC DJ DV DS DG");
    EXPECT_EQ(windowRow(2), "       GENER        ");
    EXPECT_EQ(windowRow(9), "       FEBRER       ");
    EXPECT_EQ(windowRow(16), "        MAR\x80        ");
    // 1 January 2024 was a Monday, 1 March a Friday.
    EXPECT_EQ(windowRow(3), " 1  2  3  4  5  6  7");
    EXPECT_EQ(windowRow(7), "29 30 31            ");
    EXPECT_EQ(windowRow(8), "                    ");
    EXPECT_EQ(windowRow(17), "             1  2  3");
    EXPECT_EQ(windowRow(19), "11 12 13 14 15 16 17");
    EXPECT_EQ(windowRow(22), "                    ");  // six week rows, the last one empty

    // 16 March at column 75 gives the colour of a plain day.
    const unsigned char dayColour = readCell(20, 75).attribute;
    drawCalendarDay(state, true);
    EXPECT_EQ(rowText(20, 72, 2), "15");
    EXPECT_NE(readCell(20, 72).attribute, dayColour);
    // Drawing the day unhighlighted puts that colour back.
    drawCalendarDay(state, false);
    EXPECT_EQ(readCell(20, 72).attribute, dayColour);
    EXPECT_NE(readCell(3, 67).attribute, dayColour);  // month names in the normal colour
}

// 1 February 2021 is a Monday and the month has 28 days, so it ends on window row 13 and its last
// two week rows are blank.
TEST_F(Calendar, FebruaryOfTwentyEightDaysFromAMondayFillsFourWeekRows) {
    open("20210210");
    EXPECT_EQ(windowRow(10), " 1  2  3  4  5  6  7");
    EXPECT_EQ(windowRow(13), "22 23 24 25 26 27 28");
    EXPECT_EQ(windowRow(14), std::string(20, ' '));
    EXPECT_EQ(windowRow(15), std::string(20, ' '));
}

// The same quarter drawn on a blank screen and on a pattern must give identical cells in rows 1 to
// 24, columns 59 to 80, so nothing of the pattern shows through.
TEST_F(Calendar, DrawingCoversEveryCellOfTheWindow) {
    open("20210210");
    const std::vector<std::string> onBlank = screenText();
    startScreen(25, 80);
    fillPattern();
    open("20210210");
    for (int r = 1; r <= 24; ++r)
        EXPECT_EQ(rowText(r, 59, 22), onBlank[static_cast<std::size_t>(r - 1)].substr(58, 22)) << r;
    // A redraw to another quarter leaves nothing of the one before.
    calendarKey(state, KC_PGDN);
    // PgDn from 10 February 2021 lands on 10 May 2021, and the redraw must match a fresh open on
    // that date.
    const std::vector<std::string> moved = screenText();
    startScreen(25, 80);
    open("20210510");
    for (int r = 1; r <= 24; ++r)
        EXPECT_EQ(rowText(r, 59, 22), moved[static_cast<std::size_t>(r - 1)].substr(58, 22)) << r;
}

// Arrows move a day, Up and Down a week, and PgUp and PgDn three months with the day cut to the
// month's length: 30 November 2023 plus three months gives 29 February 2024. Home and End go to
// January and December on the same day. A move within the quarter redraws nothing. Past 31
// December 9999 or before 1 January of year 1, a move is refused.
TEST_F(Calendar, MovesFollowTheNormalisingRules) {
    struct Case {
        const char* start;
        std::vector<KeyCode> keys;
        const char* expected;
        bool redrawn;
        // The title of the first month in the quarter shown after the keys, looked for in window
        // row 2.
        const char* firstMonthTitle;
    } cases[] = {
        {"20240131", {KC_RIGHT}, "2024-2-1", false, "GENER"},
        {"20240101", {KC_LEFT}, "2023-12-31", true, "OCTUBRE"},
        {"20240303", {KC_UP}, "2024-2-25", false, "GENER"},
        {"20240328", {KC_DOWN}, "2024-4-4", true, "ABRIL"},
        {"20241231", {KC_RIGHT}, "2025-1-1", true, "GENER"},
        {"20240401", {KC_UP}, "2024-3-25", true, "GENER"},
        {"20231130", {KC_PGDN}, "2024-2-29", true, "GENER"},
        {"20241129", {KC_PGDN}, "2025-2-28", true, "GENER"},
        {"20240531", {KC_PGUP}, "2024-2-29", true, "GENER"},
        {"20240115", {KC_PGUP}, "2023-10-15", true, "OCTUBRE"},
        {"20240815", {KC_HOME}, "2024-1-15", true, "GENER"},
        {"20240215", {KC_HOME}, "2024-1-15", false, "GENER"},
        {"20241115", {KC_END}, "2024-12-15", false, "OCTUBRE"},
        {"20240215", {KC_END}, "2024-12-15", true, "OCTUBRE"},
        {"20240229", {KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN, KC_DOWN}, "2024-4-4", true, "ABRIL"},
        {"20240315", {'x', KC_ENTER, KC_ALT_X, '5'}, "2024-3-15", false, "GENER"},
        // The eight-digit date ends the years on both sides.
        {"99991231", {KC_RIGHT}, "9999-12-31", false, "OCTUBRE"},
        {"99991115", {KC_PGDN}, "9999-11-15", false, "OCTUBRE"},
        {"00010101", {KC_LEFT}, "1-1-1", false, "GENER"},
        {"00010101", {KC_UP}, "1-1-1", false, "GENER"},
    };
    for (const Case& c : cases) {
        startScreen(25, 80);
        open(c.start);
        locate(3, 60);
        print("@");  // gone when the quarter is drawn again
        for (KeyCode k : c.keys) calendarKey(state, k);
        EXPECT_EQ(date(state), c.expected) << c.start;
        // The @ survives only if the quarter was not drawn again.
        EXPECT_EQ(rowText(3, 60, 1) != "@", c.redrawn) << c.start;
        EXPECT_NE(windowRow(2).find(c.firstMonthTitle), std::string::npos) << c.start << " " << windowRow(2);
        // The year stays right-aligned in four columns between blanks, so year 1 shows as four
        // blanks, "1" and a blank.
        EXPECT_EQ(rowText(1, 67, 6),
                  " " + std::string(4 - std::to_string(state.year).size(), ' ') + std::to_string(state.year) + " ")
            << c.start;
        // None of these keys closes the calendar.
        EXPECT_FALSE(state.closed) << c.start;
    }
}

// Down from 28 March crosses into the next quarter, and the redraw puts 4 April in the first week
// row. After drawCalendarDay its Thursday cell at 60 + 9 differs in colour from Wednesday's at 60
// + 6.
TEST_F(Calendar, HighlightFollowsTheDayAcrossRedraws) {
    open("20240328");
    calendarKey(state, KC_DOWN);  // 4 April 2024, a Thursday in the first week row
    drawCalendarDay(state, true);
    EXPECT_EQ(windowRow(3), " 1  2  3  4  5  6  7");
    EXPECT_NE(readCell(4, 60 + 9).attribute, readCell(4, 60 + 6).attribute);
}

// SPA and GLG use one-letter day names, OCI differs from CAT on Friday, and any other code, blank
// or ENG, gets the Catalan header and months.
TEST_F(Calendar, WeekdayHeaderAndMonthNamesByLanguage) {
    struct Case {
        const char* code;
        const char* header;
        const char* march;
    } cases[] = {
        {"SPA", " L  M  X  J  V  S  D", "MARZO"},   {"GLG", " L  M  X  J  V  S  D", "MAR\x80O"},
        {"OCI", "DL DT DC DJ DD DS DG", "MAR\x80"}, {"CAT", "DL DT DC DJ DV DS DG", "MAR\x80"},
        {"   ", "DL DT DC DJ DV DS DG", "MAR\x80"}, {"ENG", "DL DT DC DJ DV DS DG", "MAR\x80"},
    };
    for (const Case& c : cases) {
        startScreen(25, 80);
        session.languageCode = c.code;
        open("20240315");
        EXPECT_EQ(windowRow(1), c.header) << c.code;
        EXPECT_NE(windowRow(16).find(c.march), std::string::npos) << c.code << " [" << windowRow(16) << "]";
    }
}

// F, f and Alt+F accept with the date as day/month/year, padded with blanks to 10 characters;
// Escape returns nothing. PgDn, End and Left from 15 March reach 14 December. After each case the
// screen and the field-editor state are as they were.
TEST_F(Calendar, AcceptReturnsTheDateTextAndEscapeNothing) {
    struct Case {
        std::vector<KeyCode> keys;
        const char* result;
    } cases[] = {
        {{'F'}, "15/3/2024 "},
        {{'f'}, "15/3/2024 "},
        {{KC_ALT_F}, "15/3/2024 "},
        {{KC_RIGHT, KC_RIGHT, 'F'}, "17/3/2024 "},
        {{KC_PGDN, KC_END, KC_LEFT, 'F'}, "14/12/2024"},
        {{KC_ESCAPE}, ""},
        {{KC_RIGHT, KC_ESCAPE}, ""},
    };
    for (const Case& c : cases) {
        startScreen(25, 80);
        resetFieldEditor();
        setEditKeys("a", "d,1b");
        fillPattern();
        const std::vector<std::string> before = screenText();
        queueKeys(c.keys);
        EXPECT_EQ(showCalendar(), c.result);
        EXPECT_EQ(screenText(), before);  // the window is gone
        EXPECT_EQ(windowDepth, 0);
        EXPECT_EQ(colourStack, "");
        EXPECT_TRUE(cursorVisible());
        EXPECT_EQ(exitKeys, std::string("\x0D\x00\x1B\x00", 4));  // the caller's exit keys are back
        EXPECT_EQ(memoryIdleEscapeCount(), 0);
    }
}

// The date typed on accept is the one a date field reads back, day first,
// whatever order and separator the display uses.
TEST_F(Calendar, AcceptTypesADateTheFieldReadsAsTheSameDay) {
    // Each case writes a Vurn.ini with the order and separator, and resetDateSettings takes them
    // up before showCalendar runs. In every case the typed text is day first: "." and "-" are kept
    // as separators, while ":" and " " give "/".
    struct Case {
        const char* order;
        const char* separator;
        const char* sessionDate;
        const char* typed;
    } cases[] = {
        {"DMA", "/", "20240305", "5/3/2024  "},
        {"MDA", "/", "20240305", "5/3/2024  "},
        {"AMD", "/", "20240305", "5/3/2024  "},
        {"MDA", ".", "20240305", "5.3.2024  "},
        {"AMD", "-", "20241231", "31-12-2024"},
        {"DMA", ":", "20240305", "5/3/2024  "},  // not a separator a typed date may hold
        {"AMD", " ", "19600305", "5/3/1960  "},  // a year outside the two-digit window
    };
    for (const Case& c : cases) {
        dir.write("Vurn.ini", std::string("[Usuari]\r\nDatOrdre=") + c.order + "\r\nDatCaracter=" + c.separator + "\r\n");
        resetDateSettings();
        session.sessionDate = packDigits(c.sessionDate);
        startScreen(25, 80);
        resetFieldEditor();
        queueKeys({'F'});
        const std::string typed = showCalendar();
        EXPECT_EQ(typed, c.typed) << c.order << " '" << c.separator << "'";
        EXPECT_EQ(isInvalidDateText(typed), 0) << typed;
        // parseDate must give back the session date, so the typed text names the same day.
        EXPECT_EQ(unpackDigits(parseDate(typed)), c.sessionDate) << c.order << " '" << c.separator << "'";
    }
}

// A field visit saves the table from before it in the one save slot and
// installs its own keys; a pop-up opened during the visit leaves both as
// they were, so that its result is typed into the same field.
TEST_F(Calendar, PopupsLeaveTheExitKeysOfAFieldVisitAsTheyWere) {
    // The two setEditKeys calls stand for a field visit. After each pop-up accepts, the exit keys,
    // the saved copy and the save count are still those the visit set.
    struct Case {
        const char* name;
        std::string (*popup)();
        const char* keys;
    } cases[] = {{"calendar", showCalendar, "F"}, {"calculator", showCalculator, "5F"}};
    for (const Case& c : cases) {
        resetFieldEditor();
        setEditKeys("ea", "1b");
        setEditKeys("+ea", "d,4800");
        // Keys queued as characters make each pop-up accept at once: F, or 5 then F.
        for (const char* k = c.keys; *k; ++k) queueKeyCharacter(static_cast<unsigned char>(*k));
        EXPECT_FALSE(c.popup().empty()) << c.name;
        EXPECT_EQ(exitKeys, std::string("\x0D\x00\x00\x48", 4)) << c.name;
        EXPECT_EQ(savedExitKeys, std::string("\x1B\x00", 2)) << c.name;
        EXPECT_EQ(savedEditKeysCount, 1) << c.name;
    }
}

// Each of these opens on the clock's date: empty, month 13 with day 40, all zeros, 29 February
// 2023, a four-digit year only, and day 0. A real 29 February, in 2024, is kept.
TEST_F(Calendar, EmptyOrInvalidSessionDateOpensOnToday) {
    const std::string dates[] = {"",
                                 packDigits("20241340"),
                                 packDigits("00000000"),
                                 packDigits("20230229"),
                                 packDigits("2024"),
                                 packDigits("20240100")};
    for (const std::string& d : dates) {
        session.sessionDate = d;
        startCalendar(state);
        EXPECT_EQ(date(state), "2024-6-15");
    }
    session.sessionDate = packDigits("20240229");
    startCalendar(state);
    EXPECT_EQ(date(state), "2024-2-29");
}

// Each size is short by rows, columns or both. showCalendar beeps once, returns nothing, leaves
// the screen as it was and reads no key.
TEST_F(Calendar, RefusedWithABeepOnASmallConsole) {
    const std::int16_t sizes[][2] = {{24, 80}, {25, 79}, {10, 40}};
    for (const auto& size : sizes) {
        startScreen(size[0], size[1]);
        fillPattern();
        const std::vector<std::string> before = screenText();
        const int bells = bellCount();
        queueKeyCharacter('F');
        EXPECT_EQ(showCalendar(), "");
        EXPECT_EQ(bellCount(), bells + 1);
        EXPECT_EQ(screenText(), before);
        EXPECT_EQ(windowDepth, 0);
        EXPECT_EQ(queuedInputCount(), 1u);  // no key was read
    }
}

// The hot keys: the result is typed through the following polls.
TEST_F(Calendar, AltCTypesTheDateAndOpensNoSecondCalendar) {
    // With the pointer set, Alt+C in waitKey opens the calendar, and waitKey returns the hot key
    // itself. The ten characters of the accepted date come through the next ten calls. The Alt+C
    // pressed inside opens nothing, and z, queued after F, is the next key read.
    calendarPopup = showCalendar;
    queueKeys({KC_ALT_C, KC_RIGHT, KC_RIGHT, KC_ALT_C, 'F', 'z'});
    EXPECT_EQ(waitKey(), KC_ALT_C);
    std::string typed;
    for (int i = 0; i < 10; ++i) typed += static_cast<char>(waitKey());
    EXPECT_EQ(typed, "17/3/2024 ");
    EXPECT_EQ(waitKey(), 'z');
    EXPECT_FALSE(calendarOpen);
}

TEST_F(Calendar, CalculatorInsideTheCalendarAndBack) {
    // Alt+C opens the calendar, Right reaches 16 March, Alt+X opens the calculator and 5+3= gives
    // 8. When the queue runs dry, the idle hook records the screen once and queues F to accept the
    // calculator, then Right to 17 March and F to accept the calendar.
    calendarPopup = showCalendar;
    calculatorPopup = showCalculator;
    std::vector<std::string> calculatorScreen;
    queueKeys({KC_ALT_C, KC_RIGHT, KC_ALT_X, '5', '+', '3', '='});
    setMemoryInputIdleHook([&] {
        if (calculatorScreen.empty()) {
            calculatorScreen = screenText();
            queueKeys({'F', KC_RIGHT, 'F'});
        }
    });
    EXPECT_EQ(waitKey(), KC_ALT_C);
    std::string typed;
    for (int i = 0; i < 10; ++i) typed += static_cast<char>(waitKey());
    // The calculator's '800' went to the calendar, which ignores digits.
    EXPECT_EQ(typed, "17/3/2024 ");
    ASSERT_FALSE(calculatorScreen.empty());
    // The calculator box at column 1 shows 8 on its display row, while the calendar's frame with
    // 2024 stays drawn at the right of row 1.
    EXPECT_EQ(calculatorScreen[23].substr(0, 26), "\xB3" + std::string(21, ' ') + "8  \xB3");
    EXPECT_EQ(calculatorScreen[0].substr(58, 22),
              "\xDA" + std::string(7, '\xC4') + " 2024 " + std::string(7, '\xC4') + "\xBF");
    EXPECT_EQ(memoryIdleEscapeCount(), 0);
    // All windows are closed after both pop-ups.
    EXPECT_EQ(windowDepth, 0);
}

}  // namespace
