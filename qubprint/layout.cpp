// Reading and laying out the print file. See layout.h and README.md.
#include "layout.h"

#include <algorithm>
#include <bit>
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
// reported as too long. `record` points into the read-ahead while the record
// lies in it (most records), else into `buffer`; it stays valid until the
// next reading.
bool readRecord(PrintCursor& c, std::string& buffer, std::string_view& record, bool& tooLong) {
    buffer.clear();
    record = std::string_view();
    tooLong = false;
    bool any = false;
    while (ensureBytes(c)) {
        std::size_t pos = static_cast<std::size_t>(c.offset - c.blockOffset);
        const char* p = c.block.data() + pos;
        std::size_t n = c.block.size() - pos;
        const void* found = std::memchr(p, '\n', n);
        std::size_t k = found ? static_cast<std::size_t>(static_cast<const char*>(found) - p) : n;
        if (const void* cr = std::memchr(p, '\r', k)) k = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
        if (!any && k < n) {
            // The whole record in the read-ahead: no copy.
            any = true;
            tooLong = k > MAX_RECORD_LENGTH;
            if (!tooLong) record = std::string_view(p, k);
            c.offset += static_cast<std::int64_t>(k) + 1;
            if (p[k] == '\r') {
                if (pos + k + 1 == c.block.size()) {
                    // (The next block replaces this one.)
                    buffer.assign(record);
                    record = buffer;
                }
                if (ensureBytes(c) && c.block[static_cast<std::size_t>(c.offset - c.blockOffset)] == '\n')
                    c.offset += 1;
            }
            return true;
        }
        any = true;
        if (!tooLong) {
            if (buffer.size() + k > MAX_RECORD_LENGTH) {
                tooLong = true;
                buffer.clear();
            } else {
                buffer.append(p, k);
            }
        }
        c.offset += static_cast<std::int64_t>(k);
        if (k < n) {
            char end = p[k];
            c.offset += 1;
            record = buffer;
            if (end == '\r' && ensureBytes(c) &&
                c.block[static_cast<std::size_t>(c.offset - c.blockOffset)] == '\n')
                c.offset += 1;
            return true;
        }
    }
    record = buffer;
    return any;
}

// What one record of the print file is (its line end removed).
enum RecordKind {
    RECORD_EMPTY,          // ignored
    RECORD_DEVICE,         // the first record naming the device; text: the name
    RECORD_PAGE,           // number: the page length
    RECORD_COMMAND,        // raw printer command; text: what follows "*"
    RECORD_JUSTIFICATION,  // code: 'E', 'D' or 'C'
    RECORD_ITEM,           // number: the column; lineFeeds; text
    RECORD_BROKEN,         // cannot be read: skipped and counted
};

struct PrintRecord {
    RecordKind kind = RECORD_EMPTY;
    long number = 0;
    long lineFeeds = 0;
    std::string_view text;  // points into the record
    char code = 'E';
};

// The cells an item takes on its line: from `start` (0-based: its column, or
// with column 0 the cell after the previous item) for its text's length.
// `next` is where an item of column 0 placed after it starts (at most
// MAX_LINE_WIDTH); the line's cells end at MAX_LINE_WIDTH.
struct ItemCells {
    long start = 0;
    long next = 0;
};
ItemCells itemCells(long column, long lineColumn, std::size_t length) {
    ItemCells cells;
    cells.start = column == 0 ? lineColumn : column - 1;
    cells.next = std::min<long>(cells.start + static_cast<long>(length), MAX_LINE_WIDTH);
    return cells;
}

