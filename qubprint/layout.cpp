// Reading and laying out the print file. See layout.h and README.md.
#include "layout.h"

#include <algorithm>
#include <cstring>

#include "text/packed.h"

namespace qubprint {

namespace {

constexpr std::size_t BLOCK_SIZE = 256 * 1024;
constexpr long NUMBER_LIMIT = 1000000000L;

// Makes sure the read-ahead holds the byte at cursor.offset; false at the end.
bool ensureBytes(PrintCursor& c) {
    if (c.offset >= c.blockOffset &&
        c.offset - c.blockOffset < static_cast<std::int64_t>(c.block.size()))
        return true;
    ByteSource& src = *c.source;
    c.block.clear();
    c.blockOffset = c.offset;
    if (c.offset >= src.size) return false;
    std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(BLOCK_SIZE, src.size - c.offset));
    if (src.memory) {
        c.block.assign(*src.memory, static_cast<std::size_t>(c.offset), want);
    } else {
        c.block.resize(want);
        std::size_t got = 0;
        if (platform::readAt(src.file, c.offset, c.block.data(), want, &got) != 0) got = 0;
        c.block.resize(got);
    }
    return !c.block.empty();
}

// One record: the bytes up to LF, CR LF or a CR alone. False at the end of
// the data. A record longer than MAX_RECORD_LENGTH is read to its end but
// reported as too long.
bool readRecord(PrintCursor& c, std::string& record, bool& tooLong) {
    record.clear();
    tooLong = false;
    bool any = false;
    while (ensureBytes(c)) {
        any = true;
        std::size_t pos = static_cast<std::size_t>(c.offset - c.blockOffset);
        const char* p = c.block.data() + pos;
        std::size_t n = c.block.size() - pos;
        std::size_t k = 0;
        while (k < n && p[k] != '\n' && p[k] != '\r') ++k;
        if (!tooLong) {
            if (record.size() + k > MAX_RECORD_LENGTH) {
                tooLong = true;
                record.clear();
            } else {
                record.append(p, k);
            }
        }
        c.offset += static_cast<std::int64_t>(k);
        if (k < n) {
            char end = p[k];
            c.offset += 1;
            if (end == '\r' && ensureBytes(c) &&
                c.block[static_cast<std::size_t>(c.offset - c.blockOffset)] == '\n')
                c.offset += 1;
            return true;
        }
    }
    return any;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The text as placed under a justification code: "D" moves its trailing
// blanks to the front (the text ends where its field ends), "C" centres it
// in its own width; anything else leaves it as written.
std::string justify(const std::string& text, char code) {
    if (code != 'D' && code != 'C') return text;
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return text;
    std::size_t e = text.find_last_not_of(' ');
    std::string core = text.substr(b, e - b + 1);
    std::size_t blanks = text.size() - core.size();
    std::size_t left = code == 'D' ? blanks : blanks / 2;
    return std::string(left, ' ') + core + std::string(blanks - left, ' ');
}

void beginPage(PrintCursor& c, std::int64_t resumeOffset) {
    c.state.line = 0;
    c.state.column = 0;
    // The justification is kept: it lasts to the end of the line, and the
    // module writes its automatic page record between a justification code
    // and the item it applies to.
    c.state.pageHasContent = false;
    c.current = PrintPage();
    c.current.pageLength = c.state.pageLength;
    if (c.recordStarts) {
        c.pendingStartValid = true;
        c.pendingStart.offset = resumeOffset;
        c.pendingStart.state = c.state;
    }
}

void endPage(PrintCursor& c) {
    PrintPage& page = c.current;
    std::size_t count = std::max<std::size_t>(page.lines.size(),
                                              static_cast<std::size_t>(c.state.line));
    std::size_t limit = c.state.pageLength > 0 ? static_cast<std::size_t>(c.state.pageLength)
                                               : static_cast<std::size_t>(MAX_PAGE_LINES);
    count = std::min(count, limit);
    page.lines.resize(count);
    page.condensed.resize(count, c.state.condensed);
    for (std::string& line : page.lines) line = withoutTrailingBlanks(line);
    if (c.recordStarts && c.pendingStartValid) c.starts.push_back(c.pendingStart);
    c.finished.push_back(std::move(page));
    c.current = PrintPage();
}

void placeItem(PrintCursor& c, long column, const std::string& rawText, long lineFeeds) {
    LayoutState& s = c.state;
    bool full = (s.pageLength > 0 && s.line >= s.pageLength) || s.line >= MAX_PAGE_LINES;
    if (full) {
        endPage(c);
        beginPage(c, c.recordOffset);
    }
    s.pageHasContent = true;
    std::string text = justify(rawText, s.justification);
    blankControlBytes(text);
    long start = column == 0 ? s.column : column - 1;
    PrintPage& page = c.current;
    std::size_t row = static_cast<std::size_t>(s.line);
    if (page.lines.size() <= row) {
        page.lines.resize(row + 1);
        page.condensed.resize(row + 1, false);
    }
    page.condensed[row] = s.condensed;
    if (start < MAX_LINE_WIDTH) {
        std::size_t from = static_cast<std::size_t>(start);
        std::size_t len = std::min<std::size_t>(text.size(), MAX_LINE_WIDTH - from);
        std::string& line = page.lines[row];
        if (line.size() < from + len) line.resize(from + len, ' ');
        line.replace(from, len, text, 0, len);
    }
    if (lineFeeds != 0) {
        s.line = static_cast<int>(std::min<long>(s.line + lineFeeds, MAX_PAGE_LINES));
        s.column = 0;
        s.justification = 'E';
    } else {
        s.column = static_cast<int>(std::min<long>(start + static_cast<long>(text.size()),
                                                   MAX_LINE_WIDTH));
    }
}

void layoutRecord(PrintCursor& c, const std::string& record) {
    LayoutState& s = c.state;
    if (record.empty()) return;
    if (s.firstRecord) {
        s.firstRecord = false;
        if (startsWith(record, "DEVICE")) {
            c.device = record.substr(6);
            c.deviceFound = true;
            return;
        }
    }
    if (startsWith(record, "DEVICE")) {
        ++c.skippedRecords;  // only the first record names the device
    } else if (startsWith(record, "PAGE")) {
        long length = 0;
        if (!parsePrintNumber(record.substr(4), length) || length < 0) {
            ++c.skippedRecords;
            return;
        }
        if (s.pageHasContent) endPage(c);
        s.pageLength = static_cast<int>(std::min<long>(length, MAX_PAGE_LINES));
        beginPage(c, c.offset);
    } else if (record[0] == '*') {
        std::string command = trimBlanks(record.substr(1));
        for (char& ch : command)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (command == "@E") {
            s.condensed = false;
            s.justification = 'E';
        } else if (command == "Q") {
            s.condensed = true;
        }
        // Other printer commands have no meaning for these outputs.
    } else if (startsWith(record, "JUS")) {
        char code = record.size() > 3 ? record[3] : 'E';
        if (code >= 'a' && code <= 'z') code = static_cast<char>(code - 'a' + 'A');
        s.justification = (code == 'D' || code == 'R') ? 'D' : code == 'C' ? 'C' : 'E';
    } else {
        std::size_t first = record.find(',');
        std::size_t last = record.rfind(',');
        long column = 0, lineFeeds = 0;
        if (first == std::string::npos || first == last ||
            !parsePrintNumber(record.substr(0, first), column) ||
            !parsePrintNumber(record.substr(last + 1), lineFeeds) ||
            column < 0 || lineFeeds < 0) {
            ++c.skippedRecords;
            return;
        }
        placeItem(c, column, record.substr(first + 1, last - first - 1), lineFeeds);
    }
}

// Lays out one more record; at the end of the data ends the last page.
void step(PrintCursor& c) {
    std::string record;
    bool tooLong = false;
    c.recordOffset = c.offset;
    if (!readRecord(c, record, tooLong)) {
        c.atEnd = true;
        if (c.state.pageHasContent) endPage(c);
        c.state.pageHasContent = false;
        return;
    }
    if (tooLong) {
        ++c.skippedRecords;
        c.state.firstRecord = false;
        return;
    }
    layoutRecord(c, record);
}

void initCursor(PrintCursor& c, ByteSource& source, bool recordStarts) {
    c = PrintCursor();
    c.source = &source;
    c.recordStarts = recordStarts;
    beginPage(c, 0);
}

void readDevice(PrintDocument& doc) {
    PrintCursor c;
    initCursor(c, doc.source, false);
    while (!c.atEnd && c.state.firstRecord) step(c);
    doc.device = c.device;
    doc.deviceFound = c.deviceFound;
}

}  // namespace

bool parsePrintNumber(const std::string& text, long& value) {
    std::size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::size_t digits = 0;
    long v = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        if (v < NUMBER_LIMIT) v = v * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    while (i < n && text[i] == ' ') ++i;
    if (digits == 0 || i != n) return false;
    value = negative ? -std::min(v, NUMBER_LIMIT) : std::min(v, NUMBER_LIMIT);
    return true;
}

std::string normalisedDevice(const std::string& device) {
    std::string d = trimBlanks(device);
    for (char& ch : d)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return d;
}

int openPrintDocument(PrintDocument& doc, const std::string& systemPath) {
    closePrintDocument(doc);
    int rc = platform::openFile(doc.source.file, systemPath, platform::ACCESS_READ,
                                platform::SHARE_READ);
    if (rc != platform::FILE_OK) return rc == platform::FILE_NOT_FOUND ? OPEN_MISSING
                                                                      : OPEN_UNREADABLE;
    std::int64_t size = 0;
    if (platform::fileSize(doc.source.file, &size) != 0) {
        platform::closeFile(doc.source.file);
        return OPEN_UNREADABLE;
    }
    doc.source.size = size;
    initCursor(doc.scanner, doc.source, true);
    readDevice(doc);
    return OPEN_OK;
}

void openPrintText(PrintDocument& doc, const std::string& text) {
    closePrintDocument(doc);
    doc.source.memory = &text;
    doc.source.size = static_cast<std::int64_t>(text.size());
    initCursor(doc.scanner, doc.source, true);
    readDevice(doc);
}

void closePrintDocument(PrintDocument& doc) {
    if (platform::isOpen(doc.source.file)) platform::closeFile(doc.source.file);
    doc.source.memory = nullptr;
    doc.source.size = 0;
    doc.index.clear();
    doc.scanner = PrintCursor();
    doc.scanComplete = false;
    doc.skippedRecords = 0;
    doc.device.clear();
    doc.deviceFound = false;
}

bool scanPages(PrintDocument& doc, int maxPages) {
    PrintCursor& c = doc.scanner;
    int found = 0;
    while (!c.atEnd && found < maxPages) {
        step(c);
        found += static_cast<int>(c.finished.size());
        c.finished.clear();
    }
    doc.index.insert(doc.index.end(), c.starts.begin(), c.starts.end());
    c.starts.clear();
    doc.skippedRecords = c.skippedRecords;
    doc.scanComplete = c.atEnd;
    return doc.scanComplete;
}

int knownPageCount(const PrintDocument& doc) { return static_cast<int>(doc.index.size()); }

bool readPage(PrintDocument& doc, int n, PrintPage& page) {
    if (n < 0) return false;
    while (static_cast<int>(doc.index.size()) <= n && !doc.scanComplete)
        scanPages(doc, n + 1 - static_cast<int>(doc.index.size()));
    if (static_cast<int>(doc.index.size()) <= n) return false;
    PrintCursor c;
    initCursor(c, doc.source, false);
    c.offset = doc.index[static_cast<std::size_t>(n)].offset;
    c.state = doc.index[static_cast<std::size_t>(n)].state;
    c.current.pageLength = c.state.pageLength;
    while (c.finished.empty() && !c.atEnd) step(c);
    if (c.finished.empty()) return false;
    page = std::move(c.finished.front());
    return true;
}

void startCursor(PrintCursor& cursor, ByteSource& source) { initCursor(cursor, source, false); }

bool nextPage(PrintCursor& cursor, PrintPage& page) {
    while (cursor.finished.empty() && !cursor.atEnd) step(cursor);
    if (cursor.finished.empty()) return false;
    page = std::move(cursor.finished.front());
    cursor.finished.erase(cursor.finished.begin());
    return true;
}

}  // namespace qubprint
