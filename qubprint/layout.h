// The print file read back and laid out: its records (DEVICE, PAGE, items,
// raw commands, justification codes) become pages of text lines. The file is
// read as a stream: pages come out one by one, and a page index built while
// scanning lets the viewer jump to any page without keeping the listing in
// memory. The rules are described in qubprint/README.md.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace qubprint {

// Limits that keep a broken or hostile print file from exhausting memory.
constexpr int MAX_LINE_WIDTH = 1024;    // cells of a line; text beyond is cut
constexpr int MAX_PAGE_LINES = 1000;    // lines of a page; beyond it a page break
constexpr std::size_t MAX_RECORD_LENGTH = 64 * 1024;  // longer records are skipped

// One laid-out page: text lines in code page 850, trailing blanks removed.
struct PrintPage {
    std::vector<std::string> lines;
    std::vector<bool> condensed;  // per line: written in condensed print
    int pageLength = 0;           // length from its page record (0 = none)
    // Where each item starts (line and cell, 0-based), in the order they
    // were written; only for a cursor that keeps them (the spreadsheets).
    // Items of lines past the page's last line are left in.
    struct ItemStart {
        int line = 0;
        int cell = 0;
    };
    std::vector<ItemStart> itemStarts;
};

// Where the bytes come from: a file (read in blocks) or a text in memory.
struct ByteSource {
    platform::File file;
    const std::string* memory = nullptr;
    std::int64_t size = 0;
};

// Layout state between records. Plain values, so that it can be saved at the
// start of every page and restored to read that page again.
struct LayoutState {
    int pageLength = 0;       // 0: pages not limited by a length
    int line = 0;             // line advances since the page began
    int column = 0;           // 0-based cell after the last item on the line
    char justification = 'E'; // E left, D right, C centred (until the line ends)
    bool condensed = false;   // "q" seen since the last "@e"
    bool pageHasContent = false;
    bool firstRecord = true;
};

// Where a page starts: the record that starts it and the state before it.
struct PageStart {
    std::int64_t offset = 0;
    LayoutState state;
};

// Reads records from a source and lays them out, page by page.
struct PrintCursor {
    ByteSource* source = nullptr;
    std::int64_t offset = 0;        // of the next byte to read
    std::string block;              // read-ahead
    std::int64_t blockOffset = 0;   // file offset of block[0]
    std::string recordBuffer;       // a record that spans two blocks
    LayoutState state;
    PrintPage current;              // the page being filled
    std::vector<PrintPage> finished;  // pages ended, not yet taken
    std::vector<PageStart> starts;    // the start of every page ended so far
    PageStart pendingStart;           // the start of the page being filled
    bool pendingStartValid = false;
    bool recordStarts = false;        // fill `starts` (the scanning pass)
    std::int64_t recordOffset = 0;    // offset of the record being laid out
    bool atEnd = false;
    long skippedRecords = 0;
    std::string device;              // text of the DEVICE record
    bool deviceFound = false;
    bool keepItemStarts = false;     // fill PrintPage::itemStarts (set after startCursor)
};

// A print file opened for reading.
struct PrintDocument {
    ByteSource source;
    std::string device;             // DEVICE text as written (untrimmed)
    bool deviceFound = false;
    std::vector<PageStart> index;   // page starts found so far
    PrintCursor scanner;            // the pass that builds the index
    bool scanComplete = false;
    long skippedRecords = 0;        // final once scanComplete
    bool deviceWasMissing = false;
};

enum OpenStatus { OPEN_OK = 0, OPEN_MISSING = 1, OPEN_UNREADABLE = 2 };

// Opens the print file (system path) or a text in memory (which the caller
// keeps alive while the document is open); reads its first record to learn
// the device. openPrintDocument returns an OpenStatus.
int openPrintDocument(PrintDocument& doc, const std::string& systemPath);
void openPrintText(PrintDocument& doc, const std::string& text);
void closePrintDocument(PrintDocument& doc);

// Extends the page index by up to maxPages pages; returns true once the whole
// file has been scanned (then the page count and skipped count are final).
bool scanPages(PrintDocument& doc, int maxPages);
int knownPageCount(const PrintDocument& doc);

// Lays out page n (0-based) from its saved start. False when there is no
// such page (scanning as far as needed first).
bool readPage(PrintDocument& doc, int n, PrintPage& page);

// Sequential reading from the first page: starts a cursor, then hands out
// each page in order. False at the end.
void startCursor(PrintCursor& cursor, ByteSource& source);
bool nextPage(PrintCursor& cursor, PrintPage& page);

// Parses a number in print number form (blanks, optional sign, digits,
// blanks). False when the text is not such a number.
bool parsePrintNumber(std::string_view text, long& value);

// Reads the records of part of a source one after another without laying
// them out, for quick passes over many pages. It reads the source in blocks
// of `blockSize` bytes (a file) and keeps the last block, so that the next
// part read from it costs nothing.
struct RecordReader {
    ByteSource* source = nullptr;
    std::int64_t offset = 0;       // of the next byte to read
    std::int64_t end = 0;          // of the part being read
    std::int64_t floor = 0;        // a new block may start this early
    std::int64_t blockSize = 1 << 20;
    std::string block;             // bytes of a file from blockOffset
    const char* data = nullptr;    // the bytes from blockOffset (file or memory)
    std::size_t size = 0;
    std::int64_t blockOffset = 0;
    std::string pending;           // a record cut by the edge of a block
    bool failed = false;           // the file could not be read
};

// A quick pass over the items of part of the print file (a page), laying
// out as little as it can: from the layout state at its start, hands `visit`
// the texts of each line's items in file order while they lie left to right
// without overlapping (the line then shows them in that order, with blanks
// between those that do not abut); a line with an item placed over what it
// holds or further left is read again and laid out, and so are the next
// lines of the part: `visit` gets those lines as shown instead. Stops with
// ITEMS_STOPPED when `visit` returns false.
enum ItemPass { ITEMS_DONE, ITEMS_STOPPED, ITEMS_UNREADABLE };
int passItems(RecordReader& reader, const LayoutState& start,
              bool (*visit)(std::string_view text, void* context), void* context);

// Starts reading the records of [from, to). A block read for it starts at
// `floor` (<= from) or later, as far back as lets it end at `to` (a pass
// going backwards reads the pages before in the same block).
void startRecords(RecordReader& reader, ByteSource& source, std::int64_t from, std::int64_t to,
                  std::int64_t floor);

// The device text with blanks trimmed and letters in upper case.
std::string normalisedDevice(const std::string& device);

}  // namespace qubprint
