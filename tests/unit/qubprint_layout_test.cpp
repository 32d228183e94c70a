// Layout of print files: golden renderings of small listings and the
// handling of broken input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout.h"
#include "output.h"

using namespace qubprint;

namespace {

// Every line, the last one included, gets the terminator (CR LF unless told otherwise), so a text
// with no line end after its last record has to be written out by hand.
std::string records(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string out;
    for (const auto& l : lines) out += l + end;
    return out;
}

// Every page in order, pages separated by a form feed, lines ended by "\n".
std::string render(const std::string& text, long* skipped = nullptr, int* pages = nullptr) {
    // Walks the whole listing the way a viewer would: open the text, start one cursor at the
    // document's source, and take pages until nextPage says there are no more.
    PrintDocument doc;
    openPrintText(doc, text);
    PrintCursor cursor;
    startCursor(cursor, doc.source);
    PrintPage page;
    std::string out;
    int count = 0;
    while (nextPage(cursor, page)) {
        // A form feed goes before every page except the first, so a one-page listing has no feed
        // and a listing with no pages renders as "".
        if (count++ > 0) out += "\f";
        out += pageToUtf8(page);
    }
    // Read only after the loop, because the cursor keeps counting broken records for as long as it
    // reads.
    if (skipped) *skipped = cursor.skippedRecords;
    if (pages) *pages = count;
    closePrintDocument(doc);
    return out;
}

// Columns are 1-based, so col(13, "X") gives twelve blanks and then X; n must be at least 1.
std::string col(int n, const std::string& text) { return std::string(n - 1, ' ') + text; }

// The name goes out with every failed expectation, to tell which case broke; input holds bare
// records with no line ends.
struct GoldenCase {
    const char* name;
    std::vector<std::string> input;
    std::string expected;
};

}  // namespace

TEST(QubprintLayout, GoldenRenderings) {
    // Each item record is column, text and lines to advance. In "one page", HELLO (5 bytes) at
    // column 1 with 0 keeps the line open; WORLD at column 10 follows after 4 blanks and ends the
    // line; NEXT at column 3 with 2 leaves an empty line before END.
    const std::vector<GoldenCase> cases = {
        {"one page",
         {"DEVICEPANTALLA", "PAGE 66 ", " 1 ,HELLO, 0 ", " 10 ,WORLD, 1 ", " 3 ,NEXT, 2 ", " 1 ,END, 1 "},
         "HELLO    WORLD\n  NEXT\n\nEND\n"},
        {"column 0 continues after the previous item",
         {"DEVICE", "PAGE 66 ", " 13 ,ADRE\x80" "A, 0 ", " 0 ,-X-, 0 ", " 0 ,Y, 1 ", " 0 ,START, 1 "},
         col(13, "ADREÇA-X-Y") + "\nSTART\n"},
        {"several pages and a page break by length",
         {"DEVICE", "PAGE 2 ", " 1 ,A, 1 ", " 1 ,B, 1 ", " 1 ,C, 1 ", "PAGE 3 ", " 2 ,D, 1 "},
         "A\nB\n\fC\n\f D\n"},
        {"items overwrite what lies under them",
         {"DEVICE", "PAGE 66 ", " 1 ,ABCDEF, 0 ", " 3 ,xy, 1 "},
         "ABxyEF\n"},
        {"commas inside a text and a euro sign",
         {"DEVICE", "PAGE 66 ", " 1 ,1,5 \xD5, total, 1 "},
         "1,5 €, total\n"},
        {"right justification lasts to the end of the line",
         {"DEVICE", "PAGE 66 ", "JUSD", " 5 ,AB  , 0 ", " 10 ,CD  , 1 ", " 5 ,EF  , 1 "},
         col(7, "AB") + "   CD\n" + col(5, "EF") + "\n"},
        {"centred and left codes",
         {"DEVICE", "PAGE 66 ", "JUSC", " 1 ,AB    , 1 ", "JUSr", " 1 ,X , 0 ", "JUSE", " 3 ,Y , 1 "},
         "  AB\n XY\n"},
        {"@e ends the condensed print and the justification",
         {"DEVICE", "PAGE 66 ", "*q", "JUSD", "*@e", " 1 ,Z  , 1 "},
         "Z\n"},
        {"blank pages are not made by consecutive page records",
         {"DEVICE", "PAGE 66 ", "PAGE 66 ", " 1 ,A, 1 ", "PAGE 66 ", "PAGE 66 ", " 1 ,B, 1 "},
         "A\n\fB\n"},
        {"justification outlasts the module's automatic page record",
         {"DEVICE", "PAGE 2 ", " 1 ,A, 2 ", "JUSD", "PAGE 2 ", " 5 ,AB  , 0 ", " 9 ,C, 1 ", " 5 ,EF  , 1 "},
         "A\n\n\f" + col(7, "AB") + "C\n" + col(5, "EF") + "\n"},
        {"justification outlasts a page record on an empty page",
         {"DEVICE", "JUSC", "PAGE 66 ", " 1 ,AB    , 1 "},
         "  AB\n"},
        {"a huge line feed on a page without length stops at the page limit",
         {"DEVICE", "PAGE 0 ", " 1 ,A, 5000 ", " 1 ,B, 1 "},
         "A\n" + std::string(MAX_PAGE_LINES - 1, '\n') + "\fB\n"},
        {"a huge line feed on a page with a length stops at that length",
         {"DEVICE", "PAGE 3 ", " 1 ,A, 5000 ", " 1 ,B, 1 "},
         "A\n\n\n\fB\n"},
        {"an item at a huge column is cut at the line limit",
         {"DEVICE", "PAGE 66 ", " 999999999999 ,LOST, 0 ", " 1 ,KEPT, 1 "},
         "KEPT\n"},
    };
    for (const auto& c : cases) {
        // Starting at -1 makes a render that never stores the count fail the next check.
        long skipped = -1;
        EXPECT_EQ(render(records(c.input), &skipped), c.expected) << c.name;
        // All golden inputs are well formed, so no record may be counted as broken.
        EXPECT_EQ(skipped, 0) << c.name;
    }
}