// The record format, read without copies; inlined into the quick pass over
// many pages (passItems) so that it costs little per record.
[[gnu::always_inline]] inline bool readPrintNumber(std::string_view text, long& value) {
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

// Classifies a record; `firstRecord` tells whether it is the file's first.
[[gnu::always_inline]] inline void readPrintRecord(std::string_view record, bool firstRecord, PrintRecord& out) {
    out.kind = RECORD_EMPTY;
    out.number = 0;
    out.lineFeeds = 0;
    out.text = std::string_view();
    out.code = 'E';
    if (record.empty()) return;
    auto startsWith = [&](std::string_view prefix) { return record.substr(0, prefix.size()) == prefix; };
    char lead = record[0];
    bool other = lead == 'D' || lead == 'P' || lead == '*' || lead == 'J';  // (items are the most)
    if (other && startsWith("DEVICE")) {
        // Only the first record names the device.
        out.kind = firstRecord ? RECORD_DEVICE : RECORD_BROKEN;
        out.text = record.substr(6);
    } else if (other && startsWith("PAGE")) {
        out.kind = readPrintNumber(record.substr(4), out.number) && out.number >= 0 ? RECORD_PAGE
                                                                                   : RECORD_BROKEN;
    } else if (lead == '*') {
        out.kind = RECORD_COMMAND;
        out.text = record.substr(1);
    } else if (other && startsWith("JUS")) {
        char code = record.size() > 3 ? record[3] : 'E';
        if (code >= 'a' && code <= 'z') code = static_cast<char>(code - 'a' + 'A');
        out.kind = RECORD_JUSTIFICATION;
        out.code = (code == 'D' || code == 'R') ? 'D' : code == 'C' ? 'C' : 'E';
    } else {
        // (Commas found by hand: they are a few bytes from either end.)
        std::size_t n = record.size(), first = 0;
        while (first < n && record[first] != ',') ++first;
        std::size_t last = n - 1;
        while (last > first && record[last] != ',') --last;
        if (first >= n || first == last ||
            !readPrintNumber(record.substr(0, first), out.number) ||
            !readPrintNumber(record.substr(last + 1), out.lineFeeds) || out.number < 0 ||
            out.lineFeeds < 0) {
            out.kind = RECORD_BROKEN;
            return;
        }
        out.kind = RECORD_ITEM;
        out.text = record.substr(first + 1, last - first - 1);
    }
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
    for (std::string& line : page.lines) {
        std::size_t end = line.find_last_not_of(' ');
        line.resize(end == std::string::npos ? 0 : end + 1);
    }
    if (c.recordStarts && c.pendingStartValid) c.starts.push_back(c.pendingStart);
    c.finished.push_back(std::move(page));
    c.current = PrintPage();
}

// Writes an item's text on a line from cell `start` over what lies there,
// as the page shows it; nothing beyond MAX_LINE_WIDTH. Justification: "D"
// moves the text's trailing blanks to its front (the text ends where its
// field ends), "C" centres it in its own width; anything else leaves it as
// written. Control bytes show as blanks.
void paintItem(std::string& line, long start, std::string_view text, char justification) {
    if (start >= MAX_LINE_WIDTH) return;
    std::size_t from = static_cast<std::size_t>(start);
    std::size_t len = std::min<std::size_t>(text.size(), MAX_LINE_WIDTH - from);
    if (line.size() < from + len) line.resize(from + len, ' ');
    char* out = line.data() + from;
    std::size_t b = text.find_first_not_of(' ');
    if ((justification == 'D' || justification == 'C') && b != std::string_view::npos) {
        std::size_t core = text.find_last_not_of(' ') + 1 - b;
        std::size_t blanks = text.size() - core;
        std::size_t left = justification == 'D' ? blanks : blanks / 2;
        std::fill(out, out + len, ' ');
        for (std::size_t k = left; k < std::min(left + core, len); ++k) out[k] = text[b + k - left];
    } else {
        std::memcpy(out, text.data(), len);
    }
    for (std::size_t k = 0; k < len; ++k)
        if (isControlByte(static_cast<unsigned char>(out[k]))) out[k] = ' ';
}

// Whether a raw command (what follows "*") is `name` (upper case), blanks
// around it and case aside.
bool commandIs(std::string_view command, std::string_view name) {
    std::size_t b = command.find_first_not_of(' ');
    if (b == std::string_view::npos) return name.empty();
    command = command.substr(b, command.find_last_not_of(' ') - b + 1);
    if (command.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char ch = command[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch != name[i]) return false;
    }
    return true;
}

void placeItem(PrintCursor& c, long column, std::string_view rawText, long lineFeeds) {
    LayoutState& s = c.state;
    bool full = (s.pageLength > 0 && s.line >= s.pageLength) || s.line >= MAX_PAGE_LINES;
    if (full) {
        endPage(c);
        beginPage(c, c.recordOffset);
    }
    s.pageHasContent = true;
    ItemCells cells = itemCells(column, s.column, rawText.size());
    PrintPage& page = c.current;
    std::size_t row = static_cast<std::size_t>(s.line);
    if (page.lines.size() <= row) {
        page.lines.resize(row + 1);
        page.condensed.resize(row + 1, false);
    }
    page.condensed[row] = s.condensed;
    paintItem(page.lines[row], cells.start, rawText, s.justification);
    if (c.keepItemStarts && cells.start < MAX_LINE_WIDTH) {
        page.itemStarts.push_back({static_cast<int>(row), static_cast<int>(cells.start)});
    }
    if (lineFeeds != 0) {
        s.line = static_cast<int>(std::min<long>(s.line + lineFeeds, MAX_PAGE_LINES));
        s.column = 0;
        s.justification = 'E';
    } else {
        s.column = static_cast<int>(cells.next);
    }
}

void layoutRecord(PrintCursor& c, std::string_view record) {
    LayoutState& s = c.state;
    if (record.empty()) return;
    PrintRecord r;
    readPrintRecord(record, s.firstRecord, r);
    s.firstRecord = false;
    switch (r.kind) {
    case RECORD_EMPTY:
        break;
    case RECORD_DEVICE:
        c.device = std::string(r.text);
        c.deviceFound = true;
        break;
    case RECORD_BROKEN:
        ++c.skippedRecords;
        break;
    case RECORD_PAGE:
        if (s.pageHasContent) endPage(c);
        s.pageLength = static_cast<int>(std::min<long>(r.number, MAX_PAGE_LINES));
        beginPage(c, c.offset);
        break;
    case RECORD_COMMAND:
        if (commandIs(r.text, "@E")) {
            s.condensed = false;
            s.justification = 'E';
        } else if (commandIs(r.text, "Q")) {
            s.condensed = true;
        }
        // Other printer commands have no meaning for these outputs.
        break;
    case RECORD_JUSTIFICATION:
        s.justification = r.code;
        break;
    case RECORD_ITEM:
        placeItem(c, r.number, r.text, r.lineFeeds);
        break;
    }
}

// Lays out one more record; at the end of the data ends the last page.
void step(PrintCursor& c) {
    std::string_view record;
    bool tooLong = false;
    c.recordOffset = c.offset;
    if (!readRecord(c, c.recordBuffer, record, tooLong)) {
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

// Makes the block hold the byte at reader.offset; false at the end of the
// part or when the file cannot be read.
bool readerBytes(RecordReader& r) {
    if (r.offset >= r.end) return false;
    if (r.data && r.offset >= r.blockOffset &&
        r.offset - r.blockOffset < static_cast<std::int64_t>(r.size))
        return true;
    std::int64_t blockSize = std::max<std::int64_t>(1, r.blockSize);
    std::int64_t start = std::max(r.floor, std::min(r.offset, r.end - blockSize));
    std::int64_t stop = std::min(start + blockSize, r.source->size);
    r.block.resize(static_cast<std::size_t>(stop - start));
    std::size_t got = 0;
    if (platform::readAt(r.source->file, start, r.block.data(), r.block.size(), &got) != 0 ||
        static_cast<std::int64_t>(got) <= r.offset - start) {
        r.failed = true;
        r.data = nullptr;
        r.size = 0;
        return false;
    }
    r.block.resize(got);
    r.data = r.block.data();
    r.size = got;
    r.blockOffset = start;
    return true;
}

// The position of the first CR or LF of p[0, n), or n: eight bytes at a
// time (a byte equal to one of them leaves a zero byte in w ^ pattern, and
// the lowest byte flagged by the zero test is always a true one).
[[gnu::always_inline]] inline std::size_t lineEnd(const char* p, std::size_t n) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL, HIGHS = 0x8080808080808080ULL;
    constexpr std::uint64_t LFS = ONES * '\n', CRS = ONES * '\r';
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + k, 8);
        std::uint64_t a = w ^ LFS, b = w ^ CRS;
        std::uint64_t flags = ((a - ONES) & ~a & HIGHS) | ((b - ONES) & ~b & HIGHS);
        if (flags != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return k + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
            break;  // (the bytes one by one below)
        }
    }
    for (; k < n; ++k)
        if (p[k] == '\n' || p[k] == '\r') return k;
    return n;
}

