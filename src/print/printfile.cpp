#include "print/printfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "session/session.h"
#include "text/packed.h"

PrintState printState;

namespace {

std::int16_t clamp16(long long v) {
    return static_cast<std::int16_t>(std::clamp<long long>(v, INT16_MIN, INT16_MAX));
}

// Writes one record and remembers the first failure of the listing.
void noteWrite(platform::FileStatus s) {
    if (s != platform::FILE_OK && printState.firstError == platform::FILE_OK) printState.firstError = s;
}

void writeRecord(const std::string& record) { noteWrite(platform::writeLine(printState.file, record)); }

// A record built with its line end, written in one piece.
void writeEndedRecord(std::string_view record) { noteWrite(platform::writeText(printState.file, record)); }

// The number at the start of a text as a number literal reads: blanks
// skipped, optional sign, digits, optional decimals and exponent; 0 when
// there is none.
double leadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string lit;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) lit += text[i++];
    auto digits = [&] {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') lit += text[i++];
    };
    digits();
    if (i < text.size() && text[i] == '.') {
        lit += text[i++];
        digits();
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t save = i;
        std::string saveLit = lit;
        lit += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) lit += text[i++];
        std::size_t before = lit.size();
        digits();
        if (lit.size() == before) {
            i = save;
            lit = saveLit;
        }
    }
    if (lit.find_first_of("0123456789") == std::string::npos) return 0;
    double v = std::strtod(lit.c_str(), nullptr);
    return std::isfinite(v) ? v : 0;
}

}  // namespace

std::string printFilePath() { return session.tempDir + PRINT_FILE_NAME; }

namespace {

// A number as the print file writes it (sign or blank, digits, blank), put
// at p; gives the end. At most 22 bytes.
char* putPrintNumber(char* p, long long value) {
    char digits[20];
    int n = 0;
    unsigned long long u = value < 0 ? -static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    *p++ = value < 0 ? '-' : ' ';
    while (n > 0) *p++ = digits[--n];
    *p++ = ' ';
    return p;
}

// Each byte of an item's text as it goes into the print file: control
// codes, 127 and 255 become blanks, so that no byte can break the record.
struct CleanTable {
    char map[256];
    CleanTable() {
        for (int b = 0; b < 256; ++b)
            map[b] = isControlByte(static_cast<unsigned char>(b)) ? ' ' : static_cast<char>(b);
    }
};
const CleanTable CLEAN;

// Whether any byte is one CleanTable blanks, eight bytes at a time: a byte
// below 32, 127 or 255 (each test is exact about whether any byte matches).
bool hasControlByte(const unsigned char* t, std::size_t n) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL, HIGHS = 0x8080808080808080ULL;
    const auto anyZero = [&](std::uint64_t v) { return ((v - ONES) & ~v & HIGHS) != 0; };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, t + i, 8);
        if (((x - ONES * 32) & ~x & HIGHS) != 0 || anyZero(x ^ (ONES * 127)) || anyZero(~x)) return true;
    }
    for (; i < n; ++i) {
        if (isControlByte(t[i])) return true;
    }
    return false;
}

}  // namespace

std::string printNumber(long long value) {
    char buf[24];
    return std::string(buf, putPrintNumber(buf, value));
}

platform::FileStatus openPrintFile(const std::string& device) {
    printState.fileNumber = 0;
    printState.firstError = platform::FILE_OK;
    platform::FileStatus s = platform::openFile(printState.file, printFilePath(), platform::ACCESS_WRITE_TRUNCATE,
                                                platform::SHARE_NONE);
    if (s != platform::FILE_OK) return s;
    // A listing's lines are made while the block before is being written.
    platform::writeInBackground(printState.file);
    printState.fileNumber = 1;
    writeRecord("DEVICE" + device);
    if (printState.firstError == platform::FILE_OK) return platform::FILE_OK;
    // Not even the first record went in: the file is given up at once, and
    // that first failure is the one reported.
    s = printState.firstError;
    static_cast<void>(closePrintFile());
    return s;
}