TEST(QubprintLayout, ReportHeaderColumnsLineUp) {
    // The header and one detail line as the collections report writes them.
    std::string dashes(135, '-');
    std::string text = records({
        "DEVICE", "PAGE 66 ", "*@e", " 1 ,FINQUES DEMO, 0 ", "JUSD",
        " 85 ,P\xB7GINA    1, 2 ", " 10 ,TITLE, 2 ", "*q",
        " 1 ,REBUT, 0 ", " 13 ,ADRE\x80" "A, 0 ", " 57 ,TITULAR, 0 ", " 90 ,D.EXPED., 0 ",
        " 101 ,D.COBR., 0 ", "JUSD", " 113 ,    COBRAT, 0 ", " 126 ,    TORNAT, 1 ",
        " 1 ," + dashes + ", 1 ",
        " 1 ,123045V, 0 ", " 13 ,CARRER MAJOR 5                , 0 ", " 44 ,1-A       , 0 ",
        " 57 ,PERE PUIG                     , 0 ", " 90 ,01/02/24, 0 ", " 101 ,03/02/24, 0 ",
        "JUSD", " 113 ,    123'45, 1 ",
    });
    // readPage is reached straight from the document, with no cursor of the caller's.
    PrintDocument doc;
    openPrintText(doc, text);
    PrintPage page;
    ASSERT_TRUE(readPage(doc, 0, page));
    ASSERT_EQ(page.lines.size(), 7u);
    // 12 bytes plus 72 blanks puts the page label at column 85; it has no trailing blanks, so JUSD
    // leaves it where it is.
    EXPECT_EQ(page.lines[0], "FINQUES DEMO" + std::string(72, ' ') + "P\xB7GINA    1");
    // From column 113: "    COBRAT" ends at 122, three blanks follow, and TORNAT begins at 126.
    EXPECT_EQ(page.lines[4].substr(112), "    COBRAT   " "    TORNAT");
    EXPECT_EQ(page.lines[5], dashes);
    EXPECT_EQ(page.lines[6].substr(0, 12), "123045V     ");
    EXPECT_EQ(page.lines[6].substr(12, 14), "CARRER MAJOR 5");
    EXPECT_EQ(page.lines[6].substr(112), "    123'45");
    EXPECT_FALSE(page.condensed[0]);
    EXPECT_TRUE(page.condensed[4]);
    // 125 columns up to TORNAT's start plus its 10 bytes give 135, the width of the dashed rule.
    EXPECT_EQ(page.lines[4].size(), 135u);
}

TEST(QubprintLayout, BrokenRecordsAreCountedAndSkipped) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
        long skipped;
    };
    // A page length, column or advance that is not a whole number, or is negative, makes the
    // record count as broken: five of them here, and only A is drawn.
    const std::vector<Case> cases = {
        {"broken numbers",
         records({"DEVICE", "PAGE x ", " 1 ,A, 1 ", " 1x ,B, 1 ", " 1 ,C, 1y ", " 1 ,D, -1 ", "-3 ,E, 1 "}),
         "A\n", 5},
        {"items without two commas", records({"DEVICE", " 1 ,A", " 1 ,B, 1 ", "garbage"}), "B\n", 2},
        {"a second device record", records({"DEVICE", "DEVICEX", " 1 ,A, 1 "}), "A\n", 1},
        {"CR alone ends records", records({"DEVICE", "PAGE 66 ", " 1 ,A, 1 ", " 1 ,B, 1 "}, "\r"),
         "A\nB\n", 0},
        {"LF alone ends records", records({"DEVICE", " 1 ,A, 1 "}, "\n"), "A\n", 0},
        {"missing device record", records({"PAGE 66 ", " 1 ,A, 1 "}), "A\n", 0},
        {"no line end at the end", "DEVICE\r\n 1 ,A, 1 ", "A\n", 0},
        {"only the device", "DEVICESCREEN\r\n", "", 0},
        {"empty file", "", "", 0},
        {"an over-long record", "DEVICE\r\n" + std::string(100000, 'x') + "\r\n 1 ,A, 1 \r\n", "A\n", 1},
        {"control bytes in a text", records({"DEVICE", std::string(" 1 ,A\x01" "B, 1 ")}), "A B\n", 0},
    };
    for (const auto& c : cases) {
        long skipped = -1;
        EXPECT_EQ(render(c.text, &skipped), c.expected) << c.name;
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
}

