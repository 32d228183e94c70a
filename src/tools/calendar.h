// The calendar pop-up (Alt+C): a quarter of a year in a framed window on the
// right of the screen, a highlighted day moved with the cursor keys, and the
// chosen date returned as the text typed into the field being edited.
#pragma once
#include <cstdint>
#include <string>

#include "input/keys.h"

// The calendar's window: frame rows and columns on the screen.
constexpr std::int16_t CALENDAR_TOP = 1;
constexpr std::int16_t CALENDAR_LEFT = 59;
constexpr std::int16_t CALENDAR_BOTTOM = 24;
constexpr std::int16_t CALENDAR_RIGHT = 80;

// One opening of the calendar.
struct CalendarState {
    std::int16_t year = 0, month = 0, day = 0;  // the highlighted date
    std::int16_t first = 1;                     // first month of the quarter shown
    std::int16_t daysInMonth[13] = {};          // of the shown year, [1] to [12]
    std::int16_t weekdayTable[13][32] = {};     // 1 Monday .. 7 Sunday, real days only
    bool closed = false;
    std::string result;  // the date text on F, empty on Escape
};

// The date the calendar opens on: the session date, or today's date from the
// clock when the session date is empty or not a valid date.
void startCalendar(CalendarState& state);
// Acts on one key; redraws the quarter when the highlighted day leaves it.
// A move that would leave the years 1 to 9999 is ignored.
void calendarKey(CalendarState& state, KeyCode key);
// Year, weekday header and the three months of the quarter of the current
// month, in the current window.
void drawCalendar(CalendarState& state);
// The highlighted day's cell, in the highlight colour or the day colour.
void drawCalendarDay(const CalendarState& state, bool highlighted);

// Opens the calendar, runs it until F or Escape and returns the date text
// ('15/3/2024 ') or the empty text. On a console smaller than 80 x 25 it
// only beeps and returns the empty text. The field editor's exit keys are
// as the calendar found them when it closes.
std::string showCalendar();
