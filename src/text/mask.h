// Edit masks: numbers laid out position by position in a text of the mask's
// length, so that they line up in columns; amounts in the active currency;
// the check of a typed number against a mask.
#pragma once
#include <cstdint>
#include <string>

// The decimal and thousands characters, read once from the user's settings
// (Vurn.ini, section "Usuari", "DecCaracter" and "MilCaracter") by the first
// formatting call. Defaults: "'" and ".".
extern char DecCaracter;
extern char MilCaracter;

// Forgets the characters read, so that the next call reads the settings
// again (for tests).
void resetNumberSettings();

// The value laid out by the mask; always exactly the mask's length. A number
// the mask cannot hold is shown plain (sign, integer digits, decimal
// character, decimals) right-aligned, or as "!" characters when even that
// is longer than the mask: never cut into another number.
std::string formatWithMask(const std::string& mask, double value);

// An amount in hundredths through a picture such as "ZZ,ZZZ,ZZ9", in the
// active currency (pesetas for "P", euros otherwise); the picture's length.
std::string formatAmount(const std::string& picture, double amount);

// An amount that is always printed whole, such as a listing's total:
// formatAmount's text whenever that shows the whole number; otherwise the
// number grows to the left of the picture, up to `room` characters ending
// where the picture ends: with thousands separators when the picture asks
// for them and they fit, without them when only that fits, and the picture's
// "!" fill when not even that fits. Never shorter than the picture.
std::string formatAmountWithin(const std::string& picture, double amount, std::size_t room);

// The mask built by formatAmount for a picture, an amount and a currency
// letter, together with the value it formats.
std::string amountMask(const std::string& picture, double amount, const std::string& currencyLetter,
                       double* value);

// -1 when the typed text holds a character, sign or point the mask does not
// allow, 0 otherwise.
std::int16_t isInvalidNumberText(const std::string& text, const std::string& mask);
