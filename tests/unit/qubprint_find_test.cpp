// Finding in the listing (folding, both directions, across pages, what the
// print file's raw bytes hold but the laid-out page does not, words that
// items write in parts, reading in blocks), the viewer's
// find, go-to-page and help keys, and outputs stopped by their progress
// procedure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "find.h"
#include "layout.h"
#include "messages.h"
#include "output.h"
#include "platform/files.h"
#include "viewer.h"

using namespace qubprint;

namespace {

// `pages` pages of 50 lines "R<page>-<line>" at column 1 and a filler item at
// column 20; the extra records go on the page given.
std::string listing(int pages, int extraPage = -1, const std::string& extra = "") {
    std::string s = "DEVICE\r\n";
    for (int p = 1; p <= pages; ++p) {
        s += "PAGE 66 \r\n";
        if (p == extraPage) s += extra;
        for (int l = 1; l <= 50; ++l)
            s += " 1 ,R" + std::to_string(p) + "-" + std::to_string(l) + ", 0 \r\n 20 ,OMPLIMENT DE LA L\xD6NIA, 1 \r\n";
    }
    return s;
}

bool find(PrintDocument& doc, const std::string& text, int page, int line, int column, bool backward,
          FindHit& hit) {
    PrintPage current, found;
    if (!readPage(doc, page, current)) return false;
    FindHit from;
    from.page = page;
    from.line = line;
    from.column = column;
    return findInDocument(doc, text, from, current, backward, hit, found);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(QubprintFind, FoldsCaseAndAccentsAsTheModuleDoes) {
    EXPECT_EQ(foldForFind("Caf\x82 pla\x87" "a \xB7" "ngel ni\xA4o"), "CAFE PLACA ANGEL NINO");
    EXPECT_EQ(foldForFind("1.234'50 [x]\t"), "1.234'50 [X] ");  // other characters kept, controls blank
}

TEST(QubprintFind, FindsAcrossPagesInBothDirections) {
    const std::string words = " 60 ,CAF\x90 DEL CENTRE, 1 \r\n 60 ,12 A, 1 \r\n";
    struct Case {
        const char* name;
        std::string text;
        int fromPage, fromLine, fromColumn;
        bool backward;
        int page, line, column;  // page -1: not found
    };
    const std::vector<Case> cases = {
        {"forwards to a later page, accents and case folded", "cafe del", 0, 0, 0, false, 6, 0, 59},
        {"backwards to an earlier page", "Caf\x82", 9, 10, 0, true, 6, 0, 59},
        {"a later match on the same line", "RE", 6, 0, 60, false, 6, 0, 72},
        {"backwards on the same line, before the column", "e", 6, 0, 64, true, 6, 0, 62},
        {"text spanning two items on a line", "r1-10" + std::string(14, ' ') + "ompliment", 0, 0, 0, false, 0, 9, 0},
        {"forwards, nothing after the last match", "cafe", 6, 0, 60, false, -1, 0, 0},
        {"backwards, nothing before the first page", "cafe", 5, 49, 200, true, -1, 0, 0},
        {"a column number in the print file is not text", " 60 ,", 0, 0, 0, false, -1, 0, 0},
        {"blanks only look for nothing", "   ", 0, 0, 0, false, -1, 0, 0},
        {"the last page from the first", "R12-50", 0, 0, 0, false, 11, 49, 0},
        {"the first page from the last", "R1-1 ", 11, 49, 200, true, 0, 0, 0},
    };
    std::string text = listing(12, 7, words);
    PrintDocument doc;
    openPrintText(doc, text);
    for (const auto& c : cases) {
        FindHit hit;
        bool found = find(doc, c.text, c.fromPage, c.fromLine, c.fromColumn, c.backward, hit);
        ASSERT_EQ(found, c.page >= 0) << c.name;
        if (!found) continue;
        EXPECT_EQ(hit.page, c.page) << c.name;
        EXPECT_EQ(hit.line, c.line) << c.name;
        EXPECT_EQ(hit.column, c.column) << c.name;
    }
}

TEST(QubprintFind, TextOverwrittenOnThePageIsNotFound) {
    // The print file holds "SECRET", but a later item covers it.
    std::string text = listing(3, 2, " 40 ,SECRET, 0 \r\n 40 ,XXXXXX, 1 \r\n");
    PrintDocument doc;
    openPrintText(doc, text);
    FindHit hit;
    EXPECT_FALSE(find(doc, "secret", 0, 0, 0, false, hit));
    EXPECT_TRUE(find(doc, "xxxxxx", 0, 0, 0, false, hit));
    EXPECT_EQ(hit.page, 1);
}

TEST(QubprintFind, LongFileSearchedInBlocksFindsEveryPageInOrder) {
    // About 3 MB: the search reads the file in blocks of 1 MB.
    char tmpl[] = "/tmp/qubprint_find_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/qubprint.tmp";
    std::ofstream(path, std::ios::binary) << listing(600);
    PrintDocument doc;
    ASSERT_EQ(openPrintDocument(doc, path), OPEN_OK);
    int page = 0, line = 0, column = 0, count = 0;
    FindHit hit;
    while (find(doc, "-50 ", page, line, column, false, hit)) {  // the 50th line of each page
        ASSERT_EQ(hit.page, count) << count;
        page = hit.page;
        line = hit.line;
        column = hit.column + 1;
        ++count;
    }
    EXPECT_EQ(count, 600);
    // Backwards from the start of each page: the last line of the one before.
    page = 599;
    while (find(doc, "r", page, 0, -1, true, hit)) {
        ASSERT_EQ(hit.page, page - 1);
        EXPECT_EQ(hit.line, 49);
        page = hit.page;
    }
    EXPECT_EQ(page, 0);
    closePrintDocument(doc);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(QubprintFind, FindsWhatThePageShowsWhateverTheItemsThatWriteIt) {
    // The records go on the third page (index 2), as its first line; the
    // search runs forwards from the first page and backwards from the last.
    struct Case {
        const char* name;
        std::string records;
        std::string text;
        int column;  // 0-based column of the match on line 0; -1: not on the page
    };
    const std::vector<Case> cases = {
        {"one item", " 40 ,GARCIA, 1 \r\n", "garcia", 39},
        {"two items at abutting columns", " 40 ,GARC, 0 \r\n 44 ,IA, 1 \r\n", "garcia", 39},
        {"the second at column 0", " 40 ,GARC, 0 \r\n 0 ,IA, 1 \r\n", "garcia", 39},
        {"split after the first letter", " 40 ,G, 0 \r\n 41 ,ARCIA, 1 \r\n", "garcia", 39},
        {"split before the last letter", " 40 ,GARCI, 0 \r\n 0 ,A, 1 \r\n", "garcia", 39},
        {"three items", " 40 ,GA, 0 \r\n 42 ,RC, 0 \r\n 44 ,IA, 1 \r\n", "garcia", 39},
        {"folded across items", " 40 ,Garc, 0 \r\n 0 ,\xD6" "a, 1 \r\n", "GARC\xA1" "A", 39},
        {"the text with a blank, split in both words",
         " 40 ,JOAN GARC, 0 \r\n 0 ,IA PI, 0 \r\n 0 ,NA, 1 \r\n", "joan garcia pina", 39},
        {"right-justified first part (its blanks move to the front)",
         "JUSD\r\n 38 ,  GARC, 0 \r\n 44 ,IA, 1 \r\n", "garcia", 39},
        {"centred second part (its one blank moves behind it)", " 40 ,GARC, 0 \r\nJUSC\r\n 44 , IA, 1 \r\n",
         "garcia", 39},
        {"later item over an earlier one", " 40 ,GARXIA, 0 \r\n 43 ,C, 1 \r\n", "garcia", 39},
        {"items written right to left", " 44 ,IA, 0 \r\n 40 ,GARC, 1 \r\n", "garcia", 39},
        {"right-justified over an earlier item", " 40 ,XXXXXX, 0 \r\nJUSD\r\n 40 ,GARC  , 0 \r\n 0 ,IA, 1 \r\n",
         "garcia", 41},
        {"the cut end of a line", " 1021 ,GARCIA, 1 \r\n", "garc", 1020},
        // The item texts run together where the page has blanks or a line
        // end between them: the layout rejects these.
        {"a blank between the items", " 40 ,GARC, 0 \r\n 45 ,IA, 1 \r\n", "garcia", -1},
        {"blanks that stay in the item", " 40 ,GARC, 0 \r\n 0 ,  IA, 1 \r\n", "garcia", -1},
        {"right-justified, so the blanks come between",
         " 40 ,GARC, 0 \r\nJUSD\r\n 0 ,  IA, 1 \r\n", "garcia", -1},
        {"the parts on two lines", " 40 ,GARC, 1 \r\n 1 ,IA, 1 \r\n", "garcia", -1},
        {"the second part beyond the line's end", " 1021 ,GARC, 0 \r\n 0 ,IA, 1 \r\n", "garcia", -1},
        {"the first part overwritten", " 40 ,GARC, 0 \r\n 44 ,IA, 0 \r\n 40 ,XXXX, 1 \r\n", "garcia", -1},
    };
    for (const auto& c : cases) {
        std::string text = listing(5, 3, c.records);
        PrintDocument doc;
        openPrintText(doc, text);
        for (bool backward : {false, true}) {
            FindHit hit;
            bool found = backward ? find(doc, c.text, 4, 49, 200, true, hit) : find(doc, c.text, 0, 0, 0, false, hit);
            ASSERT_EQ(found, c.column >= 0) << c.name << (backward ? ", backwards" : ", forwards");
            if (!found) continue;
            EXPECT_EQ(hit.page, 2) << c.name << (backward ? ", backwards" : ", forwards");
            EXPECT_EQ(hit.line, 0) << c.name << (backward ? ", backwards" : ", forwards");
            EXPECT_EQ(hit.column, c.column) << c.name << (backward ? ", backwards" : ", forwards");
        }
    }
}

TEST(QubprintFind, FindsTheSameMatchAsSearchingEveryLaidOutPage) {
    // Small random print files (items at any column, overlapping or not,
    // justification codes, page records, all three line ends): a search from
    // the first page forwards and from the last page backwards must stop at
    // the first and the last place where the laid-out pages show the text,
    // as a search through every page would.
    std::mt19937 random(20261212);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::string letters = "AaB \xA0\x85\t";  // A, a, B, blank, two accented a, a control byte
    const char* ends[] = {"\r\n", "\n", "\r"};
    int searches = 0;
    for (int file = 0; file < 1500; ++file) {
        std::string text = "DEVICE\r\n";
        for (int r = pick(40); r-- > 0;) {
            int kind = pick(20);
            if (kind == 0) text += "PAGE " + std::to_string(pick(4));
            else if (kind == 1) text += std::string("JUS") + "EDC"[pick(3)];
            else if (kind == 2) text += "*@e";
            else {
                std::string item;
                for (int k = pick(5); k-- > 0;) item += letters[static_cast<std::size_t>(pick(static_cast<int>(letters.size())))];
                int column = pick(4) == 0 ? 0 : pick(5) == 0 ? 1020 + pick(6) : 1 + pick(8);
                text += " " + std::to_string(column) + " ," + item + ", " + std::to_string(pick(3) == 0 ? 1 + pick(2) : 0);
            }
            text += ends[pick(3)];
        }
        PrintDocument doc;
        openPrintText(doc, text);
        std::vector<PrintPage> pages;
        PrintPage page;
        for (int n = 0; readPage(doc, n, page); ++n) pages.push_back(page);
        if (pages.empty()) continue;
        for (int probe = 0; probe < 4; ++probe) {
            // A piece of a line that the pages show, at least one letter long.
            const PrintPage& from = pages[static_cast<std::size_t>(pick(static_cast<int>(pages.size())))];
            if (from.lines.empty()) continue;
            std::string line = foldForFind(from.lines[static_cast<std::size_t>(pick(static_cast<int>(from.lines.size())))]);
            if (line.find_first_not_of(' ') == std::string::npos) continue;
            std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(line.size())));
            std::string wanted = line.substr(at, 1 + static_cast<std::size_t>(pick(4)));
            if (wanted.find_first_not_of(' ') == std::string::npos) continue;
            ++searches;
            FindHit first, last, hit;
            for (std::size_t n = 0; n < pages.size() && first.page < 0; ++n)
                if (findInPage(pages[n], wanted, 0, 0, false, first)) first.page = static_cast<int>(n);
            for (std::size_t n = pages.size(); n-- > 0 && last.page < 0;)
                if (findInPage(pages[n], wanted, static_cast<int>(pages[n].lines.size()) - 1, INT_MAX, true, last))
                    last.page = static_cast<int>(n);
            ASSERT_GE(first.page, 0);
            std::string shown = "\"" + wanted + "\" in\n" + text;
            ASSERT_TRUE(find(doc, wanted, 0, 0, 0, false, hit)) << shown;
            EXPECT_EQ(std::make_tuple(hit.page, hit.line, hit.column), std::make_tuple(first.page, first.line, first.column))
                << shown;
            int lastPage = static_cast<int>(pages.size()) - 1;
            ASSERT_TRUE(find(doc, wanted, lastPage, static_cast<int>(pages.back().lines.size()) - 1, INT_MAX, true, hit))
                << shown;
            EXPECT_EQ(std::make_tuple(hit.page, hit.line, hit.column), std::make_tuple(last.page, last.line, last.column))
                << shown;
        }
        closePrintDocument(doc);
    }
    EXPECT_GT(searches, 1000);  // the files were not all empty
}

TEST(QubprintFind, APageWithMoreTextThanIsSearchedAtOnceHidesNoWord) {
    // A page of many long lines: its item texts are searched in parts of
    // 256 KiB that overlap by the piece, wherever the word falls.
    const std::size_t part = 256 * 1024;
    for (std::size_t before = part - 6; before <= part + 2; ++before) {
        std::string page = "PAGE 0\r\n";
        for (std::size_t left = before; left > 0;) {
            std::size_t n = std::min<std::size_t>(left, 1000);
            page += " 1 ," + std::string(n, 'X') + ", 1 \r\n";
            left -= n;
        }
        page += " 5 ,GARC, 0 \r\n 0 ,IA, 1 \r\n";
        std::string text = listing(2) + page + "PAGE 66\r\n 1 ,LAST, 1 \r\n";
        PrintDocument doc;
        openPrintText(doc, text);
        FindHit hit;
        ASSERT_TRUE(find(doc, "garcia", 0, 0, 0, false, hit)) << before;
        EXPECT_EQ(hit.page, 2) << before;
        EXPECT_EQ(hit.column, 4) << before;
        ASSERT_TRUE(find(doc, "garcia", 3, 0, 0, true, hit)) << before;
        EXPECT_EQ(hit.page, 2) << before;
    }
}

TEST(QubprintFind, WordsSplitOverItemsAreFoundWhateverTheBlockEdges) {
    // A file read in blocks of a few bytes cuts records, CR LF pairs and the
    // words anywhere; a record too long to be laid out is left out however
    // its blocks fall; a line read again to be laid out (its items overlap)
    // may start blocks before.
    char tmpl[] = "/tmp/qubprint_find_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/qubprint.tmp";
    std::string tooLong = " 1 ," + std::string(MAX_RECORD_LENGTH, 'Z') + "LOST, 1 \r\n";
    std::ofstream(path, std::ios::binary)
        << listing(6, 2, tooLong + " 40 ,GARC, 0 \r\n 0 ,IA, 1 \r\n 20 ,FERRXNDIZ, 0 \r\n 24 ,A, 1 \r\n") +
               "PAGE 66\r 1 ,MAR, 0 \n 0 ,TINEZ, 1 ";
    const std::int64_t saved = findBlockSize;
    for (std::int64_t block : {1, 5, 64, 4096, 1 << 20}) {
        findBlockSize = block;
        PrintDocument doc;
        ASSERT_EQ(openPrintDocument(doc, path), OPEN_OK);
        FindHit hit;
        ASSERT_TRUE(find(doc, "garcia", 0, 0, 0, false, hit)) << block;
        EXPECT_EQ(hit.page, 1) << block;
        ASSERT_TRUE(find(doc, "garcia", 5, 0, 0, true, hit)) << block;
        EXPECT_EQ(hit.page, 1) << block;
        for (bool backward : {false, true}) {
            ASSERT_TRUE(find(doc, "ferrandiz", backward ? 5 : 0, 0, 0, backward, hit)) << block;
            EXPECT_EQ(std::make_tuple(hit.page, hit.line, hit.column), std::make_tuple(1, 1, 19)) << block;
        }
        // The last page: lone CR and LF line ends, no end to the last record.
        ASSERT_TRUE(find(doc, "martinez", 0, 0, 0, false, hit)) << block;
        EXPECT_EQ(hit.page, 6) << block;
        EXPECT_FALSE(find(doc, "zlost", 0, 0, 0, false, hit)) << block;
        closePrintDocument(doc);
    }
    findBlockSize = saved;
    std::system(("rm -rf '" + dir + "'").c_str());
}

namespace {

struct ViewerKeys : ::testing::Test {
    std::string text = listing(5, 4, " 100 ,PLA\x80" "A MAJOR, 1 \r\n");
    PrintDocument doc;
    Viewer v;
    CellGrid grid;
    void SetUp() override {
        openPrintText(doc, text);
        startViewer(v, doc, "", 25, 80);
    }
    void type(const std::string& keys) {
        for (char c : keys) viewerKey(v, static_cast<unsigned char>(c));
    }
    void enter() {
        viewerKey(v, KC_ENTER);
        ASSERT_TRUE(v.actionPending);
        runPendingAction(v);
    }
    std::string statusLine() {
        renderViewer(v, grid);
        return grid.rowText(24);
    }
};

}  // namespace

TEST_F(ViewerKeys, FindShowsTheMatchHighlightedAndF3GoesOn) {
    type("/");
    EXPECT_EQ(statusLine().rfind(" Cerca: _", 0), 0u) << statusLine();
    type("pla\x87" "a");
    enter();
    EXPECT_EQ(v.pageNumber, 3);
    EXPECT_EQ(v.left, 136 - 80);  // column 100 was off the screen
    renderViewer(v, grid);
    EXPECT_EQ(grid.rowText(0).substr(43, 7), "PLAÇA ");
    for (int c = 43; c < 48; ++c) EXPECT_EQ(grid.at(0, c).attr, v.statusAttr) << c;
    EXPECT_EQ(grid.at(0, 48).attr, v.normalAttr);
    EXPECT_EQ(grid.at(0, 42).attr, v.normalAttr);

    viewerKey(v, KC_HOME);
    v.findText.clear();
    type("?");
    EXPECT_EQ(statusLine().rfind(" Cerca enrere: _", 0), 0u) << statusLine();
    viewerKey(v, KC_END);  // not a character: not typed into the prompt
    type("r5-2");
    viewerKey(v, KC_ESCAPE);
    EXPECT_EQ(v.prompt, PROMPT_NONE);
    viewerKey(v, KC_END);
    type("?r4-1");
    enter();
    EXPECT_EQ(v.pageNumber, 3);
    EXPECT_EQ(v.match.line, 19);  // "R4-19", the last line holding "R4-1"
    viewerKey(v, static_cast<std::uint16_t>(KC_F3));  // on backwards
    ASSERT_TRUE(v.actionPending);
    runPendingAction(v);
    EXPECT_EQ(v.match.line, 18);
    type("/zzz");
    enter();
    EXPECT_NE(statusLine().find("No s'ha trobat: zzz"), std::string::npos) << statusLine();
    EXPECT_EQ(v.pageNumber, 3);  // stays where it was
}

TEST_F(ViewerKeys, GoToPageByGAndCtrlG) {
    struct Case {
        int key;
        const char* typed;
        int page;             // 0-based page shown afterwards
        const char* message;  // on the status line, or nullptr
    };
    const std::vector<Case> cases = {
        {'g', "3", 2, nullptr},
        {static_cast<std::uint16_t>(KC_CTRL_G), "5", 4, nullptr},
        {'G', "1", 0, nullptr},
        {'g', "x6", 0, "No hi ha la pàgina 6"},  // letters are not taken
        {'g', "0", 0, "No hi ha la pàgina 0"},
    };
    for (const auto& c : cases) {
        viewerKey(v, c.key);
        EXPECT_EQ(statusLine().rfind(" Ves a la pàgina: _", 0), 0u) << c.typed;
        type(c.typed);
        enter();
        EXPECT_EQ(v.pageNumber, c.page) << c.typed;
        if (c.message) {
            EXPECT_NE(statusLine().find(c.message), std::string::npos) << statusLine();
        }
    }
}

TEST_F(ViewerKeys, HelpListsTheKeysInTheSessionsLanguageAndCtrlCEnds) {
    struct Case {
        int language;
        const char* line;
    };
    const std::vector<Case> cases = {
        {0, "G, Ctrl+G        anar a una pàgina"},
        {1, "G, Ctrl+G        ir a una página"},
        {2, "G, Ctrl+G        ir a umha página"},
        {3, "G, Ctrl+G        anar a ua pagina"},
    };
    for (const auto& c : cases) {
        setMessageLanguage(c.language);
        viewerKey(v, static_cast<std::uint16_t>(KC_F1));
        renderViewer(v, grid);
        std::string all;
        for (int r = 0; r < 25; ++r) all += grid.rowText(r) + "\n";
        EXPECT_NE(all.find(c.line), std::string::npos) << all;
        viewerKey(v, 'x');  // any key: back to the listing
        EXPECT_FALSE(v.helpShown);
        EXPECT_FALSE(v.finished);
    }
    setMessageLanguage(0);
    viewerKey(v, static_cast<std::uint16_t>(KC_CTRL_C));
    EXPECT_TRUE(v.finished);
}

TEST_F(ViewerKeys, KeyHintsAreWholeOnAnyWidth) {
    for (int cols : {40, 60, 80, 100, 140}) {
        resizeViewer(v, 25, cols);
        std::string line = statusLine();
        EXPECT_NE(line.find("F1:Ajuda"), std::string::npos) << cols << ": " << line;
        // Every hint shown is whole: the line ends in blanks or a hint's end.
        const char* hints[] = {"F1:Ajuda", "Esc:Sortir", "/:Cerca", "G:Pàgina", "P:PDF", "T:Text", "X:XLSX", "C:CSV", "I:Imprimir"};
        std::string shown = line.substr(0, line.find_last_not_of(' ') + 1);
        bool endsWhole = false;
        for (const char* h : hints) endsWhole |= shown.size() >= std::string(h).size() &&
                                                 shown.compare(shown.size() - std::string(h).size(), std::string::npos, h) == 0;
        endsWhole |= shown.find("Fi ←→") != std::string::npos;
        EXPECT_TRUE(endsWhole) << cols << ": " << line;
    }
    resizeViewer(v, 25, 80);
    EXPECT_NE(statusLine().find("Esc:Sortir"), std::string::npos);
}

TEST(QubprintOutputProgress, StoppedOutputsLeaveTheEarlierFileAndNoOther) {
    char tmpl[] = "/tmp/qubprint_stop_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string text = listing(20);
    PrintDocument doc;
    openPrintText(doc, text);
    struct Counter {
        long calls = 0;
        long stopAt = 0;
    };
    auto progress = [](long pages, void* context) {
        Counter& c = *static_cast<Counter*>(context);
        ++c.calls;
        EXPECT_EQ(pages, c.calls);
        return pages < c.stopAt;
    };
    for (bool pdf : {true, false}) {
        std::string target = dir + (pdf ? "/old.pdf" : "/old.txt");
        std::ofstream(target) << "the earlier file";
        Counter counter;
        counter.stopAt = 3;
        long pages = 0;
        int rc = pdf ? writePdfFile(doc, target, &pages, progress, &counter)
                     : writeTextFile(doc, target, &pages, progress, &counter);
        EXPECT_EQ(rc, OUTPUT_CANCELLED) << pdf;
        EXPECT_EQ(counter.calls, 3) << pdf;
        EXPECT_EQ(readAll(target), "the earlier file") << pdf;
        counter = Counter();
        counter.stopAt = 1000;
        rc = pdf ? writePdfFile(doc, target, &pages, progress, &counter)
                 : writeTextFile(doc, target, &pages, progress, &counter);
        EXPECT_EQ(rc, OUTPUT_OK) << pdf;
        EXPECT_EQ(pages, 20) << pdf;
        EXPECT_NE(readAll(target), "the earlier file") << pdf;
    }
    // Nothing but the two targets is left in the directory.
    std::string listed;
    FILE* ls = popen(("ls -A '" + dir + "'").c_str(), "r");
    char buf[256];
    while (fgets(buf, sizeof buf, ls)) listed += buf;
    pclose(ls);
    EXPECT_EQ(listed, "old.pdf\nold.txt\n");
    std::system(("rm -rf '" + dir + "'").c_str());
}
