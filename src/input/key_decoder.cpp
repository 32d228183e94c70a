/*
 * Turns the bytes a terminal sends into InputEvents: keys as code page 850 characters or PC scan
 * codes, mouse moves and releases, and pasted text. decodeInputBytes joins the decoder's pending
 * bytes to the new ones and calls parseOne repeatedly. parseOne sends ESC [ to parseCsi, ESC O to
 * parseSs3, ESC ESC to an Alt-prefixed parse, and other bytes to parseCharacter. A sequence cut
 * off at the end returns PARSE_INCOMPLETE and waits in d.pending for the next call;
 * flushPendingInput turns what is left into keys when nothing more arrives. The decoder also
 * carries the bracketed-paste state and the last pressed mouse button from one call to the next.
 */
#include "input/key_decoder.h"

#include <cstdint>

#include "platform/codepage.h"

namespace {

constexpr unsigned char ESC = 0x1B;
// Longest escape sequence taken as one; longer runs are garbage.
constexpr std::size_t MAX_SEQUENCE = 48;
// Pasted text beyond this many bytes is dropped.
constexpr std::size_t MAX_PASTE = 1 << 16;
// The marker that ends a bracketed paste, which the paste branch of decodeInputBytes looks for.
const std::string PASTE_END = "\x1b[201~";

// PARSE_INCOMPLETE takes no bytes; the same bytes are parsed again once more have arrived.
enum ParseResult { PARSE_DONE, PARSE_INCOMPLETE };

// Scan codes of the keys without a character.
enum : unsigned char {
    SC_SHIFT_TAB = 0x0F, SC_F1 = 0x3B, SC_HOME = 0x47, SC_UP = 0x48, SC_PGUP = 0x49,
    SC_LEFT = 0x4B, SC_CENTRE = 0x4C, SC_RIGHT = 0x4D, SC_END = 0x4F, SC_DOWN = 0x50,
    SC_PGDN = 0x51, SC_INSERT = 0x52, SC_DELETE = 0x53, SC_F11 = 0x85, SC_F12 = 0x86
};

InputEvent scanKey(unsigned char scan, int modifiers) {
    InputEvent ev;
    ev.kind = EVENT_KEY;
    ev.scanCode = scan;
    ev.modifiers = modifiers;
    return ev;
}

InputEvent charKey(unsigned char ch, int modifiers) {
    InputEvent ev;
    ev.kind = EVENT_KEY;
    ev.character = ch;
    ev.modifiers = modifiers;
    return ev;
}

// A character typed with Alt held: letters become keys without a character.
InputEvent altKey(unsigned char ch, int modifiers) {
    // Letters become their Alt scan codes, with Shift added for capitals, so Alt+q and Alt+Q
    // differ only in Shift. Any other character stays a character with the Alt bit set.
    modifiers |= MOD_LEFT_ALT;
    unsigned char scan = altLetterScanCode(ch);
    if (scan) return scanKey(scan, modifiers | ((ch >= 'A' && ch <= 'Z') ? MOD_SHIFT : 0));
    return charKey(ch, modifiers);
}

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
int modifierParameter(int value) {
    // The value 1, or a missing parameter, means no modifier. 5 gives bits 4, which is Ctrl; 3
    // gives Alt. Meta is folded into left Alt.
    if (value < 2) return 0;
    int bits = value - 1;
    int mods = 0;
    if (bits & 1) mods |= MOD_SHIFT;
    if (bits & (2 | 8)) mods |= MOD_LEFT_ALT;
    if (bits & 4) mods |= MOD_LEFT_CTRL;
    return mods;
}

// DEL becomes 8, so both forms of Backspace give the same key.
unsigned char controlByteCharacter(unsigned char c) { return c == 0x7F ? 8 : c; }

// One UTF-8 character at s[i]; length 0 when incomplete, -1 when invalid.
int utf8Length(const std::string& s, std::size_t i, char32_t& cp) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len;
    // Lead bytes 0x80–0xC1 and 0xF5 and above are invalid at once. "é" as C3 A9 gives cp 0xE9 and
    // length 2.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return -1;
    for (int k = 1; k < len; ++k) {
        // Incomplete only when the bytes run out before any mismatch.
        if (i + k >= s.size()) return 0;
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong 3- and 4-byte forms, surrogates and values beyond U+10FFFF are invalid.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    return len;
}

// A printable or control character starting at s[i] (no ESC). With alt set
// it is a character typed with Alt held.
ParseResult parseCharacter(const std::string& s, std::size_t i, bool alt, InputEvent& ev, std::size_t& used) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        used = 1;
        // The NUL byte is taken but gives no event.
        if (c == 0) return PARSE_DONE;  // Ctrl+Space: nothing
        unsigned char ch = controlByteCharacter(c);
        ev = alt ? altKey(ch, 0) : charKey(ch, 0);
        return PARSE_DONE;
    }
    char32_t cp = 0;
    int len = utf8Length(s, i, cp);
    if (len == 0) return PARSE_INCOMPLETE;
    if (len < 0) {
        // Not UTF-8: a terminal that sends Alt as the eighth bit, or a
        // terminal in a code page 850 locale.
        used = 1;
        // A byte whose low seven bits are a letter is read as Alt+letter: 0xF8 gives Alt+x.
        // Otherwise the byte is kept as a code page 850 character.
        unsigned char low = c & 0x7F;
        if (altLetterScanCode(low)) ev = altKey(low, 0);
        else ev = alt ? altKey(c, 0) : charKey(c, 0);
        return PARSE_DONE;
    }
    used = static_cast<std::size_t>(len);
    int b = platform::unicodeToCp850(cp);
    // A character with no code page 850 byte still uses up its bytes, but no event is made.
    if (b > 0) ev = alt ? altKey(static_cast<unsigned char>(b), 0) : charKey(static_cast<unsigned char>(b), 0);
    return PARSE_DONE;
}

