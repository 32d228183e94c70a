#include "text/mask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "session/session.h"
#include "session/settings.h"

char DecCaracter = '\'';
char MilCaracter = '.';

namespace {

bool numberSettingsLoaded = false;

// The first character of a setting, or the default when it is empty or blank.
char firstCharOr(const std::string& value, char fallback) {
    return value.empty() || value[0] == ' ' ? fallback : value[0];
}

void loadNumberSettings() {
    if (numberSettingsLoaded) return;
    std::string file = session.rootDir + "Vurn.ini";
    DecCaracter = firstCharOr(readSettingsValue(file, "Usuari", "DecCaracter"), '\'');
    MilCaracter = firstCharOr(readSettingsValue(file, "Usuari", "MilCaracter"), '.');
    numberSettingsLoaded = true;
}

bool isDigitPosition(char c) { return c == '9' || c == 'Z' || c == 'z' || c == '*'; }

// The decimal digits of a whole, finite, non-negative double; empty for 0.
std::string wholeDigits(double v) {
    if (v == 0) return std::string();
    if (v < 1e19) {
        // Below 2^64 a whole double converts exactly: the same digits as
        // printf gives, without its cost.
        char buf[24];
        char* end = buf + sizeof buf;
        char* p = end;
        for (auto u = static_cast<unsigned long long>(v); u != 0; u /= 10) *--p = static_cast<char>('0' + u % 10);
        return std::string(p, end);
    }
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// The number that does not fit its mask: sign, integer digits, decimal
// character and decimals, right-aligned in the mask's length; "!"
// characters when that plain number is longer than the mask. It is never
// cut: a cut number would print as another number (21474836,47 as
// "21474836,4").
std::string overflowText(const std::string& g, std::size_t f, bool neg, std::size_t length) {
    std::string all = g;
    if (all.size() < f) all.insert(0, f - all.size(), '0');
    std::string plain = (neg ? "-" : "") + all.substr(0, all.size() - f);
    if (f > 0) plain += DecCaracter + all.substr(all.size() - f);
    if (plain.size() > length) return std::string(length, '!');
    return std::string(length - plain.size(), ' ') + plain;
}

bool isOverflowFill(const std::string& text) {
    return !text.empty() && text.find_first_not_of('!') == std::string::npos;
}

}  // namespace

void resetNumberSettings() {
    numberSettingsLoaded = false;
    DecCaracter = '\'';
    MilCaracter = '.';
}

std::string formatWithMask(const std::string& mask, double x) {
    loadNumberSettings();
    const long L = static_cast<long>(mask.size());
    std::string r = mask;
    const bool isSigned = mask.find_first_of("-+") != std::string::npos;

    // d: digit and sign positions after the first "."; f: the decimals.
    long d = 0, f = 0;
    std::size_t dot = mask.find('.');
    if (dot != std::string::npos) {
        for (std::size_t i = dot + 1; i < mask.size(); ++i)
            if (isDigitPosition(mask[i]) || mask[i] == '-' || mask[i] == '+') ++d;
        for (std::size_t i = dot + 1; i < mask.size() && isDigitPosition(mask[i]); ++i) ++f;
    }

    // Rounded to whole units of the last decimal, halves to even.
    double v = 0;
    if (x != 0) v = std::nearbyint(std::fabs(x) * std::pow(10.0, static_cast<double>(f)));
    if (!std::isfinite(v)) return std::string(mask.size(), '!');
    const std::string g = wholeDigits(v);
    const long gl = static_cast<long>(g.size());
    bool neg = x < 0;

    // First pass, from the right: place the digits. j is the 1-based index
    // of the next digit of g (beyond g: a sign among the decimals); w
    // remembers the last digit position: 0 "9", 32 "Z", 42 "*", + 256 when
    // it was filled instead of given a digit.
    long j = gl + (d - f);
    int w = 0;
    long n = L;
    while (n > 0 && j > 0) {
        char& c = r[n - 1];
        const bool has = j <= gl;
        switch (mask[n - 1]) {
            case '9':
                c = has ? g[j - 1] : '0';
                w = 0;
                --j;
                break;
            case 'Z':
            case 'z':
                if (n < L - d) {
                    c = has ? g[j - 1] : ' ';
                    w = has ? 32 : 288;
                } else if (d == 0 || (has && g.find_first_not_of('0', j - 1) != std::string::npos)) {
                    c = has ? g[j - 1] : '0';
                    w = has ? 32 : 288;
                } else {
                    c = ' ';
                    w = 288;
                }
                --j;
                break;
            case '*':
                c = has ? g[j - 1] : '*';
                w = has ? 42 : 298;
                --j;
                break;
            case '.':
                c = w > 255 ? static_cast<char>(w - 256) : DecCaracter;
                d = 0;
                break;
            case ',':
                c = MilCaracter;
                break;
            case '-':
                c = neg ? '-' : ' ';
                if (d > 0) --j;
                break;
            case '+':
                c = neg ? '-' : '+';
                if (d > 0) --j;
                break;
            default:
                break;
        }
        --n;
    }

    if (j > 0 || (!isSigned && neg && n == 0)) return overflowText(g, static_cast<std::size_t>(f), neg, mask.size());

    // Second pass: fill the positions left of the number; an unsigned mask
    // puts a floating minus in the first position met.
    for (long k = n; k >= 1; --k) {
        char& c = r[k - 1];
        const bool floatMinus = neg && !isSigned;
        switch (mask[k - 1]) {
            case '9':
                if (floatMinus && k < L - d) {
                    c = '-';
                    neg = false;
                } else {
                    c = '0';
                }
                w = 0;
                break;
            case 'Z':
            case 'z':
                if (floatMinus) {
                    c = '-';
                    neg = false;
                } else if (k < L - d || x == 0) {
                    c = ' ';
                    w = 288;
                } else {
                    c = '0';
                    w = 32;
                }
                break;
            case '*':
                if (floatMinus) {
                    c = '-';
                    neg = false;
                } else {
                    c = k < L - d ? '*' : '0';
                    w = 42;
                }
                break;
            case ',':
                if (floatMinus) {
                    c = '-';
                    neg = false;
                } else {
                    c = w != 0 ? static_cast<char>(w % 256) : MilCaracter;
                }
                break;
            case '.':
                c = w > 255 ? static_cast<char>(w % 256) : DecCaracter;
                break;
            case '-':
                c = neg ? '-' : ' ';
                break;
            case '+':
                c = neg ? '-' : '+';
                break;
            default:
                break;
        }
    }
    return r;
}

std::string amountMask(const std::string& picture, double amount, const std::string& currencyLetter,
                       double* value) {
    const std::size_t P = picture.size();
    bool zeroShown = amount != 0;
    int e = 0;
    char fill = 'Z';
    bool thousands = false;
    char sign = 0;
    bool leadingSign = false;
    for (std::size_t i = 0; i < P; ++i) {
        switch (picture[i]) {
            case '.': ++e; break;
            case '9':
                if (e > 0) ++e;
                else zeroShown = true;
                break;
            case 'Z': fill = 'Z'; break;
            case '*': fill = '*'; break;
            case ',': thousands = true; break;
            case '-':
            case '+':
                sign = picture[i];
                leadingSign = i == 0;
                break;
            default: break;
        }
    }
    auto keepLast = [P](std::string& m) {
        if (m.size() > P) m.erase(0, m.size() - P);
    };

    std::string m(P, fill);
    if (zeroShown && P > 0) m.back() = '9';
    if (thousands) {
        for (long q = static_cast<long>(P) - 3; q >= 1; q -= 4) {
            m.insert(static_cast<std::size_t>(q), 1, ',');
            m.erase(0, 1);
        }
    }
    double v;
    if (currencyLetter == "P") {
        v = amount / 100 * static_cast<double>(166.386f);
    } else {
        v = amount / 100;
        e = e > 0 ? e + 2 : 3;
    }
    if (e > 0) {
        m += '.';
        m.append(static_cast<std::size_t>(e - 1), zeroShown ? '9' : 'Z');
        keepLast(m);
    }
    if (sign != 0) {
        if (!leadingSign) {
            m += sign;
            keepLast(m);
        } else if (!m.empty()) {
            m[0] = sign;
        }
    }
    if (value) *value = v;
    return m;
}

std::string formatAmount(const std::string& picture, double amount) {
    double v = 0;
    std::string m = amountMask(picture, amount, currency.currentCurrency, &v);
    return formatWithMask(m, v);
}

std::string formatAmountWithin(const std::string& picture, double amount, std::size_t room) {
    const std::string fixed = formatAmount(picture, amount);
    if (room <= picture.size() || !isOverflowFill(fixed)) return fixed;
    // The same picture widened to the room by blank-fill positions on its
    // left (after a leading sign): with its thousands separators the text
    // fits it as a masked number, without them as the plain number, or not
    // at all.
    std::string wide = picture;
    for (char& c : wide)
        if (c == '*') c = 'Z';
    const std::size_t at = wide[0] == '-' || wide[0] == '+' ? 1 : 0;
    wide.insert(at, room - picture.size(), 'Z');
    double value = 0;
    const std::string mask = amountMask(wide, amount, currency.currentCurrency, &value);
    const std::string grown = formatWithMask(mask, value);
    if (isOverflowFill(grown)) return fixed;
    const std::size_t first = grown.find_first_not_of(' ');
    // Never narrower than the picture: the text ends where the picture ends.
    return grown.substr(std::min(first, grown.size() - picture.size()));
}

std::int16_t isInvalidNumberText(const std::string& text, const std::string& mask) {
    bool signAllowed = mask.find_first_of("-+") != std::string::npos;
    bool pointAllowed = mask.find('.') != std::string::npos;
    for (char c : text) {
        if (c == '+' || c == '-') {
            if (!signAllowed) return -1;
            signAllowed = false;
        } else if (c == '.') {
            if (!pointAllowed) return -1;
            pointAllowed = false;
            signAllowed = false;
        } else if (c >= '0' && c <= '9') {
            signAllowed = false;
        } else if (c != ' ') {
            return -1;
        }
    }
    return 0;
}
