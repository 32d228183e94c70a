/*
 * Converts text between code page 850 bytes and Unicode or UTF-8. Bytes below 0x80 pass through
 * unchanged, and higher bytes are looked up in a 128-entry table. The other direction uses a
 * reverse map built once from that same table. cp850ToUtf8 maps each byte to a character and
 * encodes it with appendUtf8. utf8ToCp850 decodes each UTF-8 sequence and looks the character up
 * in the reverse map.
 */
#include "platform/codepage.h"

#include <unordered_map>

namespace platform {
namespace {

// 0x80 to 0xFF of code page 858 (850 with the euro sign at 0xD5).
constexpr char16_t HIGH_HALF[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The glyphs a PC console shows for the control bytes 0 to 31.
constexpr char16_t CONTROL_GLYPHS[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Built on the first call only; C++ guarantees the static is initialised once, even with several
// threads.
const std::unordered_map<char32_t, unsigned char>& reverseTable() {
    static const std::unordered_map<char32_t, unsigned char> table = [] {
        std::unordered_map<char32_t, unsigned char> t;
        for (int i = 0; i < 128; ++i) t[HIGH_HALF[i]] = static_cast<unsigned char>(0x80 + i);
        // Both characters now map to 0xD5, but cp850ToUnicode(0xD5) gives the euro, so a dotless i
        // comes back as a euro sign after a round trip.
        t[0x0131] = 0xD5;  // dotless i of plain code page 850 shares the euro's byte
        return t;
    }();
    return table;
}

}  // namespace

char32_t cp850ToUnicode(unsigned char byte) {
    if (byte < 0x80) return byte;
    return HIGH_HALF[byte - 0x80];
}

char32_t cp850GlyphToUnicode(unsigned char byte) {
    if (byte < 32) return CONTROL_GLYPHS[byte];
    if (byte == 127) return 0x2302;
    return cp850ToUnicode(byte);
}

// Characters below 0x80 map to themselves, control characters included; everything else is found
// only through the reverse map.
int unicodeToCp850(char32_t ch) {
    if (ch < 0x80) return static_cast<int>(ch);
    const auto& t = reverseTable();
    auto it = t.find(ch);
    return it == t.end() ? -1 : it->second;
}

// Example: 0xE9 is below 0x800, so it takes two bytes: 0xC0|(0xE9>>6)=0xC3 and 0x80|0x29=0xA9.
void appendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::string cp850ToUtf8(const std::string& text) {
    std::string out;
    // Reserves a quarter extra as room for multi-byte growth; the string still grows past this
    // when needed.
    out.reserve(text.size() + text.size() / 4);
    for (unsigned char c : text) appendUtf8(out, cp850ToUnicode(c));
    return out;
}

std::string utf8ToCp850(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte's high bits give the number of continuation bytes; a stray continuation
        // byte or 0xF8 and above gives -1.
        int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        char32_t ch = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = extra > 0;
        for (int k = 1; ok && k <= extra; ++k) {
            // A sequence cut off by the end of the text fails here, so its lead byte and the bytes
            // after it are each copied on their own.
            if (i + static_cast<std::size_t>(k) >= n) { ok = false; break; }
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            ch = (ch << 6) | (cc & 0x3F);
        }
        if (!ok) {
            // Not UTF-8: take the byte as it stands.
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        int b = unicodeToCp850(ch);
        // Example: C3 A9 decodes to ch=(0x03<<6)|0x29=0xE9, and both bytes are consumed.
        out += b < 0 ? '?' : static_cast<char>(b);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace platform
