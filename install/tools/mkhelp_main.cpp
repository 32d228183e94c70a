// mkhelp: turns a readable help text (UTF-8) into the help file the text
// viewer shows (records of 80 code page 850 bytes, one line each, blanks
// after the text) and into the HTML page of the same text.
//
//   mkhelp SOURCE.txt OUTPUT.HLP OUTPUT.HTM
//
// Source lines:
//   # ...            a comment line (left out)
//   anything else    one help line; "**" switches the highlight colour on or
//                    off, "__" the underline colour, "%%" the reverse colour.
// A help line shows at most 76 characters; every character must exist in
// code page 850; a colour switched on must be switched off on its line.
// The title of the HTML page is the first help line that is not blank.
// A fault names the source and its line, and no output is written.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "screen/message.h"

namespace {

constexpr unsigned char HIGHLIGHT = 30;
constexpr unsigned char UNDERLINE = 31;
constexpr unsigned char REVERSE = 16;
constexpr std::size_t VISIBLE_MAX = 76;

struct Marker {
    const char* text;
    unsigned char byte;
    const char* openTag;
    const char* closeTag;
};
constexpr Marker MARKERS[] = {
    {"**", HIGHLIGHT, "<b>", "</b>"},
    {"__", UNDERLINE, "<u>", "</u>"},
    {"%%", REVERSE, "<mark>", "</mark>"},
};

int fail(const std::string& source, int line, const std::string& why) {
    if (line > 0) std::fprintf(stderr, "mkhelp: %s:%d: %s\n", source.c_str(), line, why.c_str());
    else std::fprintf(stderr, "mkhelp: %s: %s\n", source.c_str(), why.c_str());
    return 1;
}

// Decodes one UTF-8 character at `at`; false for a broken sequence.
bool nextCharacter(const std::string& s, std::size_t& at, char32_t& ch) {
    unsigned char b = static_cast<unsigned char>(s[at]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || at + static_cast<std::size_t>(extra) >= s.size()) return false;
    ch = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
        unsigned char c = static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) return false;
        ch = (ch << 6) | (c & 0x3F);
    }
    at += static_cast<std::size_t>(extra) + 1;
    return true;
}

void appendHtml(std::string& html, const std::string& utf8Character) {
    if (utf8Character == "<") html += "&lt;";
    else if (utf8Character == ">") html += "&gt;";
    else if (utf8Character == "&") html += "&amp;";
    else html += utf8Character;
}

bool writeWhole(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
        out.close();
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkhelp SOURCE.txt OUTPUT.HLP OUTPUT.HTM\n");
        return 2;
    }
    const std::string source = argv[1];
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkhelp: cannot read %s\n", source.c_str());
        return 1;
    }
    std::string records, body, title;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        std::string record, html;
        std::size_t visible = 0;
        bool open[3] = {false, false, false};
        std::size_t at = 0;
        while (at < line.size()) {
            bool marked = false;
            for (int m = 0; m < 3; ++m) {
                if (line.compare(at, 2, MARKERS[m].text) != 0) continue;
                record += static_cast<char>(MARKERS[m].byte);
                html += open[m] ? MARKERS[m].closeTag : MARKERS[m].openTag;
                open[m] = !open[m];
                at += 2;
                marked = true;
                break;
            }
            if (marked) continue;
            std::size_t start = at;
            char32_t ch = 0;
            if (!nextCharacter(line, at, ch)) return fail(source, lineNumber, "not UTF-8 text");
            if (ch < 32 || ch == 127)
                return fail(source, lineNumber, "a control character (a tab?) in the text; use blanks");
            int byte = platform::unicodeToCp850(ch);
            if (byte < 0) return fail(source, lineNumber, "a character that code page 850 does not have");
            // Bytes below 32 would be taken for colour switches by the viewer.
            if (byte < 32) return fail(source, lineNumber, "a symbol the help viewer cannot show");
            record += static_cast<char>(byte);
            appendHtml(html, line.substr(start, at - start));
            ++visible;
        }
        for (int m = 0; m < 3; ++m)
            if (open[m])
                return fail(source, lineNumber, std::string("\"") + MARKERS[m].text + "\" is not closed on its line");
        if (visible > VISIBLE_MAX)
            return fail(source, lineNumber,
                        "a help line shows at most " + std::to_string(VISIBLE_MAX) + " characters, this one " +
                            std::to_string(visible));
        if (record.size() > static_cast<std::size_t>(HELP_RECORD_LENGTH))
            return fail(source, lineNumber, "too many colour switches for one line");
        record.resize(static_cast<std::size_t>(HELP_RECORD_LENGTH), ' ');
        records += record;
        body += html + "\n";
        if (title.empty()) {
            std::string plain;
            for (std::size_t k = 0; k < line.size(); ++k) {
                if (k + 1 < line.size() && ((line[k] == '*' && line[k + 1] == '*') ||
                                            (line[k] == '_' && line[k + 1] == '_') ||
                                            (line[k] == '%' && line[k + 1] == '%'))) {
                    ++k;
                    continue;
                }
                plain += line[k];
            }
            std::size_t first = plain.find_first_not_of(' ');
            if (first != std::string::npos) {
                for (std::size_t k = first, e = plain.find_last_not_of(' '); k <= e; ++k)
                    appendHtml(title, std::string(1, plain[k]));
            }
        }
    }
    if (records.empty()) return fail(source, 0, "no help lines");

    std::string page = "<!DOCTYPE html>\n<html lang=\"ca\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                       "</title>\n<style>body{background:#000;color:#ccc}pre{font-size:1.1em}"
                       "b{color:#fff}u{color:#000;background:#ccc;text-decoration:none}"
                       "mark{color:#000;background:#ccc}</style>\n</head>\n<body>\n<pre>\n" +
                       body + "</pre>\n</body>\n</html>\n";
    if (!writeWhole(argv[2], records)) return fail(argv[2], 0, "cannot be written");
    if (!writeWhole(argv[3], page)) return fail(argv[3], 0, "cannot be written");
    return 0;
}
