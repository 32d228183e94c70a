/*
 * Packs digit texts two digits to a byte and back, folds letters through one of two 174-entry
 * tables covering the bytes 64 to 237, keeps a stack of texts in one string, and lays paragraphs
 * out in fixed-width lines. packDottedCode builds a digit text group by group and hands it to
 * packDigits. foldText reads the global foldAccents on every call to choose its table, so a caller
 * sets it before folding. pushText and popText share textStack, in which each entry ends in a
 * two-byte length that popText reads from the end.
 */
#include "text/packed.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <utility>

bool foldAccents = false;
std::string textStack;

namespace {

constexpr int TABLE_FIRST = 64;
constexpr int TABLE_LAST = 237;

// Every byte in the range folds to a blank unless it is a letter or is listed below, so bytes such
// as '@' and '[' compare as blanks, while digits, being below 64, pass foldText unchanged.
constexpr std::array<unsigned char, 174> makeAccentFoldTable() {
    std::array<unsigned char, 174> t{};
    for (auto& b : t) b = ' ';
    // Plain letters in both cases.
    for (int c = 'A'; c <= 'Z'; ++c) {
        // The index is byte - 64: 'A' (65) sits at 1 and 'a' (97) at 33, and both hold the
        // capital.
        t[c - TABLE_FIRST] = static_cast<unsigned char>(c);
        t[c + 32 - TABLE_FIRST] = static_cast<unsigned char>(c);
    }
    // Accented letters of code page 850 and their plain capital.
    const std::pair<unsigned char, int> accented[] = {
        {'A', 131}, {'A', 132}, {'A', 133}, {'A', 134}, {'A', 142}, {'A', 143}, {'A', 145}, {'A', 146},
        {'A', 160}, {'A', 166}, {'A', 181}, {'A', 182}, {'A', 183}, {'A', 198}, {'A', 199},
        {'C', 128}, {'C', 135},
        {'D', 208}, {'D', 209},
        {'E', 130}, {'E', 136}, {'E', 137}, {'E', 138}, {'E', 144}, {'E', 210}, {'E', 211}, {'E', 212}, {'E', 213},
        {'I', 139}, {'I', 140}, {'I', 141}, {'I', 161}, {'I', 214}, {'I', 215}, {'I', 216}, {'I', 222},
        {'N', 164}, {'N', 165},
        {'O', 147}, {'O', 148}, {'O', 149}, {'O', 153}, {'O', 155}, {'O', 157}, {'O', 162}, {'O', 167},
        {'O', 224}, {'O', 226}, {'O', 227}, {'O', 228}, {'O', 229},
        {'S', 225},
        {'T', 231}, {'T', 232},
        {'U', 129}, {'U', 150}, {'U', 151}, {'U', 154}, {'U', 163}, {'U', 233}, {'U', 234}, {'U', 235},
        {'Y', 152}, {'Y', 236}, {'Y', 237},
    };
    // The accented entries overwrite the blank default.
    for (const auto& [letter, byte] : accented) t[byte - TABLE_FIRST] = letter;
    return t;
}

// This table starts as the identity, so bytes without a case pair, such as punctuation and box
// characters, stay themselves; only the small letters and the listed small-to-capital pairs
// change.
constexpr std::array<unsigned char, 174> makeUpperCaseTable() {
    std::array<unsigned char, 174> t{};
    for (int b = TABLE_FIRST; b <= TABLE_LAST; ++b) t[b - TABLE_FIRST] = static_cast<unsigned char>(b);
    for (int c = 'a'; c <= 'z'; ++c) t[c - TABLE_FIRST] = static_cast<unsigned char>(c - 32);
    const std::pair<int, int> pairs[] = {
        {129, 154}, {130, 144}, {131, 182}, {132, 142}, {133, 183}, {134, 143}, {135, 128}, {136, 210},
        {137, 211}, {138, 212}, {139, 216}, {140, 215}, {141, 222}, {145, 146}, {147, 226}, {148, 153},
        {149, 227}, {150, 234}, {151, 235}, {160, 181}, {161, 214}, {162, 224}, {163, 233}, {164, 165},
        {198, 199}, {208, 209}, {228, 229}, {236, 237},
    };
    for (const auto& [lower, upper] : pairs) t[lower - TABLE_FIRST] = static_cast<unsigned char>(upper);
    return t;
}

// A non-digit is packed as 0.
int digitValue(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

// The digits of the number at the start of a text (blanks skipped, sign
// dropped), without leading zeros; "0" when there is none.
std::string leadingNumberDigits(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::string digits;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // For example, "  -007x" gives "7".
        if (digits.empty() && text[i] == '0') continue;
        digits += text[i];
    }
    return digits.empty() ? std::string("0") : digits;
}

}  // namespace

const std::array<unsigned char, 174> ACCENT_FOLD_TABLE = makeAccentFoldTable();
const std::array<unsigned char, 174> UPPER_CASE_TABLE = makeUpperCaseTable();