// The next record of the part without its line end (a CR LF gives an empty
// record besides): one that starts or ends outside the block held. False at
// the end of the part or when the file cannot be read. A record longer than
// MAX_RECORD_LENGTH comes back empty with tooLong set.
bool nextRecordAcrossBlocks(RecordReader& r, std::string_view& record, bool& tooLong) {
    tooLong = false;
    r.pending.clear();
    bool cut = false;  // the record began in an earlier block
    while (readerBytes(r)) {
        std::size_t pos = static_cast<std::size_t>(r.offset - r.blockOffset);
        std::size_t avail = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(r.size) - static_cast<std::int64_t>(pos),
                                   r.end - r.offset));
        const char* p = r.data + pos;
        std::size_t k = lineEnd(p, avail);
        bool ends = k < avail;
        r.offset += static_cast<std::int64_t>(k + (ends ? 1 : 0));
        if (ends && p[k] == '\r' && k + 1 < avail && p[k + 1] == '\n') r.offset += 1;
        if (!cut && ends) {
            tooLong = k > MAX_RECORD_LENGTH;
            record = tooLong ? std::string_view() : std::string_view(p, k);
            return true;
        }
        cut = true;
        if (!tooLong) {
            if (r.pending.size() + k > MAX_RECORD_LENGTH) {
                tooLong = true;
                r.pending.clear();
            } else {
                r.pending.append(p, k);
            }
        }
        if (ends) break;
    }
    if (r.failed || !cut) return false;
    record = r.pending;  // the end of a cut record (or of the part)
    return true;
}

