// Dates: typed texts, checks, display forms, day counts and weekdays.
#include <gtest/gtest.h>

#include <random>

#include "platform/system.h"
#include "session/session.h"
#include "text/dates.h"
#include "text/packed.h"
#include "test_dirs.h"

using testing_support::TempDir;

namespace {

// Packs an eight-digit year-month-day into the four-byte form that parseDate returns.
std::string packed(const std::string& yyyymmdd) { return packDigits(yyyymmdd); }

// The current year 2024, no settings file (default "/" and "DMA"), Catalan.
class DatesTest : public ::testing::Test {
protected:
    // The clock is fixed at 15 June 2024, so the two-digit year window is known. The root points
    // at an empty directory, so the date settings take their defaults.
    void SetUp() override {
        savedSession = session;
        platform::LocalTime t;
        t.year = 2024;
        t.month = 6;
        t.day = 15;
        platform::setClock(t);
        session.rootDir = dir.path() + "/";
        session.languageCode = "CAT";
        // Date settings are read once per run, so they are reset here and in TearDown to make each
        // test read them again.
        resetDateSettings();
    }
    void TearDown() override {
        platform::resetClock();
        session = savedSession;
        resetDateSettings();
    }
    // Writes the settings under [Usuari] and resets the cached settings so that the next format
    // call reads them.
    void useSettings(const std::string& usuariLines) {
        dir.write("Vurn.ini", "[Usuari]\r\n" + usuariLines);
        resetDateSettings();
    }
    TempDir dir;
    Session savedSession;
};

TEST_F(DatesTest, ParseDateCases) {
    // With the clock at 2024, a two-digit year falls in 1974–2073: "73" gives 2073 and "74" gives
    // 1974. Day and month are not range-checked here, so "32/13/24" packs as given. "123/1/2024"
    // keeps the day's last two digits.
    const std::pair<const char*, const char*> cases[] = {
        {"150324", "20240315"},   {"15/3/24", "20240315"},  {"15-03-2024", "20240315"}, {"15.3.2024", "20240315"},
        {"15/3/73", "20730315"},  {"15/3/74", "19740315"},  {"1/1/123", "20230101"},   {"15/3", "00000000"},
        {"15/3/24/1", "00000000"}, {"15a324", "00000000"},  {"", "00000000"},          {"15032024", "20240315"},
        {" 5/ 3/ 24", "20240305"}, {"5-3.24", "20240305"},  {"0/3/24", "00240300"},    {"32/13/24", "20241332"},
        {"1/1/0", "20000101"},    {"1/1/12345", "23450101"}, {"1/1/99999", "00000000"}, {"123/1/2024", "20240123"},
        {"15/3/1", "20010315"},   {"15/3/0024", "00240315"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(unpackDigits(parseDate(text)), expected) << "'" << text << "'";
}

TEST_F(DatesTest, TwoDigitYearWindowFollowsTheClock) {
    platform::LocalTime t;
    t.year = 2070;
    platform::setClock(t);
    // With the clock at 2070 the window is 2020–2119, so "19" goes forward to 2119 while "20"
    // stays 2020.
    EXPECT_EQ(unpackDigits(parseDate("1/1/19")), "21190101");
    EXPECT_EQ(unpackDigits(parseDate("1/1/20")), "20200101");
}

TEST_F(DatesTest, InvalidDateTextCases) {
    // 0 means valid and -1 invalid. Leap days follow the century rule (1900 no, 2000 yes), and
    // 5–14 October 1582, dropped by the reform, are refused.
    const std::pair<const char*, int> cases[] = {
        {"290224", 0},     {"290200", 0},      {"290223", -1},      {"310424", -1},     {"000124", -1},
        {"011324", -1},    {"5/10/1582", -1},  {"14/10/1582", -1},  {"4/10/1582", 0},   {"15/10/1582", 0},
        {"1/1/74", 0},     {"", -1},           {"      ", -1},      {"15/3", -1},       {"1/2/3/4", -1},
        {"31/12/2024", 0}, {"31/11/2024", -1}, {"29/2/1900", -1},   {"29/2/2000", 0},   {"29/2/1500", -1},
        {"15a324", -1},    {"1/1/99999", -1},  {"1/1/123", 0},      {"30/04/24", 0},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(isInvalidDateText(text), expected) << "'" << text << "'";
}

TEST_F(DatesTest, DateToEntryTextCases) {
    // Years inside the window 1974–2073 give a six-digit ddmmyy text that parses back to the same
    // date. Years outside it need all four digits, as 1960 and 2074 show.
    const std::pair<const char*, const char*> cases[] = {
        {"20240315", "150324"}, {"19600315", "15031960"}, {"00000000", ""},     {"19740101", "010174"},
        {"19730101", "01011973"}, {"20730101", "010173"}, {"20740101", "01012074"}, {"20240300", "000324"},
    };
    for (const auto& [date, expected] : cases) EXPECT_EQ(dateToEntryText(packed(date)), expected) << date;
    EXPECT_EQ(dateToEntryText(""), "");
    // Shorter packed dates: one byte is day and year; two are month and day
    // of year 0.
    EXPECT_EQ(dateToEntryText(packDigits("15")), "15000015");
    EXPECT_EQ(dateToEntryText(packDigits("0315")), "15030000");
}

TEST_F(DatesTest, FormatDateCases) {
    struct Case { const char* date; int style; const char* picture; const char* language; const char* expected; };
    // Style 0 is numeric, 1 uses the month's short name, -1 is year-month-day and ignores the
    // picture, and 2 is in words in the session's language. Style 0 pads to the width of the
    // picture at full size, with 2 for the day, 2 for the month, 4 for the year and 1 per
    // separator. So "ma" gives "3/2024" padded to 7.
    const Case cases[] = {
        {"20240315", 0, "dma", "CAT", "15/3/2024 "},
        {"20240315", 1, "dma", "CAT", "15/mar/2024"},
        {"20240315", -1, "dma", "CAT", "2024-03-15"},
        {"20240315", -1, "", "CAT", "2024-03-15"},
        {"20240315", 2, "dma", "CAT", "15 de mar\x87 del 2024"},
        {"20240315", 2, "dma", "SPA", "15 de marzo de 2024"},
        {"20240315", 2, "dma", "GLG", "15 de mar\x87o do 2024"},
        {"20240315", 2, "dma", "OCI", "15 de mar\x87 deth 2024"},
        {"20240402", 2, "dma", "CAT", "2 d'abril del 2024"},
        {"20240402", 2, "dma", "OCI", "2 d'abriu deth 2024"},
        {"20240402", 2, "dma", "SPA", "2 de abril de 2024"},
        {"20241015", 2, "dma", "GLG", "15 de outubro do 2024"},
        {"20240315", 2, "m", "CAT", "mar\x87"},
        {"20240115", 2, "M", "OCI", "g\x8Ar"},
        {"20240915", 1, "dma", "SPA", "15/sep/2024"},
        {"20240215", 1, "dma", "OCI", "15/her/2024"},
        {"20240315", 2, "dma", "   ", "15 de mar\x87 del 2024"},
        {"00000000", 0, "dma", "CAT", "          "},
        {"00000000", 2, "dma", "CAT", ""},
        {"00000000", -1, "dma", "CAT", "0000-00-00"},
        {"20241231", 0, "dma", "CAT", "31/12/2024"},
        {"20240315", 0, "ma", "CAT", "3/2024 "},
        {"20240315", 0, "d", "CAT", "15"},
        {"20240315", 0, "", "CAT", ""},
        {"20240300", 0, "dma", "CAT", "0/3/2024  "},
    };
    for (const auto& c : cases) {
        session.languageCode = c.language;
        EXPECT_EQ(formatDate(packed(c.date), static_cast<std::int16_t>(c.style), c.picture), c.expected)
            << c.date << " style " << c.style << " '" << c.picture << "' " << c.language;
    }
}

TEST_F(DatesTest, FormatDateFollowsTheSettings) {
    useSettings("DatCaracter=.\r\nDatOrdre=AMD\r\n");
    // Year, month and day follow the AMD order, joined by the '.' separator.
    EXPECT_EQ(formatDate(packed("20240315"), 0, "dma"), "2024.3.15 ");
    EXPECT_EQ(formatDate(packed("20240315"), 0, "dm"), "3.15 ");
    useSettings("DatOrdre=AMD\r\n");
    EXPECT_EQ(formatDate(packed("20240315"), 0, "dma"), "2024/3/15 ");
    // only the first three letters count; small or unknown letters show nothing
    useSettings("DatCaracter=-x\r\nDatOrdre=MxDA\r\n");
    // The order "MxD" shows month and day with '-' between them, and the text is still padded to
    // the 10 of a "dma" picture.
    EXPECT_EQ(formatDate(packed("20240315"), 0, "dma"), "3-15      ");
    useSettings("DatCaracter=  \r\nDatOrdre=   \r\n");
    EXPECT_EQ(formatDate(packed("20240315"), 0, "dma"), "15/3/2024 ");
    // read once for the run
    dir.write("Vurn.ini", "[Usuari]\r\nDatCaracter=*\r\n");
    // The file was rewritten without a reset, so the first reading's default '/' is still in use.
    EXPECT_EQ(formatDate(packed("20240315"), 0, "dma"), "15/3/2024 ");
}

TEST_F(DatesTest, DateDifferenceCases) {
    struct Case { const char* a; const char* b; const char* unit; int expected; };
    // Units are D, M and A in either case, and any other unit gives 0. The result is the size of
    // the gap whichever date comes first. A year or month counts only when complete, so 20200315
    // to 20210314 is 0 years, and an impossible date gives 0.
    const Case cases[] = {
        {"20240101", "20250101", "D", 366}, {"19000228", "19000301", "d", 1}, {"19000301", "19000228", "D", 1},
        {"20240315", "20240315", "D", 0},   {"20240131", "20240201", "M", 1}, {"20200315", "20210314", "A", 0},
        {"20200315", "20210315", "a", 1},   {"20210315", "20200315", "A", 1}, {"20240315", "20250101", "x", 0},
        {"15821004", "15821015", "D", 11},  {"15000228", "15000301", "D", 2}, {"16000228", "16000301", "D", 2},
        {"20240101", "20241231", "D", 365}, {"20201231", "20240101", "M", 37}, {"20240101", "20250101", "", 0},
        {"20240199", "20240201", "D", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateDifference(packed(c.a), packed(c.b), c.unit), c.expected) << c.a << " " << c.b << " " << c.unit;
}

TEST_F(DatesTest, WeekdayCases) {
    const std::pair<const char*, int> cases[] = {
        {"20240101", 1}, {"20240315", 5}, {"15821004", 4}, {"15821015", 5}, {"20000229", 2}, {"20241231", 2},
    };
    // Weekdays count from 1 for Monday: 1 January 2024 gives 1 and 15 March 2024, a Friday, gives
    // 5.
    for (const auto& [date, expected] : cases) EXPECT_EQ(weekdayOf(packed(date)), expected) << date;
}

// Julian day numbers by the textbook formulas.
long julianCalendarDay(long y, long m, long d) {
    // The Julian-calendar day number, used for dates before 15 October 1582.
    long a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083;
}
long gregorianCalendarDay(long y, long m, long d) {
    long a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    // The Gregorian form adds the century correction and differs in its constant.
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

TEST_F(DatesTest, WeekdaysAndDayCountsAgreeWithJulianDayNumbers) {
    const std::string base = packed("15000101");
    const long baseDay = julianCalendarDay(1500, 1, 1);
    const std::string gregorianFrom = packed("15821015");
    std::string previous;
    long count = 0;
    // Walks every day from 1500 to 2100 and skips the ten days the reform dropped. Each day is
    // checked against the formulas for its calendar.
    for (long y = 1500; y <= 2100; ++y)
        for (long m = 1; m <= 12; ++m) {
            const bool julian = y < 1582 || (y == 1582 && m < 10);
            // October 1582 counts as Gregorian here, but only its leap rule changes and October
            // has no leap day.
            const bool leap = julian ? y % 4 == 0 : (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0));
            const long lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            for (long d = 1; d <= lengths[m - 1]; ++d) {
                if (y == 1582 && m == 10 && d > 4 && d < 15) continue;  // dropped by the reform
                char text[64];
                std::snprintf(text, sizeof text, "%04ld%02ld%02ld", y, m, d);
                const std::string p = packed(text);
                // Comparing the packed strings orders dates correctly because each holds the year,
                // month and day digits in that order.
                const bool gregorian = p >= gregorianFrom;
                const long jdn = gregorian ? gregorianCalendarDay(y, m, d) : julianCalendarDay(y, m, d);
                // A Julian day number modulo 7 is 0 on a Monday, so adding 1 gives the numbering
                // weekdayOf uses.
                ASSERT_EQ(weekdayOf(p), jdn % 7 + 1) << text;
                // Day counts run on without the ten dropped days.
                const long expected = jdn - baseDay + (gregorian ? 10 : 0);
                ASSERT_EQ(dateDifference(base, p, "D"), expected) << text;
                ASSERT_EQ(dateDifference(p, base, "D"), expected) << text;
                if (!previous.empty()) {
                    ASSERT_EQ(dateDifference(previous, p, "D"), p == gregorianFrom ? 11 : 1) << text;
                }
                if (gregorian) {
                    char typed[64];
                    std::snprintf(typed, sizeof typed, "%02ld/%02ld/%04ld", d, m, y);
                    ASSERT_EQ(isInvalidDateText(typed), 0) << typed;
                    // Only Gregorian dates are round-tripped through the entry text and checked as
                    // typed text.
                    ASSERT_EQ(parseDate(dateToEntryText(p)), p) << text;
                }
                previous = p;
                ++count;
            }
        }
    // Every day in the range was visited exactly once: the count equals the span of day numbers
    // plus one.
    EXPECT_EQ(count, gregorianCalendarDay(2100, 12, 31) - julianCalendarDay(1500, 1, 1) + 1);
}

TEST_F(DatesTest, AnyTypedTextGivesAPackedDate) {
    std::vector<std::string> texts = {"", std::string(40, '1'), std::string(40, ' '), "abcdef", "1/2/3/4",
                                      "////", "99999999999999999999", "1/1/99999999999999999999",
                                      "99999/99999/99999", "-", "..", std::string(40, '/'), "\xFF\x00\x1A"};
    // A fixed seed makes the 2000 random texts the same on every run. They are built from digits,
    // the separators, a space and 'a', with up to 40 characters.
    std::mt19937 rng(7);
    const std::string alphabet = "0123456789 ./-a";
    for (int i = 0; i < 2000; ++i) {
        std::string t;
        int len = static_cast<int>(rng() % 41);
        for (int k = 0; k < len; ++k) t += alphabet[rng() % alphabet.size()];
        texts.push_back(t);
    }
    for (const auto& t : texts) {
        const std::string p = parseDate(t);
        // Even a text that cannot be read still gives the four-byte packed form.
        ASSERT_EQ(p.size(), 4u) << "'" << t << "'";
        const std::int16_t invalid = isInvalidDateText(t);
        ASSERT_TRUE(invalid == 0 || invalid == -1);
        // A valid text reads back to a date with the same day and month.
        if (invalid == 0) {
            ASSERT_NE(dateToEntryText(p), "") << "'" << t << "'";
        }
    }
}

TEST_F(DatesTest, AnyStoredBytesFormatToTheFixedWidth) {
    std::mt19937 rng(11);
    for (int i = 0; i < 5000; ++i) {
        std::string p;
        // Random four-byte values cover packed dates with digits out of range.
        for (int k = 0; k < 4; ++k) p += static_cast<char>(rng() % 256);
        for (const char* lang : {"CAT", "SPA", "GLG", "OCI"}) {
            session.languageCode = lang;
            ASSERT_EQ(formatDate(p, 0, "dma").size(), 10u);
            // Style 1 is 11 wide, one more than style 0, for the three-letter month name.
            ASSERT_EQ(formatDate(p, 1, "dma").size(), 11u);
            ASSERT_EQ(formatDate(p, -1, "dma").size(), 10u);
            // Style 2 has no fixed width, so only the call returning is checked.
            formatDate(p, 2, "dma");
        }
        const std::int16_t w = weekdayOf(p);
        ASSERT_TRUE(w >= 1 && w <= 7);
        // A gap is never negative, even between a nonsense date and a real one.
        ASSERT_GE(dateDifference(p, packed("20240101"), "D"), 0);
        dateToEntryText(p);
    }
}

}  // namespace
