// Finding a text in the listing. See find.h.
#include "find.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string_view>

#include "text/packed.h"

namespace qubprint {

namespace {

constexpr std::int64_t FIND_BLOCK = 1 << 20;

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

// The folded bytes of the source from `from` to `to`.
bool readFolded(ByteSource& source, std::int64_t from, std::int64_t to, std::string& out) {
    out.resize(static_cast<std::size_t>(to - from));
    if (out.empty()) return true;
    if (source.memory) {
        std::memcpy(out.data(), source.memory->data() + from, out.size());
    } else {
        std::size_t got = 0;
        if (platform::readAt(source.file, from, out.data(), out.size(), &got) != 0) return false;
        out.resize(got);
    }
    const auto& table = foldTable();
    for (char& ch : out) ch = static_cast<char>(table[static_cast<unsigned char>(ch)]);
    return true;
}

std::int64_t pageOffset(const PrintDocument& doc, int page) {
    if (page >= static_cast<int>(doc.index.size())) return doc.source.size;
    return doc.index[static_cast<std::size_t>(page)].offset;
}

// The page whose records hold the byte at offset.
int pageAt(const PrintDocument& doc, std::int64_t offset) {
    auto it = std::upper_bound(doc.index.begin(), doc.index.end(), offset,
                               [](std::int64_t o, const PageStart& s) { return o < s.offset; });
    return static_cast<int>(it - doc.index.begin()) - 1;
}

bool findForward(PrintDocument& doc, const std::string& folded, const std::string& piece, int firstPage,
                 FindHit& hit, PrintPage& found) {
    int count = knownPageCount(doc);
    std::int64_t at = pageOffset(doc, firstPage);
    const std::int64_t end = doc.source.size;
    std::string block;
    while (firstPage < count && at < end) {
        std::int64_t to = std::min(end, at + FIND_BLOCK);
        if (!readFolded(doc.source, at, to, block)) return false;
        std::size_t pos = std::string_view(block).find(piece);
        if (pos == std::string::npos) {
            if (to >= end) return false;
            // The next block starts early enough to hold a piece cut here.
            at = std::max(at + 1, to - static_cast<std::int64_t>(piece.size()) + 1);
            continue;
        }
        int p = std::max(firstPage, pageAt(doc, at + static_cast<std::int64_t>(pos)));
        PrintPage page;
        if (readPage(doc, p, page) && findInPage(page, folded, 0, 0, false, hit)) {
            hit.page = p;
            found = std::move(page);
            return true;
        }
        firstPage = p + 1;
        at = pageOffset(doc, firstPage);
    }
    return false;
}

bool findBackward(PrintDocument& doc, const std::string& folded, const std::string& piece, int lastPage,
                  FindHit& hit, PrintPage& found) {
    if (lastPage < 0) return false;
    std::int64_t start = pageOffset(doc, 0);
    std::int64_t end = pageOffset(doc, lastPage + 1);
    std::string block;
    while (end > start) {
        std::int64_t from = std::max(start, end - FIND_BLOCK);
        if (!readFolded(doc.source, from, end, block)) return false;
        std::size_t pos = std::string_view(block).rfind(piece);
        if (pos == std::string::npos) {
            if (from <= start) return false;
            end = std::min(end - 1, from + static_cast<std::int64_t>(piece.size()) - 1);
            continue;
        }
        int p = std::min(lastPage, pageAt(doc, from + static_cast<std::int64_t>(pos)));
        if (p < 0) return false;
        PrintPage page;
        if (readPage(doc, p, page) &&
            findInPage(page, folded, static_cast<int>(page.lines.size()) - 1, INT_MAX, true, hit)) {
            hit.page = p;
            found = std::move(page);
            return true;
        }
        lastPage = p - 1;
        end = pageOffset(doc, p);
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