unsigned char letterFinalScan(unsigned char f) {
    switch (f) {
    case 'A': return SC_UP;
    case 'B': return SC_DOWN;
    case 'C': return SC_RIGHT;
    case 'D': return SC_LEFT;
    case 'E': case 'G': return SC_CENTRE;
    case 'F': return SC_END;
    case 'H': return SC_HOME;
    // P to S are F1 to F4.
    case 'P': return SC_F1;
    case 'Q': return SC_F1 + 1;
    case 'R': return SC_F1 + 2;
    case 'S': return SC_F1 + 3;
    default: return 0;
    }
}

// CSI n ~ keys. The Linux console and rxvt send Shift+F1 and Shift+F2 as
// F11 and F12 (nothing tells them apart), and Shift+F3..F10 as F13..F20.
void tildeKey(int n, int& scan, int& extraMods) {
    extraMods = 0;
    switch (n) {
    case 1: case 7: scan = SC_HOME; return;
    case 2: scan = SC_INSERT; return;
    case 3: scan = SC_DELETE; return;
    case 4: case 8: scan = SC_END; return;
    case 5: scan = SC_PGUP; return;
    case 6: scan = SC_PGDN; return;
    // Numbers 16 and 22 are gaps in the sequence and give no key. n = 19 gives SC_F1 + 7, the scan
    // code for F8.
    case 11: case 12: case 13: case 14: case 15: scan = SC_F1 + (n - 11); return;
    case 17: case 18: case 19: case 20: case 21: scan = SC_F1 + 5 + (n - 17); return;
    case 23: scan = SC_F11; return;
    case 24: scan = SC_F12; return;
    // 25 and 26 are Shift+F3 and Shift+F4, 28 and 29 Shift+F5 and Shift+F6, 31 to 34 Shift+F7 to
    // Shift+F10.
    case 25: case 26: scan = SC_F1 + 2 + (n - 25); extraMods = MOD_SHIFT; return;
    case 28: case 29: scan = SC_F1 + 4 + (n - 28); extraMods = MOD_SHIFT; return;
    case 31: case 32: case 33: case 34: scan = SC_F1 + 6 + (n - 31); extraMods = MOD_SHIFT; return;
    default: scan = 0; return;
    }
}

