// Finding a text in a laid-out listing, in either direction, regardless of
// case and accents (the module's own folding: an accented letter matches its
// plain capital).
//
// Pages are not laid out one by one to be searched: the texts of each page's
// items are read from the print file, folded the same way and put end to end
// without their edge blanks (record framing and columns left out), and only
// a page whose stream holds the longest blank-free piece of the text is laid
// out to confirm the match and place it. A word split over items that abut
// on the page ("GARC" followed by "IA" at the next column) is whole in that
// stream. From a line whose items overlap or go back leftwards on, the
// stream gets the page's lines as laid out instead, so nothing the page
// shows is missed.
#pragma once
#include <cstdint>
#include <string>

#include "layout.h"

namespace qubprint {

// Bytes of the print file read at a time by a search (a setting so that
// tests can make blocks small).
extern std::int64_t findBlockSize;

// A byte folded for comparison: letters to their plain capital, control
// bytes to a blank, anything else as it is.
unsigned char foldForFind(unsigned char byte);
std::string foldForFind(const std::string& text);

struct FindHit {
    int page = -1;    // 0-based
    int line = 0;     // 0-based line of the page
    int column = 0;   // 0-based column of the line
};

// Searches the page's lines for the folded text, from (line, column)
// included, forwards or backwards (backwards: the last match that starts
// before or at it).
bool findInPage(const PrintPage& page, const std::string& folded, int line, int column, bool backward,
                FindHit& hit);

// Searches the document from `from` (a page, line and column, included),
// forwards to the end or backwards to the start; no wrapping. The page index
// is completed first when a forward search needs it. `page` is the page
// `from` names, already laid out. The hit's page is laid out into `found`.
bool findInDocument(PrintDocument& doc, const std::string& text, const FindHit& from, const PrintPage& page,
                    bool backward, FindHit& hit, PrintPage& found);

}  // namespace qubprint
