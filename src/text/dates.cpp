/*
 * Converts dates between three forms: typed texts, packed dates of eight digits YYYYMMDD, and
 * display texts. Typed texts are first split into day, month and year by readTypedDate. parseDate
 * and isInvalidDateText then place two-digit years in a century window around the current year.
 * dateToEntryText, dateToTypingText and formatDate go from a packed date back to text. The last
 * two read the separator and part order into the shared DatCaracter and DatOrdre through
 * loadDateSettings, at most once until resetDateSettings clears the flag. dateDifference counts
 * days by walking years and months with monthDays and calendarLeap, and weekdayOf builds on that
 * count.
 */
#include "text/dates.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/system.h"
#include "session/session.h"
#include "session/settings.h"
#include "text/packed.h"

std::string DatCaracter = "/";
std::string DatOrdre = "DMA";

namespace {

// Set by loadDateSettings and cleared only by resetDateSettings, so edits to Vurn.ini are not seen
// until a reset.
bool dateSettingsLoaded = false;

void loadDateSettings() {
    if (dateSettingsLoaded) return;
    std::string file = session.rootDir + "Vurn.ini";
    std::string sep = readSettingsValue(file, "Usuari", "DatCaracter");
    // An empty or blank setting falls back to "/"; otherwise only its first character is kept, so
    // "-." gives "-".
    DatCaracter = sep.empty() || sep[0] == ' ' ? std::string("/") : sep.substr(0, 1);
    std::string order = readSettingsValue(file, "Usuari", "DatOrdre");
    // Only an empty or all-blank order falls back to "DMA". Anything else keeps its first three
    // characters unchecked, and formatDate skips letters other than D, M and A.
    DatOrdre = order.find_first_not_of(' ') == std::string::npos ? std::string("DMA") : order.substr(0, 3);
    dateSettingsLoaded = true;
}

// The numbers held in typed parts are 16-bit: a longer number makes the
// text unreadable.
constexpr long MAX_PART = 32767;

// The leading decimal number of a text after any leading blanks (0 when
// there is none). False when it does not fit a part.
bool leadingNumber(const std::string& text, long& value) {
    // Stops at the first non-digit, so " 12 3" gives 12. An all-blank text gives 0 and still
    // counts as readable.
    value = 0;
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return true;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked at each digit, so a long run of digits fails before the value can grow past a
        // long.
        if (value > MAX_PART) return false;
    }
    return true;
}

struct TypedDate {
    long day = 0, month = 0, year = 0;
    bool fullYear = false;  // more than 3 characters written for the year
};

// Reads day, month and year of a typed text; false when it is unreadable.
bool readTypedDate(const std::string& t, TypedDate& out) {
    out = TypedDate{};
    std::string buffer;
    int separators = 0;
    for (char c : t) {
        if (c == ' ' || (c >= '0' && c <= '9')) {
            buffer += c;
        } else if (c == '.' || c == '/' || c == '-') {
            ++separators;
            if (separators > 2) return false;
            // The first separator closes the day and the second closes the month; the year is
            // whatever follows the second.
            if (!leadingNumber(buffer, separators == 1 ? out.day : out.month)) return false;
            buffer.clear();
        } else {
            return false;
        }
    }
    std::string yearText;
    if (separators == 0) {
        // Without separators the parts sit at fixed places: "150324" gives day 15, month 3 and
        // year 24. Any blanks inside are read through leadingNumber like digits.
        if (!leadingNumber(t.substr(0, 2), out.day)) return false;
        if (!leadingNumber(t.size() > 2 ? t.substr(2, 2) : std::string(), out.month)) return false;
        yearText = t.size() > 4 ? t.substr(4) : std::string();
    } else if (separators == 2) {
        yearText = buffer;
    } else {
        // A single separator, as in "15/03", is unreadable.
        return false;
    }
    if (!leadingNumber(yearText, out.year)) return false;
    // Four or more characters mark a full year: "0024" stays year 24, while "24" and "024" are
    // windowed by the callers.
    out.fullYear = trimBlanks(yearText).size() > 3;
    return true;
}

int currentYear() { return platform::localNow().year; }