void mouseEvent(KeyDecoder& d, int cb, int x, int y, bool release, bool x10, InputEvent& ev) {
    // A wheel event returns with ev still EVENT_NONE, so no event is queued.
    if (cb & 64) return;  // wheel: nothing
    int mods = 0;
    if (cb & 4) mods |= MOD_SHIFT;
    if (cb & 8) mods |= MOD_LEFT_ALT;
    if (cb & 16) mods |= MOD_LEFT_CTRL;
    ev.modifiers = mods;
    // Coordinates are clamped to 0..32767 to fit the 16-bit fields.
    ev.row = static_cast<std::int16_t>(y < 0 ? 0 : (y > 32767 ? 32767 : y));
    ev.column = static_cast<std::int16_t>(x < 0 ? 0 : (x > 32767 ? 32767 : x));
    int b = cb & 3;
    bool motion = (cb & 32) != 0;
    // X10 reports every release as button 3, so the release is given to the button recorded at the
    // last press.
    if (x10 && b == 3 && !motion) {
        release = true;
        b = d.lastPressedButton;
    } else if (!motion && !release) {
        d.lastPressedButton = b;
    }
    ev.kind = EVENT_MOUSE_MOVE;
    // Only releases of the first and third buttons become EVENT_MOUSE_RELEASE, as buttons 1 and 2;
    // every other report stays a move.
    if (release && !motion) {
        if (b == 0) { ev.kind = EVENT_MOUSE_RELEASE; ev.button = 1; }
        else if (b == 2) { ev.kind = EVENT_MOUSE_RELEASE; ev.button = 2; }
    }
}