// The digits are right-aligned in the text's own length: blanks at either end become leading zeros
// and blanks inside become zeros, so "12  " packs as "0012". An odd length gets 0 as the last
// byte's second digit: "123" gives the bytes 140 and 158.
std::string packDigits(const std::string& digits) {
    const std::size_t n = digits.size();
    std::size_t first = digits.find_first_not_of(' ');
    std::string t;
    // An all-blank text packs as zeros, and an empty one packs to no bytes.
    if (first == std::string::npos) {
        t.assign(n, '0');
    } else {
        std::string trimmed = trimBlanks(digits);
        t.assign(n - trimmed.size(), '0');
        t += trimmed;
        for (char& c : t)
            if (c == ' ') c = '0';
    }
    std::string out((n + 1) / 2, '\0');
    for (std::size_t k = 0; k < out.size(); ++k) {
        int a = digitValue(t[2 * k]);
        int b = 2 * k + 1 < n ? digitValue(t[2 * k + 1]) : 0;
        out[k] = static_cast<char>(128 + 10 * a + b);
    }
    return out;
}

std::string unpackDigits(const std::string& packed) {
    std::string out;
    out.reserve(packed.size() * 2);
    for (unsigned char b : packed) {
        // The high bit is dropped and the rest is taken modulo 100, so every byte yields two
        // digits; 158 gives "30", which is why "123" packed and then unpacked reads "1230".
        int v = (b & 127) % 100;
        out += static_cast<char>('0' + v / 10);
        out += static_cast<char>('0' + v % 10);
    }
    return out;
}

// The sign is dropped and NaN counts as 0, and %.15g may bring a point or an exponent into the
// text. Only the last width characters are kept: 42 in 5 gives "00042", and 12345 in 3 gives
// "345".
std::string zeroPad(double value, std::int16_t width) {
    if (width <= 0) return std::string();
    char buf[64];
    double magnitude = std::fabs(value);
    if (std::isnan(magnitude)) magnitude = 0;
    std::snprintf(buf, sizeof buf, "%.15g", magnitude);
    std::string text = std::string(static_cast<std::size_t>(width), '0') + buf;
    return text.substr(text.size() - static_cast<std::size_t>(width));
}

// A text longer than width gives a negative offset: 12 characters in 10 give -1.
std::int16_t centreOffset(const std::string& text, std::int16_t width) {
    return static_cast<std::int16_t>((static_cast<long>(width) - static_cast<long>(text.size())) / 2);
}

// Bytes are compared as values from 0 to 255, so a negative code matches only the empty text.
std::int16_t isAllChar(const std::string& text, std::int16_t code) {
    for (unsigned char c : text)
        if (c != code) return FALSE_VALUE;
    return TRUE_VALUE;
}

std::string foldText(const std::string& text) {
    const auto& table = foldAccents ? ACCENT_FOLD_TABLE : UPPER_CASE_TABLE;
    std::string out = text;
    for (char& c : out) {
        unsigned char b = static_cast<unsigned char>(c);
        // Bytes below 64 and above 237, such as digits and blanks, pass unchanged.
        if (b >= TABLE_FIRST && b <= TABLE_LAST) c = static_cast<char>(table[b - TABLE_FIRST]);
    }
    return out;
}

std::string packDottedCode(const std::string& text) {
    const std::size_t len = text.size();
    std::size_t dots = 0;
    for (char c : text)
        if (c == '.') ++dots;
    // The first group is six digits wide only for a 6-character text without dots or an
    // 11-character text with at most one dot; every other group is four wide.
    std::size_t width = ((len == 6 && dots == 0) || (len == 11 && dots <= 1)) ? 6 : 4;
    std::string result;
    std::size_t s = 0;  // 0-based start of the current group
    for (;;) {
        std::size_t dot = text.find('.', s);
        bool last = dot == std::string::npos;
        if (last) {
            dot = len;
            std::size_t end = text.find_last_not_of(' ');
            // A last group made only of blanks adds nothing, so an empty or all-blank text packs
            // to nothing.
            if (s >= len || end == std::string::npos || end < s) break;
        }
        // Each group's number is zero-filled on the left and cut to its last width digits:
        // "12.345.6" gives "0012", "0345" and "0006", and "123456" in a four-wide group keeps
        // "3456".
        std::string group = "00000" + leadingNumberDigits(text.substr(s, dot - s));
        result += group.size() > width ? group.substr(group.size() - width) : group;
        if (last) break;
        s = dot + 1;
        width = 4;
        if (s >= len) break;  // a text ending with "." adds no empty group
    }
    return packDigits(result);
}

// The length follows the text, low byte first, so popText finds it in the last two bytes; only 16
// bits of it are stored.
void pushText(const std::string& text) {
    textStack += text;
    std::uint16_t n = static_cast<std::uint16_t>(text.size());
    textStack += static_cast<char>(n & 0xFF);
    textStack += static_cast<char>(n >> 8);
}