bool isGregorianLeap(long y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Days of a month by the rule 30 + ((1 + ((month + 1) MOD 9)) MOD 2), less
// (2 - leap) in February.
long monthDays(long month, bool leap) {
    // Traced: month 1 gives 30+((1+2)%2)=31, month 9 gives 30+((1+1)%2)=30, and month 2 gives 30
    // less 2, or less 1 in a leap year.
    long days = 30 + ((1 + ((month + 1) % 9)) % 2);
    if (month == 2) days -= 2 - (leap ? 1 : 0);
    return days;
}

// Julian leap years before 1582, Gregorian from 1582 on.
bool calendarLeap(long y) { return y < 1582 ? y % 4 == 0 : isGregorianLeap(y); }

// The eight digits of a packed date (shorter values padded with zeros).
std::string dateDigits(const std::string& packed) {
    // Padding on the right makes a shorter packed value read with month and day 0.
    std::string d = unpackDigits(packed);
    d.resize(8, '0');
    return d;
}

struct DateParts {
    long year = 0, month = 0, day = 0;
};

DateParts splitDate(const std::string& packed) {
    std::string d = dateDigits(packed);
    DateParts p;
    p.year = std::atol(d.substr(0, 4).c_str());
    p.month = std::atol(d.substr(4, 2).c_str());
    p.day = std::atol(d.substr(6, 2).c_str());
    return p;
}

// Month names in slots of 10 characters; rows CAT, SPA, GLG, OCI.
const char* const MONTH_NAMES[4][12] = {
    {"gener     ", "febrer    ", "mar\x87      ", "abril     ", "maig      ", "juny      ",
     "juliol    ", "agost     ", "setembre  ", "octubre   ", "novembre  ", "desembre  "},
    {"enero     ", "febrero   ", "marzo     ", "abril     ", "mayo      ", "junio     ",
     "julio     ", "agosto    ", "septiembre", "octubre   ", "noviembre ", "diciembre "},
    {"janeiro   ", "fevereiro ", "mar\x87o     ", "abril     ", "maio      ", "junho     ",
     "julho     ", "agosto    ", "setembro  ", "outubro   ", "novembro  ", "dezembro  "},
    {"g\x8Ar       ", "hereu\x8Ar   ", "mar\x87      ", "abriu     ", "mai       ", "junh      ",
     "junhsega  ", "agost     ", "seteme    ", "octobre   ", "noveme    ", "deseme    "},
};

struct JoiningWords {
    const char* beforeConsonant;
    const char* beforeVowel;
    const char* beforeDayOrYear;
};
// beforeConsonant and beforeVowel precede the month name and are chosen by its first letter.
// beforeDayOrYear precedes a day or year part in the worded form.
const JoiningWords JOINING_WORDS[4] = {
    {" de ", " d'", " del "},   // CAT and any other code
    {" de ", " de ", " de "},   // SPA
    {" de ", " de ", " do "},   // GLG
    {" de ", " d'", " deth "},  // OCI
};

int languageRow() {
    const std::string& code = session.languageCode;
    if (code == "SPA") return 1;
    if (code == "GLG") return 2;
    if (code == "OCI") return 3;
    return 0;
}

std::string monthSlot(int row, long month) {
    // A month outside 1..12 gives ten blanks, so the worded form shows an empty month name.
    if (month < 1 || month > 12) return std::string(10, ' ');
    return MONTH_NAMES[row][month - 1];
}

std::string twoDigits(long v) { return zeroPad(static_cast<double>(v), 2); }

}  // namespace

// Restores the defaults as well as the flag, so values from an earlier load do not linger before
// the next read.
void resetDateSettings() {
    dateSettingsLoaded = false;
    DatCaracter = "/";
    DatOrdre = "DMA";
}

std::string parseDate(const std::string& text) {
    TypedDate t;
    if (!readTypedDate(text, t)) return packDigits("00000000");
    long year = t.year;
    // Only a date with nonzero day and month is windowed. With 2024 as the current year, 80
    // becomes 2080, which is 56 years ahead, so it moves back to 1980. 73 stays 2073.
    if (t.day > 0 && t.month > 0 && !t.fullYear) {
        const long cur = currentYear();
        year += 100 * (cur / 100);
        if (year - cur > 49) year -= 100;
        else if (cur - year > 50) year += 100;
    }
    return packDigits(zeroPad(static_cast<double>(year), 4) + zeroPad(static_cast<double>(t.month), 2) +
                      zeroPad(static_cast<double>(t.day), 2));
}