// ESC [ at s[i - 2]; i is the first byte after "[".
ParseResult parseCsi(KeyDecoder& d, const std::string& s, std::size_t i, InputEvent& ev, std::size_t& used) {
    std::size_t start = i;
    // Linux console function keys: ESC [ [ A .. E.
    if (i < s.size() && s[i] == '[') {
        if (i + 1 >= s.size()) return PARSE_INCOMPLETE;
        unsigned char f = static_cast<unsigned char>(s[i + 1]);
        if (f >= 'A' && f <= 'E') ev = scanKey(SC_F1 + (f - 'A'), 0);
        used = i + 2;
        return PARSE_DONE;
    }
    char marker = 0;
    if (i < s.size() && (s[i] == '<' || s[i] == '?' || s[i] == '>' || s[i] == '=')) marker = s[i++];
    std::vector<int> params;
    // −1 marks an empty parameter, so param() gives its default.
    int current = -1;
    for (;; ++i) {
        if (i >= s.size()) {
            // When the bytes run out after more than MAX_SEQUENCE bytes, everything so far is
            // taken as garbage instead of waiting forever.
            if (i - start > MAX_SEQUENCE) { used = i; return PARSE_DONE; }
            return PARSE_INCOMPLETE;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= '0' && c <= '9') {
            current = (current < 0 ? 0 : current);
            // Once the value reaches 100000, further digits are ignored, so the int cannot
            // overflow.
            if (current < 100000) current = current * 10 + (c - '0');
        } else if (c == ';' || c == ':') {
            params.push_back(current);
            current = -1;
        } else if (c >= 0x20 && c <= 0x3F) {
            // other parameter or intermediate bytes: kept out of the values
        } else if (c >= 0x40 && c <= 0x7E) {
            params.push_back(current);
            used = i + 1;
            break;
        } else {
            // a control byte inside the sequence: the sequence is broken,
            // the byte starts the next event
            used = i;
            return PARSE_DONE;
        }
        if (i - start > MAX_SEQUENCE) { used = i + 1; return PARSE_DONE; }
    }
    unsigned char final = static_cast<unsigned char>(s[used - 1]);
    auto param = [&](std::size_t k, int dflt) {
        return (k < params.size() && params[k] >= 0) ? params[k] : dflt;
    };
    if (marker == '<' && (final == 'M' || final == 'm')) {
        mouseEvent(d, param(0, 0), param(1, 0), param(2, 0), final == 'm', false, ev);
        return PARSE_DONE;
    }
    // Other sequences with a private marker are used up without an event.
    if (marker) return PARSE_DONE;
    // Only a bare "ESC [ M" starts X10 mouse. Bytes ' ', '!', '!' give cb 0, x 1, y 1: a press of
    // the first button at cell 1, 1.
    if (final == 'M' && params.size() == 1 && params[0] < 0) {
        // X10 mouse: three bytes follow, each value + 32.
        if (used + 3 > s.size()) return PARSE_INCOMPLETE;
        int cb = static_cast<unsigned char>(s[used]) - 32;
        int cx = static_cast<unsigned char>(s[used + 1]) - 32;
        int cy = static_cast<unsigned char>(s[used + 2]) - 32;
        used += 3;
        mouseEvent(d, cb, cx, cy, false, true, ev);
        return PARSE_DONE;
    }
    if (final == '~') {
        int n = param(0, 0);
        if (n == 200) {
            // The bytes after "200~" go to the paste branch of decodeInputBytes on its next pass.
            d.inPaste = true;
            d.pasteBytes.clear();
            return PARSE_DONE;
        }
        int scan = 0, extra = 0;
        tildeKey(n, scan, extra);
        // The key's own modifiers come from the second parameter, with the Shift that tildeKey
        // implies added.
        if (scan) ev = scanKey(static_cast<unsigned char>(scan), modifierParameter(param(1, 1)) | extra);
        return PARSE_DONE;
    }
    if (final == 'Z') {
        ev = scanKey(SC_SHIFT_TAB, MOD_SHIFT | modifierParameter(param(1, 1)));
        return PARSE_DONE;
    }
    if (final == 'u') {
        // CSI codepoint ; modifier u (keyboards reporting every key)
        int cp = param(0, 0);
        int mods = modifierParameter(param(1, 1));
        // Control codes and 127 are kept as they are; other code points are mapped to code page
        // 850, and 127 then becomes 8 as for a raw DEL.
        int b = cp < 32 || cp == 127 ? cp : platform::unicodeToCp850(static_cast<char32_t>(cp));
        if (b == 127) b = 8;
        if (b > 0 && b < 256) {
            unsigned char ch = static_cast<unsigned char>(b);
            // Ctrl with a letter gives the control byte: Ctrl+a gives 1.
            if ((mods & MOD_LEFT_CTRL) && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
                ch = static_cast<unsigned char>((ch & 0x1F));
            // Alt is taken out of mods because altKey adds it again.
            ev = (mods & MOD_LEFT_ALT) ? altKey(ch, mods & ~MOD_LEFT_ALT) : charKey(ch, mods);
        }
        return PARSE_DONE;
    }
    // An unknown final byte uses up the sequence without an event.
    unsigned char scan = letterFinalScan(final);
    if (scan) ev = scanKey(scan, modifierParameter(param(1, 1)));
    return PARSE_DONE;
}

// ESC O at s[i - 2].
ParseResult parseSs3(const std::string& s, std::size_t i, InputEvent& ev, std::size_t& used) {
    int mod = 0;
    std::size_t start = i;
    // Digits before the final byte are read as a modifier parameter: "ESC O 5 A" gives Ctrl+Up.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (mod < 1000) mod = mod * 10 + (s[i] - '0');
        if (++i - start > MAX_SEQUENCE) {
            used = i;  // digits without end: garbage
            return PARSE_DONE;
        }
    }
    if (i >= s.size()) return PARSE_INCOMPLETE;
    unsigned char f = static_cast<unsigned char>(s[i]);
    used = i + 1;
    int mods = modifierParameter(mod);
    if (unsigned char scan = letterFinalScan(f)) {
        ev = scanKey(scan, mods);
        return PARSE_DONE;
    }
    if (f >= 'p' && f <= 'y') {
        // keypad digits; with Alt they are the keypad's navigation keys,
        // which compose a character
        static const unsigned char pad[10] = {SC_INSERT, SC_END, SC_DOWN, SC_PGDN, SC_LEFT,
                                              SC_CENTRE, SC_RIGHT, SC_HOME, SC_UP, SC_PGUP};
        // With Alt, keypad digits become the navigation key of the same keypad position; p, which
        // is 0, gives Insert.
        if (mods & MOD_ANY_ALT) ev = scanKey(pad[f - 'p'], mods);
        else ev = charKey(static_cast<unsigned char>('0' + (f - 'p')), mods);
        return PARSE_DONE;
    }
    switch (f) {
    // Keypad Enter gives character 13.
    case 'M': ev = charKey(13, mods); break;
    case 'j': ev = charKey('*', mods); break;
    case 'k': ev = charKey('+', mods); break;
    case 'l': ev = charKey(',', mods); break;
    case 'm': ev = charKey('-', mods); break;
    case 'n': ev = charKey('.', mods); break;
    case 'o': ev = charKey('/', mods); break;
    case 'X': ev = charKey('=', mods); break;
    default: break;
    }
    return PARSE_DONE;
}

