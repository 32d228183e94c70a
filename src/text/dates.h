// Dates: packed as the eight digits YYYYMMDD in 4 bytes (PackedDate), typed
// as 'DDMMYY', 'DDMMYYYY' or three parts separated by ".", "/" or "-", and
// shown in the ISO, numeric, abbreviated or worded form in the session's
// language. Day counts and weekdays follow the Julian calendar before
// 5 October 1582 and the Gregorian one from 15 October 1582.
#pragma once
#include <cstdint>
#include <string>

// The numeric forms' separator and the order of the parts ("D" day, "M"
// month, "A" year), read once from the user's settings (Vurn.ini, section
// "Usuari", "DatCaracter" and "DatOrdre") by the first formatDate call.
// Defaults: "/" and "DMA".
extern std::string DatCaracter;
extern std::string DatOrdre;

// Forgets the settings read, so that the next formatDate reads them again
// (for tests).
void resetDateSettings();

// The date a typed text stands for; the empty date (eight zero digits) when
// the text cannot be read. Two-digit years land in the window from 50 years
// before to 49 years after the current year.
std::string parseDate(const std::string& text);

// -1 when the typed text is not a valid date, 0 when it is.
std::int16_t isInvalidDateText(const std::string& text);

// The date in typing form: 'DDMMYY' inside the two-digit window, else
// 'DDMMYYYY'; empty when day and month are both 0.
std::string dateToEntryText(const std::string& packedDate);

// The date as a user types it, read back as the same day whatever the
// display settings say: day, month and the four-digit year in this order,
// joined by DatCaracter when the typing form takes it as a separator (".",
// "/" or "-"), else by "/", and padded to the numeric form's width of ten
// ('15/3/2024 ' with the default settings, as that form shows it). Blanks
// for the empty date.
std::string dateToTypingText(const std::string& packedDate);

// Styles: -1 'YYYY-MM-DD'; 0 numeric ('15/3/2024 '); 1 with a three-letter
// month ('15/mar/2024'); 2 worded ('15 de març del 2024'). The picture's
// letters "d", "m", "a" (any case) choose the parts shown.
std::string formatDate(const std::string& packedDate, std::int16_t style, const std::string& picture);

// Whole days ("D"), months ("M") or years ("A") between two dates, in
// either order; 0 for any other unit. Never negative.
std::int32_t dateDifference(const std::string& first, const std::string& second, const std::string& unit);

// 1 (Monday) to 7 (Sunday).
std::int16_t weekdayOf(const std::string& packedDate);