std::string popText() {
    // A stack with fewer than two bytes holds no whole entry, so it is emptied.
    if (textStack.size() < 2) {
        textStack.clear();
        return std::string();
    }
    std::size_t size = textStack.size();
    std::size_t n = static_cast<unsigned char>(textStack[size - 2]) |
                    (static_cast<std::size_t>(static_cast<unsigned char>(textStack[size - 1])) << 8);
    if (n > size - 2) {
        // Not an entry pushed here: nothing sound to give back.
        textStack.clear();
        return std::string();
    }
    // The entry is cut off the end, so texts come back in the reverse order of their pushes.
    std::string out = textStack.substr(size - 2 - n, n);
    textStack.resize(size - 2 - n);
    return out;
}

void layoutParagraph(std::string& text, std::int16_t indent, std::int16_t width, const std::string& mode) {
    const std::string& t = text;
    const long n = static_cast<long>(t.size());
    // 1-based access; positions beyond the text read as nothing (0).
    auto at = [&](long pos) -> int {
        return (pos >= 1 && pos <= n) ? static_cast<unsigned char>(t[static_cast<std::size_t>(pos - 1)]) : -1;
    };
    std::string upperMode;
    for (char c : mode) upperMode += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;

    // A positive indent applies to the first line only, and a negative one to each later line, as
    // a hanging indent.
    const long firstIndent = indent > 0 ? indent : 0;
    const long laterIndent = indent < 0 ? -static_cast<long>(indent) : 0;
    std::string out;
    long p = 1;
    bool firstLine = true;
    // Each pass makes one line; if width does not exceed the indent, the loop stops and any text
    // not yet placed is left out of the result.
    while (p <= n) {
        const long i = firstLine ? firstIndent : laterIndent;
        firstLine = false;
        long a = width - i;
        if (a <= 0) break;  // no column available: the layout cannot advance
        long k = 0;
        while (k < a && p + k <= n) {
            // Control bytes below 32 take no column: each one widens the line by a byte, and after
            // a printable last byte any control bytes that follow are taken into the line as well.
            if (at(p + k) < 32) ++a;
            ++k;
        }
        if (k > 0 && at(p + k - 1) > 32) {
            while (p + k <= n && at(p + k) < 32) {
                ++a;
                ++k;
            }
        }
        long b = a;
        // Position p + b is the byte just after the line, and if it is printable a word runs over
        // the edge. Going back over control bytes gives back the extra byte each one added. A word
        // longer than the whole line (b reaching 0) is cut at the width instead.
        if (at(p + b) > 32) {
            // A word has been cut: go back to its start.
            while (b > 0 && at(p + b) > 32) {
                --b;
                if (at(p + b) >= 0 && at(p + b) < 32) --a;
            }
            if (at(p + b) >= 0 && at(p + b) < 32) {
                while (b > 0 && at(p + b - 1) == ' ') --b;
            }
            if (b < 1) b = a;
        }
        std::string line(static_cast<std::size_t>(i), ' ');
        if (p <= n) line += t.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(std::min(b, n - p + 1)));
        // target is the width plus the bytes the control codes take, so padding fills only the
        // visible columns.
        const long target = a + i;
        const long len = static_cast<long>(line.size());
        const long missing = target > len ? target - len : 0;

        // The next line starts after the break with its leading blanks skipped; moreFollows is
        // false on the last line, which is therefore never justified.
        long next = p + b;
        while (next <= n && at(next) == ' ') ++next;
        const bool moreFollows = next <= n;

        if (upperMode == "E" || upperMode == "L" || upperMode == "I") {
            line.append(static_cast<std::size_t>(missing), ' ');
        } else if (upperMode == "N") {
            line.append(static_cast<std::size_t>(missing), '-');
        } else if (upperMode == "D" || upperMode == "R") {
            line.insert(0, static_cast<std::size_t>(missing), ' ');
        } else if (upperMode == "C") {
            line = std::string(static_cast<std::size_t>(missing / 2), ' ') + line +
                   std::string(static_cast<std::size_t>((missing + 1) / 2), ' ');
        } else if ((upperMode == "A" || upperMode == "B") && moreFollows &&
                   line.find(' ', static_cast<std::size_t>(i)) != std::string::npos) {
            // Justified: double blanks from left to right, wrapping round.
            std::size_t start = static_cast<std::size_t>(i) + 2;  // 0-based: two after indent + 1
            // Example: "ab cd ef" set to 10 columns with no indent gets a blank at 2, giving "ab
            // cd ef"; the search then resumes past that run, and the next blank goes in at 6,
            // giving "ab  cd  ef".
            while (static_cast<long>(line.size()) < target) {
                std::size_t pos = start < line.size() ? line.find(' ', start) : std::string::npos;
                if (pos == std::string::npos) pos = line.find(' ', static_cast<std::size_t>(i));
                if (pos == std::string::npos) break;
                line.insert(pos, 1, ' ');
                start = pos + 2;
                while (start < line.size() && line[start] == ' ') ++start;
            }
        }
        out += line;
        p = next;
    }
    text = out;
}

std::string trimBlanks(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string withoutTrailingBlanks(const std::string& text) {
    std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// Works in place, so the text keeps its length.
void blankControlBytes(std::string& text) {
    for (char& ch : text)
        if (isControlByte(static_cast<unsigned char>(ch))) ch = ' ';
}
