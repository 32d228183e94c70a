// Code page 850 (in its euro variant 858, the euro sign at 0xD5) and UTF-8.
// The module keeps all its texts as code page 850 bytes; these conversions
// are used only where texts meet the operating system or the terminal.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The character a code page 850 byte stands for. Bytes 0 to 127 are ASCII.
char32_t cp850ToUnicode(unsigned char byte);
// As above, but the control bytes 1 to 31 and 127 give the glyphs a PC
// console shows for them (smileys, arrows...): for drawing on a screen.
char32_t cp850GlyphToUnicode(unsigned char byte);
// The code page 850 byte of a character, or -1 when it has none.
int unicodeToCp850(char32_t ch);

std::string cp850ToUtf8(const std::string& text);
// Characters without a code page 850 byte become "?"; broken UTF-8 bytes
// are taken one by one as code page 850 bytes if they are not ASCII.
std::string utf8ToCp850(const std::string& text);
// Appends the UTF-8 form of one character.
void appendUtf8(std::string& out, char32_t ch);

}  // namespace platform
