// Finding a text in the listing. See find.h.
#include "find.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

#include "text/packed.h"

namespace qubprint {

std::int64_t findBlockSize = 1 << 20;

namespace {

// The stream of a long page's item texts is searched in parts of this size.
constexpr std::size_t FIND_STREAM_LIMIT = 256 * 1024;

const std::array<unsigned char, 256>& foldTable() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            unsigned char folded = static_cast<unsigned char>(b);
            if (b < 32 || b == 127 || b == 255) {
                folded = ' ';  // as the layout shows them
            } else if (b >= 64 && b <= 237) {
                // Letters through the accent folding; other characters of
                // that range only to upper case (the accent folding would
                // blank them).
                folded = ACCENT_FOLD_TABLE[static_cast<std::size_t>(b - 64)];
                if (folded == ' ') folded = UPPER_CASE_TABLE[static_cast<std::size_t>(b - 64)];
            }
            t[static_cast<std::size_t>(b)] = folded;
        }
        return t;
    }();
    return table;
}

// The longest run of the text without blanks (what one item must hold).
std::string longestPiece(const std::string& folded) {
    std::string best;
    std::size_t i = 0;
    while (i < folded.size()) {
        std::size_t end = folded.find(' ', i);
        if (end == std::string::npos) end = folded.size();
        if (end - i > best.size()) best = folded.substr(i, end - i);
        i = end + 1;
    }
    return best;
}

std::int64_t pageOffset(const PrintDocument& doc, int page) {
    if (page >= static_cast<int>(doc.index.size())) return doc.source.size;
    return doc.index[static_cast<std::size_t>(page)].offset;
}

// Appends an item's text to the page's stream, folded, without the blanks at
// its edges: those are the only ones justification moves, and a piece of the
// text that runs from one item into the next abutting one runs from the end
// of one stripped text into the start of the other.
void appendItemText(std::string& stream, std::string_view text) {
    const auto& table = foldTable();
    std::size_t first = 0, last = text.size();
    while (first < last && table[static_cast<unsigned char>(text[first])] == ' ') ++first;
    while (last > first && table[static_cast<unsigned char>(text[last - 1])] == ' ') --last;
    std::size_t at = stream.size();
    stream.resize(at + (last - first));
    char* out = stream.data() + at;
    for (std::size_t k = first; k < last; ++k) *out++ = static_cast<char>(table[static_cast<unsigned char>(text[k])]);
}

// The stream of a page's item texts, searched as it grows.
struct ItemStream {
    std::string bytes;
    const std::string* piece = nullptr;
    bool found = false;
};

bool takeItemText(std::string_view text, void* context) {
    ItemStream& s = *static_cast<ItemStream*>(context);
    appendItemText(s.bytes, text);
    if (s.bytes.size() < FIND_STREAM_LIMIT) return true;
    // A long page is searched in parts that overlap by a piece.
    if (s.bytes.find(*s.piece) != std::string::npos) {
        s.found = true;
        return false;
    }
    s.bytes.erase(0, s.bytes.size() - (s.piece->size() - 1));
    return true;
}

// Whether page p may show the piece, from a quick pass over its records.
//
// While the items of a line are placed left to right without overlapping
// (what the module writes), the line shows their texts in file order with
// blanks between those that do not abut; so every blank-free run of the
// line is a run of the page's item texts put end to end, edge blanks
// stripped. Such a stream may also hold the piece where the page does not
// (items that do not abut, the end of one line and the start of the next):
// the layout of the page rejects those. A line whose items overlap or go
// back leftwards comes from the pass laid out, as it shows. False with
// `failed` set when the file cannot be read.
bool pageMayHold(PrintDocument& doc, int p, const std::string& piece, std::int64_t floor, RecordReader& reader,
                 ItemStream& stream, bool& failed) {
    startRecords(reader, doc.source, pageOffset(doc, p), pageOffset(doc, p + 1), floor);
    stream.bytes.clear();
    stream.piece = &piece;
    stream.found = false;
    int pass = passItems(reader, doc.index[static_cast<std::size_t>(p)].state, takeItemText, &stream);
    failed = pass == ITEMS_UNREADABLE;
    if (stream.found) return true;
    return !failed && stream.bytes.find(piece) != std::string::npos;
}