platform::FileStatus closePrintFile() {
    platform::FileStatus s = printState.firstError;
    platform::FileStatus c = platform::closeFile(printState.file);
    printState.fileNumber = 0;
    printState.firstError = platform::FILE_OK;
    return s != platform::FILE_OK ? s : c;
}

void newPrintPage(std::int16_t pageLength) {
    writeRecord("PAGE" + printNumber(pageLength));
    printState.pageLength = pageLength;
    printState.linesOnPage = 0;
    printState.column = 0;
}

namespace {

// Room an item's record takes beyond its text: two numbers, two commas, the
// line end.
constexpr std::size_t ITEM_EXTRA = 48;

// Builds an item's record with its line end at p; gives the end.
char* putItem(char* p, std::int16_t column, std::string_view text, std::int16_t lineFeeds) {
    p = putPrintNumber(p, column);
    *p++ = ',';
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    // Texts seldom hold a control byte: copied whole, and mended only then.
    std::memcpy(p, t, text.size());
    if (hasControlByte(t, text.size())) {
        for (std::size_t i = 0; i < text.size(); ++i) p[i] = CLEAN.map[t[i]];
    }
    p += text.size();
    *p++ = ',';
    p = putPrintNumber(p, lineFeeds);
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

// The line and column after an item has been written.
void advanceAfterItem(std::int16_t column, std::size_t textLength, std::int16_t lineFeeds) {
    if (lineFeeds != 0) {
        printState.linesOnPage = clamp16(static_cast<long long>(printState.linesOnPage) + lineFeeds);
        printState.column = 0;
    } else {
        if (column != 0) printState.column = column;
        printState.column = clamp16(static_cast<long long>(printState.column) +
                                    static_cast<long long>(std::min<std::size_t>(textLength, 65536)));
    }
}

bool pageIsFull() { return printState.linesOnPage >= printState.pageLength; }

// The normal form of a justification code.
std::string normalJustification(const std::string& code);

}  // namespace

void printAt(std::int16_t column, std::string_view text, std::int16_t lineFeeds) {
    if (pageIsFull()) newPrintPage(printState.pageLength);
    // The record and its line end are built in one buffer and handed over in
    // one piece: a listing writes several of these for every receipt.
    char small[512];
    std::string large;
    char* const start =
        text.size() + ITEM_EXTRA <= sizeof small ? small : (large.resize(text.size() + ITEM_EXTRA), large.data());
    char* const end = putItem(start, column, text, lineFeeds);
    writeEndedRecord(std::string_view(start, static_cast<std::size_t>(end - start)));
    advanceAfterItem(column, text.size(), lineFeeds);
}

bool makePrintItem(PrintItem& item, std::int16_t column, std::string_view text, std::int16_t lineFeeds,
                   char justification) {
    item.size = 0;
    char built[sizeof item.record + ITEM_EXTRA];
    if (text.size() > sizeof item.record) return false;
    char* p = built;
    if (justification == 'C' || justification == 'D' || justification == 'A') {
        const char record[] = {'J', 'U', 'S', justification, '\r', '\n'};
        p = std::copy(record, record + sizeof record, p);
    }
    const std::size_t size = static_cast<std::size_t>(putItem(p, column, text, lineFeeds) - built);
    if (size > sizeof item.record) return false;
    std::memcpy(item.record, built, size);
    item.size = static_cast<std::uint8_t>(size);
    item.column = column;
    item.lineFeeds = lineFeeds;
    item.textLength = static_cast<std::uint16_t>(text.size());
    return true;
}

void printItem(const PrintItem& item) {
    if (pageIsFull()) newPrintPage(printState.pageLength);
    writeEndedRecord(std::string_view(item.record, item.size));
    advanceAfterItem(item.column, item.textLength, item.lineFeeds);
}

void clearPrintRun(PrintRun& run) {
    run.bytes.clear();
    run.parts.clear();
}

void addPrintItem(PrintRun& run, std::int16_t column, std::string_view text, std::int16_t lineFeeds) {
    const std::size_t from = run.bytes.size();
    run.bytes.resize(from + text.size() + ITEM_EXTRA);
    char* const end = putItem(run.bytes.data() + from, column, text, lineFeeds);
    run.bytes.resize(static_cast<std::size_t>(end - run.bytes.data()));
    run.parts.push_back({run.bytes.size(), true, column, lineFeeds, text.size()});
}

void addPrintJustification(PrintRun& run, std::string code) {
    run.bytes += "JUS" + normalJustification(code) + "\r\n";
    run.parts.push_back({run.bytes.size(), false, 0, 0, 0});
}

void printRun(const PrintRun& run) {
    // Bytes not yet handed over start at `from`; a page record that must
    // come before an item goes out after them.
    std::size_t from = 0, start = 0;
    for (const PrintRun::Part& part : run.parts) {
        if (part.item && pageIsFull()) {
            if (start > from) writeEndedRecord(std::string_view(run.bytes.data() + from, start - from));
            from = start;
            newPrintPage(printState.pageLength);
        }
        if (part.item) advanceAfterItem(part.column, part.textLength, part.lineFeeds);
        start = part.end;
    }
    if (start > from) writeEndedRecord(std::string_view(run.bytes.data() + from, start - from));
}

void printLine(const PrintRun& run, const PrintItem* const* items, std::size_t count) {
    // In one piece only when the page has room and nothing before the last
    // item ends a line: then no page record can come among the records.
    bool onePiece = !pageIsFull();
    std::size_t size = run.bytes.size();
    for (const PrintRun::Part& part : run.parts) {
        if (part.item && part.lineFeeds != 0 && count > 0) onePiece = false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i]->lineFeeds != 0 && i + 1 < count) onePiece = false;
        size += items[i]->size;
    }
    char line[1024];
    if (!onePiece || size > sizeof line) {
        printRun(run);
        for (std::size_t i = 0; i < count; ++i) printItem(*items[i]);
        return;
    }
    char* p = std::copy(run.bytes.begin(), run.bytes.end(), line);
    for (std::size_t i = 0; i < count; ++i) p = std::copy(items[i]->record, items[i]->record + items[i]->size, p);
    writeEndedRecord(std::string_view(line, size));
    for (const PrintRun::Part& part : run.parts) {
        if (part.item) advanceAfterItem(part.column, part.textLength, part.lineFeeds);
    }
    for (std::size_t i = 0; i < count; ++i) advanceAfterItem(items[i]->column, items[i]->textLength, items[i]->lineFeeds);
}

