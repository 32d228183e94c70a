// The print file reader and layout on arbitrary bytes: every page read in
// sequence must equal the same page read again from the page index, and the
// viewer must draw any of them.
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
    PrintCursor cursor;
    startCursor(cursor, doc.source);
    PrintPage page;
    while (nextPage(cursor, page) && pages.size() < 200) {
        std::string t = pageToUtf8(page);
        for (const std::string& line : page.lines) foldForFind(line);
        pages.push_back(t);
    }
    for (std::size_t n = pages.size(); n-- > 0;) {
        PrintPage again;
        if (!readPage(doc, static_cast<int>(n), again) || pageToUtf8(again) != pages[n]) std::abort();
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