// This window applies to any year below 100 that is not full, whatever the day and month. It moves
// a year that is more than 50 away by a century: in 2024, 75 gives 1975 and 74 gives 2074.
std::int16_t isInvalidDateText(const std::string& text) {
    TypedDate t;
    if (!readTypedDate(text, t)) return -1;
    long year = t.year;
    if (year < 100 && !t.fullYear) {
        const long cur = currentYear();
        year += 100 * (cur / 100);
        if (std::labs(year - cur) > 50) year += year > cur ? -100 : 100;
    }
    const long long n = static_cast<long long>(year) * 10000 + t.month * 100 + t.day;
    // As the number YYYYMMDD, this rejects 5 to 14 October 1582, the days the Gregorian calendar
    // skipped.
    if (n > 15821004 && n < 15821015) return -1;
    if (t.month < 1 || t.month > 12 || t.day < 1) return -1;
    // The Gregorian leap rule is used for every year here, so 29/2/1500 is rejected.
    if (t.day > monthDays(t.month, isGregorianLeap(year))) return -1;
    return 0;
}

std::string dateToEntryText(const std::string& packedDate) {
    const std::size_t len = packedDate.size();
    const std::string digits = unpackDigits(packedDate);
    // The last byte's two digits are the day and the byte before holds the month. For "20240315"
    // these are 15 and 03.
    const long day = len >= 1 ? std::atol(digits.substr(2 * (len - 1), 2).c_str()) : 0;
    const long month = len >= 2 ? std::atol(digits.substr(2 * (len - 2), 2).c_str()) : 0;
    if (day == 0 && month == 0) return std::string();
    // A date of one byte is read as its own year as well.
    std::string yearDigits = len >= 3 ? digits.substr(0, 2 * (len - 2)) : len == 1 ? digits : std::string();
    std::size_t nz = yearDigits.find_first_not_of('0');
    // Leading zeros are dropped, so an all-zero year becomes empty and is read as year 0 below.
    yearDigits = nz == std::string::npos ? std::string() : yearDigits.substr(nz);
    const long cur = currentYear();
    // The "0000" prefix guarantees at least four characters to cut from, so year 5 gives "0005".
    std::string yearText = "0000" + yearDigits;
    bool inWindow = false;
    // Longer digit runs are left out of the window and keep four digits.
    if (yearDigits.size() <= 9) {
        const long year = std::atol(yearDigits.c_str());
        // With 2024 as the current year, 1974..2073 shows as two digits: 2024-03-15 gives
        // "150324", and 1900 gives "15031900".
        inWindow = cur - 50 <= year && year <= cur + 49;
    }
    return twoDigits(day) + twoDigits(month) +
           (inWindow ? yearText.substr(yearText.size() - 2) : yearText.substr(yearText.size() - 4));
}

std::string dateToTypingText(const std::string& packedDate) {
    loadDateSettings();
    const std::string digits = dateDigits(packedDate);
    const long month = std::atol(digits.substr(4, 2).c_str());
    const long day = std::atol(digits.substr(6, 2).c_str());
    std::string text;
    if (month != 0 || day != 0) {
        // Other separators are refused here, so the text stays readable by readTypedDate.
        const std::string separator = DatCaracter == "." || DatCaracter == "-" ? DatCaracter : std::string("/");
        text = std::to_string(day) + separator + std::to_string(month) + separator + digits.substr(0, 4);
    }
    // Only pads. "15/12/2024" is already ten characters, and the empty date gives ten blanks.
    if (text.size() < 10) text.resize(10, ' ');
    return text;
}

