// Finding a text in a laid-out listing, in either direction, regardless of
// case and accents (the module's own folding: an accented letter matches its
// plain capital).
//
// Pages are not laid out one by one to be searched: the print file's bytes
// between two page starts are searched first (folded the same way), and only
// a page whose records hold the longest blank-free piece of the text is laid
// out to confirm the match and place it. A piece is found when one item of
// the print file writes it whole; the module writes every field as one item.
#pragma once
#include <string>

#include "layout.h"

namespace qubprint {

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
