// Decimal digits packed two to a byte, and the small text helpers shared by
// the whole module.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// Truth values of the helpers: -1 true, 0 false.
constexpr std::int16_t TRUE_VALUE = -1;
constexpr std::int16_t FALSE_VALUE = 0;

// Packs a digit text: each byte 128 + 10 * first digit + second digit.
std::string packDigits(const std::string& digits);
// Unpacks any byte string into a digit text twice as long.
std::string unpackDigits(const std::string& packed);
// The value's digits right-aligned in width characters with leading zeros.
std::string zeroPad(double value, std::int16_t width);
// (width - length) / 2, cut toward zero.
std::int16_t centreOffset(const std::string& text, std::int16_t width);
// -1 when every byte of the text equals code (an empty text included).
std::int16_t isAllChar(const std::string& text, std::int16_t code);

// Set only while the field editor compares typed letters with a choice list.
extern bool foldAccents;
// Indexed by byte value - 64 for the bytes 64 to 237.
extern const std::array<unsigned char, 174> ACCENT_FOLD_TABLE;
extern const std::array<unsigned char, 174> UPPER_CASE_TABLE;
// Bytes 64 to 237 through ACCENT_FOLD_TABLE (foldAccents set) or
// UPPER_CASE_TABLE (clear).
std::string foldText(const std::string& text);

// The text without its leading and trailing blanks (spaces only).
std::string trimBlanks(const std::string& text);
// The text without its trailing blanks.
std::string withoutTrailingBlanks(const std::string& text);
// Control codes (below 32), 127 and 255: bytes that would break a record of
// the print file or a line on the screen. blankControlBytes makes them
// blanks.
constexpr bool isControlByte(unsigned char b) { return b < 32 || b == 127 || b == 255; }
void blankControlBytes(std::string& text);

// A code typed as dot-separated digit groups, each zero-filled, packed.
std::string packDottedCode(const std::string& text);

// A last-in-first-out stack of saved texts.
extern std::string textStack;
void pushText(const std::string& text);
std::string popText();

// Lays the text out in lines of width columns aligned by mode; the lines
// are concatenated without separators.
void layoutParagraph(std::string& text, std::int16_t indent, std::int16_t width, const std::string& mode);