[[gnu::always_inline]] inline bool readNextRecord(RecordReader& r, std::string_view& record, bool& tooLong) {
    // The usual case: the record starts and ends in the block held.
    if (r.data && r.offset < r.end && r.offset >= r.blockOffset) {
        std::int64_t pos = r.offset - r.blockOffset;
        std::int64_t avail = std::min(static_cast<std::int64_t>(r.size) - pos, r.end - r.offset);
        if (avail > 0) {
            const char* p = r.data + pos;
            std::size_t n = static_cast<std::size_t>(avail);
            std::size_t k = lineEnd(p, n);
            if (k < n) {
                std::size_t used = k + 1;
                if (p[k] == '\r' && k + 1 < n && p[k + 1] == '\n') ++used;
                r.offset += static_cast<std::int64_t>(used);
                tooLong = k > MAX_RECORD_LENGTH;
                record = tooLong ? std::string_view() : std::string_view(p, k);
                return true;
            }
        }
    }
    return nextRecordAcrossBlocks(r, record, tooLong);
}

}  // namespace

bool parsePrintNumber(std::string_view text, long& value) { return readPrintNumber(text, value); }

void startRecords(RecordReader& r, ByteSource& source, std::int64_t from, std::int64_t to,
                  std::int64_t floor) {
    if (r.source != &source) {
        r.block.clear();
        r.data = nullptr;
        r.size = 0;
        r.blockOffset = 0;
    }
    r.source = &source;
    r.offset = from;
    r.end = std::min(to, source.size);
    r.floor = std::min(floor, from);
    r.pending.clear();
    r.failed = false;
    if (source.memory) {
        r.data = source.memory->data();
        r.size = source.memory->size();
        r.blockOffset = 0;
    }
}

int passItems(RecordReader& reader, const LayoutState& start,
              bool (*visit)(std::string_view text, void* context), void* context) {
    std::string_view record;
    bool tooLong = false;
    PrintRecord r;
    long column = start.column;
    char justification = start.justification;
    // Where the records of the current line begin, and the state there.
    std::int64_t lineOffset = reader.offset;
    long lineColumn = column;
    char lineJustification = justification;
    bool layingOut = false;  // the current line is being laid out
    bool layOutLines = false;  // a line overlapped: the next ones are laid out from their start
    std::string line;
    auto endLine = [&]() {
        bool goOn = !layingOut || visit(line, context);
        layingOut = layOutLines;
        line.clear();
        column = 0;
        lineOffset = reader.offset;
        lineColumn = 0;
        lineJustification = justification;
        return goOn;
    };
    while (readNextRecord(reader, record, tooLong)) {
        if (record.empty()) continue;
        readPrintRecord(record, false, r);
        switch (r.kind) {
        case RECORD_JUSTIFICATION:
            justification = r.code;
            break;
        case RECORD_COMMAND:
            if (commandIs(r.text, "@E")) justification = 'E';
            break;
        case RECORD_PAGE:
            if (!endLine()) return ITEMS_STOPPED;
            break;
        case RECORD_ITEM: {
            ItemCells cells = itemCells(r.number, column, r.text.size());
            if (!layingOut && cells.start < column) {
                // Over what the line holds: the line is read again from its
                // first record and laid out.
                layingOut = layOutLines = true;
                line.clear();
                reader.offset = lineOffset;
                column = lineColumn;
                justification = lineJustification;
                continue;
            }
            if (layingOut) {
                paintItem(line, cells.start, r.text, justification);
            } else if (!visit(r.text, context)) {
                return ITEMS_STOPPED;
            }
            if (r.lineFeeds != 0) {
                justification = 'E';
                if (!endLine()) return ITEMS_STOPPED;
            } else {
                column = cells.next;
            }
            break;
        }
        default:
            break;
        }
    }
    if (reader.failed) return ITEMS_UNREADABLE;
    return endLine() ? ITEMS_DONE : ITEMS_STOPPED;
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