TEST(QubprintLayout, DeviceOfTheFirstRecord) {
    PrintDocument doc;
    // Everything after "DEVICE" is kept as written, blanks included; deviceKind looks past the
    // blanks and the case.
    std::string text = records({"DEVICE  Informe.PDF ", " 1 ,A, 1 "});
    openPrintText(doc, text);
    EXPECT_TRUE(doc.deviceFound);
    EXPECT_EQ(doc.device, "  Informe.PDF ");
    EXPECT_EQ(deviceKind(doc.device), DEVICE_PDF);
    std::string missing = records({" 1 ,A, 1 "});
    // The same document is opened again without a record for the device, and deviceFound is then
    // false.
    openPrintText(doc, missing);
    EXPECT_FALSE(doc.deviceFound);
    EXPECT_EQ(deviceKind(doc.device), DEVICE_SCREEN);
    closePrintDocument(doc);

    // An empty name, "pantalla" or "Screen" means the screen; names ending in .txt or .pdf mean a
    // file, with any case and trailing blanks; any other name goes to a printer.
    struct { const char* device; DeviceKind kind; } kinds[] = {
        {"", DEVICE_SCREEN}, {"  pantalla ", DEVICE_SCREEN}, {"Screen", DEVICE_SCREEN},
        {"out.txt", DEVICE_TEXT}, {"C:\\LIST.TXT  ", DEVICE_TEXT}, {"a.pdf", DEVICE_PDF},
        {"LPT1", DEVICE_PRINTER}, {"laser", DEVICE_PRINTER}};
    for (const auto& k : kinds) EXPECT_EQ(deviceKind(k.device), k.kind) << k.device;
}

TEST(QubprintLayout, PagesReadInAnyOrderMatchTheSequentialPass) {
    std::vector<std::string> lines = {"DEVICE"};
    // Each source page is a header line plus twelve detail lines on a 10-line page, so it splits
    // in two and the thirty give sixty pages.
    for (int p = 1; p <= 30; ++p) {
        lines.push_back("PAGE 10 ");
        lines.push_back("*@e");
        lines.push_back(" 1 ,PAGE " + std::to_string(p) + ", 1 ");
        lines.push_back("*q");
        // Twelve lines on a 10-line page: an automatic break in every page.
        for (int l = 0; l < 12; ++l) lines.push_back("JUSD");
        for (int l = 0; l < 12; ++l) lines.push_back(" 5 ,L" + std::to_string(l) + "  , 1 ");
    }
    std::string text = records(lines);
    std::vector<std::string> sequential;
    {
        PrintDocument doc;
        openPrintText(doc, text);
        PrintCursor cursor;
        startCursor(cursor, doc.source);
        PrintPage page;
        while (nextPage(cursor, page)) sequential.push_back(pageToUtf8(page));
    }
    ASSERT_EQ(sequential.size(), 60u);
    PrintDocument doc;
    openPrintText(doc, text);
    PrintPage page;
    // Page 59 makes the document scan to the end first. Later reads go back and forth, including
    // 30 and 31, the two halves of one source page, so the second half must show the same output
    // as in the single pass.
    for (int n : {59, 0, 31, 30, 1, 58, 17}) {
        ASSERT_TRUE(readPage(doc, n, page)) << n;
        EXPECT_EQ(pageToUtf8(page), sequential[static_cast<std::size_t>(n)]) << n;
    }
    // Page 60 lies past the end; by now the scan has reached the end and knows the full count.
    EXPECT_FALSE(readPage(doc, 60, page));
    EXPECT_TRUE(doc.scanComplete);
    EXPECT_EQ(knownPageCount(doc), 60);
}

TEST(QubprintLayout, PrintNumbers) {
    long v = 0;
    // Blanks around the number and a leading minus are accepted.
    EXPECT_TRUE(parsePrintNumber(" 66 ", v));
    EXPECT_EQ(v, 66);
    EXPECT_TRUE(parsePrintNumber("-2 ", v));
    EXPECT_EQ(v, -2);
    // Empty or blank text, a lone minus, a blank inside the number, trailing letters and a hex
    // prefix are all refused.
    for (const char* bad : {"", " ", "-", "1 2", "12a", "0x1"}) EXPECT_FALSE(parsePrintNumber(bad, v)) << bad;
}