ParseResult parseOne(KeyDecoder& d, const std::string& s, std::size_t i, InputEvent& ev, std::size_t& used) {
    ev = InputEvent();
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c != ESC) {
        ParseResult r = parseCharacter(s, i, false, ev, used);
        // parseCharacter gives a count of bytes, so the start index is added to make used an
        // absolute index into s.
        if (r == PARSE_DONE) used += i;
        return r;
    }
    // A lone ESC waits, since more bytes may follow; if none do, flushPendingInput makes it
    // Escape.
    if (i + 1 >= s.size()) return PARSE_INCOMPLETE;
    unsigned char n = static_cast<unsigned char>(s[i + 1]);
    if (n == '[') return parseCsi(d, s, i + 2, ev, used);
    if (n == 'O') return parseSs3(s, i + 2, ev, used);
    if (n == ESC) {
        // ESC before a whole sequence: the sequence typed with Alt. A third
        // ESC makes the first one an Escape of its own.
        if (i + 2 >= s.size()) return PARSE_INCOMPLETE;
        // With three ESCs, only the first is taken, as a plain Escape; the next call starts again
        // at the second one.
        if (static_cast<unsigned char>(s[i + 2]) == ESC) {
            ev = charKey(ESC, 0);
            used = i + 1;
            return PARSE_DONE;
        }
        // The event parsed from the second ESC onward gets Alt added when it is a key; a mouse or
        // empty event stays as it is.
        ParseResult r = parseOne(d, s, i + 1, ev, used);
        if (r == PARSE_DONE && ev.kind == EVENT_KEY) {
            if (ev.character == ESC && used == i + 2) ev = altKey(ESC, 0);
            else ev.modifiers |= MOD_LEFT_ALT;
        }
        return r;
    }
    // ESC before a single character is that character with Alt: ESC x gives the Alt scan code for
    // x.
    ParseResult r = parseCharacter(s, i + 1, true, ev, used);
    if (r == PARSE_DONE) used += i + 1;
    return r;
}

}  // namespace

