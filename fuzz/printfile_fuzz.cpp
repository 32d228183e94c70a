// The print file reader and layout on arbitrary bytes: every page read in
// sequence must equal the same page read again from the page index, find
// must stop where a search through every laid-out page first shows a piece
// of the last page's text, and the viewer must draw any of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "find.h"
#include "layout.h"
#include "output.h"
#include "viewer.h"

using namespace qubprint;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    PrintDocument doc;
    openPrintText(doc, text);
    std::vector<std::string> pages;
    std::vector<PrintPage> laidOut;
    PrintCursor cursor;
    startCursor(cursor, doc.source);
    PrintPage page;
    bool whole = false;
    while (pages.size() < 200) {
        if (!nextPage(cursor, page)) {
            whole = true;
            break;
        }
        std::string t = pageToUtf8(page);
        for (const std::string& line : page.lines) foldForFind(line);
        pages.push_back(t);
        laidOut.push_back(page);
    }
    for (std::size_t n = pages.size(); n-- > 0;) {
        PrintPage again;
        if (!readPage(doc, static_cast<int>(n), again) || pageToUtf8(again) != pages[n]) std::abort();
    }
    // A piece of the last line of the last page that has text.
    std::string wanted;
    for (std::size_t n = laidOut.size(); whole && n-- > 0 && wanted.empty();) {
        for (std::size_t l = laidOut[n].lines.size(); l-- > 0 && wanted.empty();) {
            std::string line = foldForFind(laidOut[n].lines[l]);
            std::size_t at = line.find_first_not_of(' ');
            if (at != std::string::npos) wanted = line.substr(at + (line.size() - at) / 2, 3);
        }
    }
    if (!wanted.empty() && wanted.find_first_not_of(' ') != std::string::npos) {
        FindHit first, hit;
        for (std::size_t n = 0; n < laidOut.size() && first.page < 0; ++n)
            if (findInPage(laidOut[n], wanted, 0, 0, false, first)) first.page = static_cast<int>(n);
        PrintPage found;
        FindHit from;
        from.page = 0;
        if (first.page < 0 || !findInDocument(doc, wanted, from, laidOut[0], false, hit, found) ||
            hit.page != first.page || hit.line != first.line || hit.column != first.column)
            std::abort();
    }
    Viewer v;
    startViewer(v, doc, "", 6, 20);
    CellGrid grid;
    for (int key : {KC_RIGHT, KC_DOWN, KC_END, KC_PGUP, KC_LEFT}) {
        viewerKey(v, key);
        renderViewer(v, grid);
    }
    closePrintDocument(doc);
    return 0;
}