bool findForward(PrintDocument& doc, const std::string& folded, const std::string& piece, int firstPage,
                 FindHit& hit, PrintPage& found) {
    int count = knownPageCount(doc);
    RecordReader reader;
    reader.blockSize = findBlockSize;
    ItemStream stream;
    for (int p = std::max(0, firstPage); p < count; ++p) {
        bool failed = false;
        if (!pageMayHold(doc, p, piece, pageOffset(doc, p), reader, stream, failed)) {
            if (failed) return false;
            continue;
        }
        PrintPage page;
        if (readPage(doc, p, page) && findInPage(page, folded, 0, 0, false, hit)) {
            hit.page = p;
            found = std::move(page);
            return true;
        }
    }
    return false;
}

bool findBackward(PrintDocument& doc, const std::string& folded, const std::string& piece, int lastPage,
                  FindHit& hit, PrintPage& found) {
    RecordReader reader;
    reader.blockSize = findBlockSize;
    ItemStream stream;
    for (int p = std::min(lastPage, knownPageCount(doc) - 1); p >= 0; --p) {
        bool failed = false;
        // Blocks are read ending at the page, so that they hold the pages
        // before it too.
        if (!pageMayHold(doc, p, piece, pageOffset(doc, 0), reader, stream, failed)) {
            if (failed) return false;
            continue;
        }
        PrintPage page;
        if (readPage(doc, p, page) &&
            findInPage(page, folded, static_cast<int>(page.lines.size()) - 1, INT_MAX, true, hit)) {
            hit.page = p;
            found = std::move(page);
            return true;
        }
    }
    return false;
}

}  // namespace

unsigned char foldForFind(unsigned char byte) { return foldTable()[byte]; }

std::string foldForFind(const std::string& text) {
    std::string out = text;
    for (char& ch : out) ch = static_cast<char>(foldForFind(static_cast<unsigned char>(ch)));
    return out;
}

bool findInPage(const PrintPage& page, const std::string& folded, int line, int column, bool backward,
                FindHit& hit) {
    if (folded.empty()) return false;
    int lines = static_cast<int>(page.lines.size());
    if (!backward) {
        for (int l = std::max(0, line); l < lines; ++l) {
            std::string text = foldForFind(page.lines[static_cast<std::size_t>(l)]);
            std::size_t from = l == line ? static_cast<std::size_t>(std::max(0, column)) : 0;
            std::size_t pos = from > text.size() ? std::string::npos : text.find(folded, from);
            if (pos != std::string::npos) {
                hit.line = l;
                hit.column = static_cast<int>(pos);
                return true;
            }
        }
    } else {
        for (int l = std::min(line, lines - 1); l >= 0; --l) {
            if (l == line && column < 0) continue;
            std::string text = foldForFind(page.lines[static_cast<std::size_t>(l)]);
            std::size_t before = l == line ? static_cast<std::size_t>(column) : std::string::npos;
            std::size_t pos = text.rfind(folded, before);
            if (pos != std::string::npos) {
                hit.line = l;
                hit.column = static_cast<int>(pos);
                return true;
            }
        }
    }
    return false;
}

bool findInDocument(PrintDocument& doc, const std::string& text, const FindHit& from, const PrintPage& page,
                    bool backward, FindHit& hit, PrintPage& found) {
    std::string folded = foldForFind(text);
    std::string piece = longestPiece(folded);
    if (piece.empty()) return false;  // blanks only: nothing to look for
    if (findInPage(page, folded, from.line, from.column, backward, hit)) {
        hit.page = from.page;
        found = page;
        return true;
    }
    if (backward) return findBackward(doc, folded, piece, from.page - 1, hit, found);
    while (!scanPages(doc, 1000)) {}
    return findForward(doc, folded, piece, from.page + 1, hit, found);
}

}  // namespace qubprint