unsigned char altLetterScanCode(unsigned char ch) {
    static const unsigned char letters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C   // N..Z
    };
    // The table is indexed by the letter, upper or lower case alike; every non-letter gives 0.
    if (ch >= 'a' && ch <= 'z') return letters[ch - 'a'];
    if (ch >= 'A' && ch <= 'Z') return letters[ch - 'A'];
    return 0;
}

bool decoderHasPending(const KeyDecoder& decoder) { return !decoder.pending.empty(); }

void decodeInputBytes(KeyDecoder& d, const std::string& bytes, std::vector<InputEvent>& out) {
    std::string s;
    s.swap(d.pending);
    s += bytes;
    std::size_t i = 0;
    while (i < s.size()) {
        if (d.inPaste) {
            std::size_t keep = d.pasteBytes.size();
            d.pasteBytes.append(s, i, std::string::npos);
            i = s.size();
            // The search starts one marker length before the old end, so an end marker split
            // across two calls is still found.
            std::size_t end = d.pasteBytes.find(PASTE_END, keep >= PASTE_END.size() ? keep - PASTE_END.size() : 0);
            if (end == std::string::npos) {
                // keep only what may still hold the end marker when too long
                if (d.pasteBytes.size() > MAX_PASTE + PASTE_END.size()) {
                    std::string tail = d.pasteBytes.substr(d.pasteBytes.size() - PASTE_END.size());
                    d.pasteBytes.resize(MAX_PASTE);
                    d.pasteBytes += tail;
                }
                return;
            }
            // The bytes after the end marker are parsed as ordinary input in this same call.
            std::string rest = d.pasteBytes.substr(end + PASTE_END.size());
            d.pasteBytes.resize(end);
            if (d.pasteBytes.size() > MAX_PASTE) d.pasteBytes.resize(MAX_PASTE);
            InputEvent ev;
            ev.kind = EVENT_PASTE;
            ev.text = platform::utf8ToCp850(d.pasteBytes);
            out.push_back(ev);
            d.inPaste = false;
            d.pasteBytes.clear();
            s = rest;
            i = 0;
            continue;
        }
        InputEvent ev;
        std::size_t used = 0;
        if (parseOne(d, s, i, ev, used) == PARSE_INCOMPLETE) {
            // The rest from i is kept whole and nothing more is parsed until the next bytes
            // arrive.
            d.pending = s.substr(i);
            return;
        }
        // Every pass advances at least one byte, so the loop always ends.
        if (used <= i) used = i + 1;
        i = used;
        if (ev.kind != EVENT_NONE) out.push_back(ev);
    }
}

void flushPendingInput(KeyDecoder& d, std::vector<InputEvent>& out) {
    std::string s;
    s.swap(d.pending);
    if (s.empty()) return;
    unsigned char c0 = static_cast<unsigned char>(s[0]);
    // What is left once input stops: a lone ESC is Escape, ESC plus one byte is Alt with that
    // byte, and ESC ESC x is Alt+x.
    if (c0 == ESC && s.size() == 1) {
        out.push_back(charKey(ESC, 0));
        return;
    }
    if (c0 == ESC && s.size() == 2) {
        out.push_back(altKey(static_cast<unsigned char>(s[1]), 0));
        return;
    }
    if (c0 == ESC && s.size() == 3 && static_cast<unsigned char>(s[1]) == ESC) {
        out.push_back(altKey(static_cast<unsigned char>(s[2]), 0));
        return;
    }
    if (c0 >= 0x80) {
        // an unfinished UTF-8 character: the bytes as they are
        for (std::size_t k = 0; k < s.size(); ++k) {
            InputEvent ev;
            std::size_t used = 0;
            // Appending 0x01 makes a lead byte invalid rather than incomplete, so each byte is
            // read on its own as a code page 850 byte or an Alt letter.
            parseCharacter(std::string(1, s[k]) + "\x01", 0, false, ev, used);
            if (ev.kind != EVENT_NONE) out.push_back(ev);
        }
    }
    // a cut escape sequence is dropped
}