std::string formatDate(const std::string& packedDate, std::int16_t style, const std::string& picture) {
    loadDateSettings();
    const std::string digits = dateDigits(packedDate);
    const std::string yearText = digits.substr(0, 4);
    const long month = std::atol(digits.substr(4, 2).c_str());
    const long day = std::atol(digits.substr(6, 2).c_str());
    // The ISO form ignores the settings and keeps the zeros of an empty date, as in "0000-00-00".
    if (style == -1) return yearText + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
    if (style < 0) style = 0;

    const std::string monthText = std::to_string(month);
    const std::string dayText = std::to_string(day);
    std::string upperPicture = picture;
    for (char& c : upperPicture) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int row = languageRow();

    std::string result;
    // True unless month and day are both 0: "0"+"0" equals "00", while "3"+"15" is greater.
    if (monthText + dayText > "00") {
        for (char letter : DatOrdre) {
            if (letter != 'D' && letter != 'M' && letter != 'A') continue;
            if (upperPicture.find(letter) == std::string::npos) continue;
            std::string part;
            std::string joiner = DatCaracter;
            if (letter == 'D') {
                part = dayText;
                // Styles 0 and 1 keep DatCaracter as the joiner; the worded style replaces it per
                // part.
                if (style >= 2) joiner = JOINING_WORDS[row].beforeDayOrYear;
            } else if (letter == 'A') {
                part = yearText;
                if (style >= 2) joiner = JOINING_WORDS[row].beforeDayOrYear;
            } else {
                const std::string slot = monthSlot(row, month);
                if (style >= 2) {
                    part = withoutTrailingBlanks(slot);
                    char first = part.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
                    bool vowel = std::string("AEIOU").find(first) != std::string::npos && first != '\0';
                    // An empty name gives a blank first letter and so the consonant word. With row
                    // 0, April gives "15 d'abril del 2024".
                    joiner = vowel ? JOINING_WORDS[row].beforeVowel : JOINING_WORDS[row].beforeConsonant;
                } else if (style == 1) {
                    part = slot.substr(0, 3);
                } else {
                    part = monthText;
                }
            }
            // The joiner goes only between parts, so the first part shown never has one.
            if (!result.empty()) result += joiner;
            result += part;
        }
    }
    // The worded form is returned at its own length, without padding.
    if (style >= 2) return result;

    // Picture length less one, plus 2 for the day, style+2 for the month and 4 for the year.
    // Picture "dma" in style 0 gives 10, so "15/3/2024" gains one blank; in style 1 it gives 11,
    // which fits "15/abr/2024".
    long width = static_cast<long>(picture.size()) - 1;
    if (upperPicture.find('M') != std::string::npos) width += style + 2;
    if (upperPicture.find('A') != std::string::npos) width += 4;
    if (upperPicture.find('D') != std::string::npos) width += 2;
    if (width < 0) width = 0;
    // resize also cuts a result that is longer than the width.
    result.resize(static_cast<std::size_t>(width), ' ');
    return result;
}

std::int32_t dateDifference(const std::string& first, const std::string& second, const std::string& unit) {
    // The date that is not greater as packed text is taken as the earlier one, so the order of the
    // arguments does not matter.
    const bool firstEarlier = first <= second;
    const DateParts e = splitDate(firstEarlier ? first : second);
    const DateParts l = splitDate(firstEarlier ? second : first);
    std::string u = unit;
    // The unit is matched in any case; weekdayOf passes "d".
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    long long result = 0;
    if (u == "D") {
        for (long y = e.year + 1; y < l.year; ++y) result += 365 + (calendarLeap(y) ? 1 : 0);
        const long lastMonth = e.year != l.year ? 12 : l.month - 1;
        for (long m = e.month; m <= lastMonth; ++m) result += monthDays(m, calendarLeap(e.year));
        if (e.year != l.year)
            for (long m = 1; m < l.month; ++m) result += monthDays(m, calendarLeap(l.year));
        // The day difference may be negative here. From 2024-01-30 to 2024-03-02 the months give
        // 31+29=60, and 60+2-30=32.
        result += l.day - e.day;
    } else if (u == "M") {
        // Days are ignored, so 31 January to 1 February counts as one month.
        result = 12 * (l.year - e.year) + l.month - e.month;
    } else if (u == "A") {
        result = l.year - e.year;
        // Only completed years count: 2020-05-10 to 2024-05-09 gives 3.
        if (e.month > l.month || (e.month == l.month && e.day > l.day)) --result;
    }
    // Unknown units leave the result at 0, and any negative count becomes 0.
    return static_cast<std::int32_t>(std::max<long long>(result, 0));
}

std::int16_t weekdayOf(const std::string& packedDate) {
    const std::string digits = dateDigits(packedDate);
    // The day count since 1 January, less one, so 1 January gives -1.
    const long k = dateDifference(packedDate, packDigits(digits.substr(0, 4) + "0101"), "d") - 1;
    const long y = std::atol(digits.substr(0, 4).c_str()) - 1;
    long r;
    // The Julian formula applies before 5 October 1582 and the Gregorian one from then on. For
    // 2024-01-01, (2023+505-20+5)%7 is 0, and 0+1-1 gives r=0, which is returned as 1, Monday.
    if (packedDate < packDigits("15821005")) r = (y + y / 4) % 7 + 6 + k;
    else r = (y + y / 4 - y / 100 + y / 400) % 7 + 1 + k;
    r %= 7;
    // C++ remainders keep the sign of the dividend, and y is -1 for year 0.
    if (r < 0) r += 7;
    return static_cast<std::int16_t>(r + 1);
}