void printRaw(const std::string& text) { writeRecord("*" + text); }

void setJustification(std::string& code) {
    // A code already in its normal one-letter form (as a listing gives it
    // for every line) is written as it is.
    if (code.size() == 1 && (code[0] == 'C' || code[0] == 'D' || code[0] == 'A')) {
        const char record[] = {'J', 'U', 'S', code[0], '\r', '\n'};
        writeEndedRecord(std::string_view(record, sizeof record));
        return;
    }
    code = normalJustification(code);
    writeRecord("JUS" + code);
}

namespace {

std::string normalJustification(const std::string& code) {
    std::string trimmed = trimBlanks(code);
    char first = trimmed.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(trimmed[0])));
    switch (first) {
        case 'C': return "C";
        case 'D': case 'R': return "D";
        case 'A': case 'B': return "A";
        case 'N': {
            double v = std::fabs(std::trunc(leadingNumber(trimmed.substr(1))));
            long long n = static_cast<long long>(std::min(v, 2147483647.0));
            // The picture between the first two "\" of the code as passed in
            // (to the end when the second is missing).
            std::string picture;
            std::size_t p = code.find('\\');
            if (p != std::string::npos) {
                std::size_t q = code.find('\\', p + 1);
                picture = q == std::string::npos ? code.substr(p) : code.substr(p, q - p + 1);
            }
            return "N " + std::to_string(n) + " " + picture;
        }
        default: return "E";
    }
}

}  // namespace
