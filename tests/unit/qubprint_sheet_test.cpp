// The listing as a spreadsheet: XLSX read back with openpyxl and CSV with
// Python's csv module (tests/support/read_sheet.py), both independent of the
// writer; the texts that become numbers and dates; the structure found in a
// listing of another shape than the module's; cancelling and failing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "messages.h"
#include "output.h"
#include "platform/files.h"
#include "shell_capture.h"
#include "sheet.h"
#include "test_dirs.h"
#include "viewer.h"
#include "xlsx.h"

using namespace qubprint;
using testing_support::TempDir;

namespace {

std::string readFile(const std::string& path) { return testing_support::readWholeFile(path); }

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        std::size_t end = s.find(sep, at);
        parts.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return parts;
}

// A sheet as read_sheet.py prints it.
struct SheetRow {
    std::string sheet;
    bool bold = false;
    std::vector<std::string> cells;
    std::string cell(std::size_t i) const { return i < cells.size() ? cells[i] : std::string(); }
};
struct SheetDump {
    std::vector<std::pair<std::string, std::string>> sheets;  // name, frozen cell
    std::vector<std::string> widths;                          // per sheet: "A=12.7 B=..."
    std::vector<SheetRow> rows;
    std::string fieldCounts;  // CSV
    std::string raw;
};

SheetDump readSheet(const std::string& arguments) {
    SheetDump d;
    int rc = -1;
    d.raw = shellCapture("/usr/bin/python3 " + shellQuote(std::string(LSTCOBRA_SOURCE_DIR) +
                                                          "/tests/support/read_sheet.py") +
                             " " + arguments + " 2>&1",
                         &rc);
    EXPECT_EQ(rc, 0) << d.raw;
    std::string sheet;
    for (const std::string& line : split(d.raw, '\n')) {
        std::vector<std::string> f = split(line, '\t');
        if (f[0] == "sheet" && f.size() == 3) {
            sheet = f[1];
            d.sheets.push_back({f[1], f[2]});
        } else if (f[0] == "row" && f.size() >= 2) {
            SheetRow r;
            r.sheet = sheet;
            r.bold = f[1] == "b";
            r.cells.assign(f.begin() + 2, f.end());
            if (r.cells.size() == 1 && r.cells[0].empty()) r.cells.clear();
            d.rows.push_back(r);
        } else if (f[0] == "widths" && f.size() == 2) {
            d.widths.push_back(f[1]);
        } else if (f[0] == "fields" && f.size() == 2) {
            d.fieldCounts = f[1];
        }
    }
    return d;
}

// The cell without its number format: what XLSX and CSV must agree on.
std::string plainCell(const std::string& cell) { return cell.substr(0, cell.find('|')); }

double numberOf(const std::string& cell) {
    EXPECT_EQ(cell.rfind("n:", 0), 0u) << cell;
    return std::atof(cell.c_str() + 2);
}

bool isReceipt(const std::string& cell) {
    // "s:001001V": six digits and V.
    if (cell.size() != 9 || cell.rfind("s:", 0) != 0 || cell[8] != 'V') return false;
    for (int i = 2; i < 8; ++i)
        if (cell[static_cast<std::size_t>(i)] < '0' || cell[static_cast<std::size_t>(i)] > '9') return false;
    return true;
}

// QUBPRINT run as a module runs it, with the session's number and date
// settings in Vurn.ini of the installation root.
struct SheetRun : ::testing::Test {
    TempDir temp;
    std::string dir = temp.path();
    void settings(const std::string& decimal, const std::string& thousands) {
        temp.write("Vurn.ini", "[Usuari]\r\nDecCaracter=" + decimal + "\r\nMilCaracter=" + thousands +
                                         "\r\nDatCaracter=/\r\nDatOrdre=DMA\r\n");
    }
    // The print file with its DEVICE record naming `target`.
    int qubprint(const std::string& listing, const std::string& target) {
        std::string body = listing.substr(listing.find('\n') + 1);
        temp.write("qubprint.tmp", "DEVICE" + target + "\r\n" + body);
        int rc = -1;
        std::string out = shellCapture("env QUBROOT=" + shellQuote(dir + "/") + " QUBTMP=" + shellQuote(dir) + " " +
                                           shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/QUBPRINT") +
                                           " </dev/null 2>&1",
                                       &rc);
        EXPECT_EQ(out, "");
        return rc;
    }
};

std::string golden(const std::string& name) {
    return readFile(std::string(LSTCOBRA_SOURCE_DIR) + "/tests/golden/report/" + name + ".txt");
}

// The listing with its amounts (the items at columns 113 and 126) written
// with "." for decimals and "," for thousands.
std::string withPointDecimals(const std::string& listing) {
    std::string out;
    for (std::string line : split(listing, '\n')) {
        if (line.rfind(" 113 ,", 0) == 0 || line.rfind(" 126 ,", 0) == 0) {
            std::size_t first = line.find(','), last = line.rfind(',');
            for (std::size_t i = first + 1; i < last; ++i) {
                if (line[i] == ',') line[i] = '.';
                else if (line[i] == '.') line[i] = ',';
            }
        }
        out += line + "\n";
    }
    out.pop_back();
    return out;
}

}  // namespace

// Two pages of 55 and 1 receipts: one row a receipt, dates as dates, amounts
// as numbers adding up to the totals row, the header once and frozen.
TEST_F(SheetRun, GoldenListingAsWorkbook) {
    settings(",", ".");
    ASSERT_EQ(qubprint(golden("lines56"), "llistat.xlsx"), 0);
    // The workbook's own temporary files are gone.
    EXPECT_EQ(shellCapture("ls -A " + shellQuote(dir)), "Vurn.ini\nllistat.xlsx\nqubprint.tmp\n");
    SheetDump d = readSheet("xlsx " + shellQuote(dir + "/llistat.xlsx"));
    ASSERT_EQ(d.sheets.size(), 1u) << d.raw;
    EXPECT_EQ(d.sheets[0].first, "Llistat");
    EXPECT_EQ(d.sheets[0].second, "A4");  // three header rows
    ASSERT_GE(d.rows.size(), 4u);
    EXPECT_EQ(d.rows[0].cells, (std::vector<std::string>{"s:FINQUES PROVA S.L.", "", "", "s:PÀGINA    1"}));
    EXPECT_EQ(d.rows[2].cells, (std::vector<std::string>{"s:REBUT", "s:ADREÇA", "", "s:TITULAR", "s:D.EXPED.",
                                                         "s:D.COBR.", "s:COBRAT", "s:TORNAT"}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.rows[static_cast<std::size_t>(i)].bold) << i;

    int receipts = 0, headings = 0;
    double collected = 0, returned = 0;
    const SheetRow* totals = nullptr;
    for (const SheetRow& r : d.rows) {
        if (r.cell(0) == "s:REBUT") ++headings;
        for (const std::string& c : r.cells) {
            EXPECT_EQ(c.find("---"), std::string::npos) << "a dash line became a row";
            EXPECT_EQ(c.find("PÀGINA    2"), std::string::npos) << "the second page's header became a row";
        }
        if (r.cell(4) == "s:TOTAL") totals = &r;
        if (!isReceipt(r.cell(0))) continue;
        ++receipts;
        EXPECT_FALSE(r.bold);
        EXPECT_EQ(r.cell(4).rfind("d:2024-", 0), 0u) << r.cell(4);
        EXPECT_EQ(r.cell(5).rfind("d:2024-", 0), 0u) << r.cell(5);
        EXPECT_EQ(r.cell(4).substr(r.cell(4).find('|')), "|d/m/yyyy");
        EXPECT_NE(r.cell(6).empty(), r.cell(7).empty()) << "one amount a receipt";
        if (!r.cell(6).empty()) {
            collected += numberOf(r.cell(6));
            EXPECT_EQ(r.cell(6).substr(r.cell(6).find('|')), "|0.00");
        } else {
            returned += numberOf(r.cell(7));
        }
    }
    EXPECT_EQ(receipts, 56);
    EXPECT_EQ(headings, 1);
    ASSERT_NE(totals, nullptr) << d.raw;
    EXPECT_TRUE(totals->bold);
    EXPECT_NEAR(collected, numberOf(totals->cell(6)), 0.001);
    EXPECT_NEAR(returned, numberOf(totals->cell(7)), 0.001);
    EXPECT_NEAR(numberOf(totals->cell(6)), 462.21, 0.001);
    EXPECT_NEAR(numberOf(totals->cell(7)), 113.19, 0.001);
}

// The CSV of a listing has the workbook's cells, with the separator and the
// decimal character a spreadsheet of the session's locale reads.
TEST_F(SheetRun, CsvGivesTheWorkbooksCells) {
    struct Case {
        const char* decimal;
        const char* thousands;
        bool pointAmounts;
        const char* separator;
    };
    for (const Case& c : {Case{",", ".", false, ";"}, Case{".", ",", true, ","}}) {
        SCOPED_TRACE(c.decimal);
        settings(c.decimal, c.thousands);
        std::string listing = golden("lines56");
        if (c.pointAmounts) listing = withPointDecimals(listing);
        ASSERT_EQ(qubprint(listing, "llistat.xlsx"), 0);
        ASSERT_EQ(qubprint(listing, "llistat.csv"), 0);
        std::string csv = readFile(dir + "/llistat.csv");
        EXPECT_EQ(csv.rfind("\xEF\xBB\xBF" "FINQUES PROVA S.L." + std::string(c.separator), 0), 0u) << csv.substr(0, 40);
        SheetDump book = readSheet("xlsx " + shellQuote(dir + "/llistat.xlsx"));
        SheetDump sheet = readSheet("csv " + shellQuote(dir + "/llistat.csv") + " " + shellQuote(c.separator) + " " +
                                    shellQuote(c.decimal));
        EXPECT_EQ(sheet.fieldCounts, "8") << "every record as many fields";
        ASSERT_EQ(book.rows.size(), sheet.rows.size()) << book.raw << sheet.raw;
        int numbers = 0;
        for (std::size_t i = 0; i < book.rows.size(); ++i) {
            std::vector<std::string> cells;
            for (const std::string& cell : book.rows[i].cells) cells.push_back(plainCell(cell));
            EXPECT_EQ(cells, sheet.rows[i].cells) << "row " << i;
            for (const std::string& cell : cells) numbers += cell.rfind("n:", 0) == 0;
        }
        EXPECT_EQ(numbers, 56 + 2);
    }
}

// Which texts are numbers and dates, in three sessions' forms.
TEST(SheetCells, NumbersAndDatesInTheSessionsForm) {
    SheetSettings comma;  // "," decimals, "." thousands, 15/3/2024
    SheetSettings point;
    point.decimal = '.';
    point.thousands = ',';
    point.dateSeparator = '.';
    point.dateOrder = "AMD";
    SheetSettings apostrophe;  // the defaults of a session without settings
    apostrophe.decimal = '\'';
    apostrophe.thousands = '.';
    apostrophe.dateSeparator = '-';
    apostrophe.dateOrder = "MDA";
    struct Case {
        const SheetSettings* settings;
        const char* text;
        CellKind kind;
        double value;       // number
        int decimals;       // number
        const char* date;   // YYYY-MM-DD
    };
    const Case cases[] = {
        {&comma, "1.234,50", CELL_NUMBER, 1234.5, 2, ""},
        {&comma, "-7,00", CELL_NUMBER, -7, 2, ""},
        {&comma, "12,50-", CELL_NUMBER, -12.5, 2, ""},
        {&comma, "-,05", CELL_NUMBER, -0.05, 2, ""},
        {&comma, "0,50", CELL_NUMBER, 0.5, 2, ""},
        {&comma, "1.234.567", CELL_NUMBER, 1234567, 0, ""},
        {&comma, "123", CELL_NUMBER, 123, 0, ""},
        {&comma, "0012", CELL_TEXT, 0, 0, ""},        // a code keeps its zeros
        {&comma, "001001V", CELL_TEXT, 0, 0, ""},
        {&comma, "1.23,50", CELL_TEXT, 0, 0, ""},     // not groups of three
        {&comma, "12,5,0", CELL_TEXT, 0, 0, ""},
        {&comma, "21474836,", CELL_TEXT, 0, 0, ""},   // an amount cut by its mask
        {&comma, "1234567890123456", CELL_TEXT, 0, 0, ""},  // more than a spreadsheet keeps
        {&comma, "1.234", CELL_NUMBER, 1234, 0, ""},
        {&comma, "-", CELL_TEXT, 0, 0, ""},
        {&comma, "15/3/2024", CELL_DATE, 0, 0, "2024-03-15"},
        {&comma, "29/2/2024", CELL_DATE, 0, 0, "2024-02-29"},
        {&comma, "29/2/2023", CELL_TEXT, 0, 0, ""},
        {&comma, "31/4/2024", CELL_TEXT, 0, 0, ""},
        {&comma, "15/3/24", CELL_TEXT, 0, 0, ""},
        {&comma, "1/1/1899", CELL_TEXT, 0, 0, ""},
        {&comma, "15/3/2024/1", CELL_TEXT, 0, 0, ""},
        {&point, "1,234.50", CELL_NUMBER, 1234.5, 2, ""},
        {&point, "1.5", CELL_NUMBER, 1.5, 1, ""},
        {&point, "1.234,50", CELL_TEXT, 0, 0, ""},
        {&point, "2024.3.15", CELL_DATE, 0, 0, "2024-03-15"},
        {&point, "15.3.2024", CELL_TEXT, 0, 0, ""},
        {&apostrophe, "1.234'50", CELL_NUMBER, 1234.5, 2, ""},
        {&apostrophe, "3-15-2024", CELL_DATE, 0, 0, "2024-03-15"},
        {&apostrophe, "-3'5", CELL_NUMBER, -3.5, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SheetCell cell = readSheetCell(c.text, *c.settings);
        ASSERT_EQ(cell.kind, c.kind);
        if (c.kind == CELL_NUMBER) {
            EXPECT_DOUBLE_EQ(cell.value, c.value);
            EXPECT_EQ(static_cast<int>(cell.fraction.size()), c.decimals);
        }
        if (c.kind == CELL_DATE) {
            char iso[16];
            std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", cell.year, cell.month, cell.day);
            EXPECT_STREQ(iso, c.date);
        }
    }
}

namespace {

// A listing of another shape than the module's: a two-line header without a
// rule, repeated on page 2 with its page number; a page begun by the
// automatic break, without header; a rule and blank lines; texts with the
// separator, quotes and a formula's sign.
const char* const STOCK_LISTING =
    "DEVICE\r\n"
    "PAGE 6 \r\n"
    " 1 ,STOCK LIST, 0 \r\n 30 ,PAGE, 0 \r\nJUSD\r\n 35 ,  1, 1 \r\n"
    " 1 ,CODE, 0 \r\n 20 ,NAME, 0 \r\n 40 ,QTY, 1 \r\n"
    " 1 ,A1, 0 \r\n 20 ,Bolt; M8, 0 \r\n 40 ,1.200, 1 \r\n"
    " 1 ,A2, 0 \r\n 20 ,Nut \"hex\", 0 \r\nJUSD\r\n 40 ,   -7,50, 2 \r\n"
    " 1 ,==========================================, 1 \r\n"
    "PAGE 6 \r\n"
    " 1 ,STOCK LIST, 0 \r\n 30 ,PAGE, 0 \r\nJUSD\r\n 35 , 12, 1 \r\n"
    " 1 ,CODE, 0 \r\n 20 ,NAME, 0 \r\n 40 ,QTY, 1 \r\n"
    " 1 ,B1, 0 \r\n 20 ,=SUM(A1), 0 \r\n 40 ,15/3/2024, 1 \r\n"
    " 1 ,B2, 1 \r\n 1 ,B3, 1 \r\n 1 ,B4, 1 \r\n"
    " 1 ,B5, 1 \r\n"
    " 1 ,TOTAL, 0 \r\n 40 ,1.192,50, 1 \r\n";

// The stock listing opened, and a folder for what is written from it.
struct SheetStructure : ::testing::Test {
    TempDir temp;
    const std::string& dir = temp.path();
    std::string text = STOCK_LISTING;
    PrintDocument doc;
    void SetUp() override { openPrintText(doc, text); }
    void TearDown() override { closePrintDocument(doc); }
};

}  // namespace

TEST_F(SheetStructure, ColumnsHeaderAndRowsComeFromThePrintFile) {
    SheetSettings settings;
    long pages = 0;
    ASSERT_EQ(writeSheetFileWith(doc, dir + "/stock.csv", SHEET_CSV, settings, 1048576, &pages), OUTPUT_OK);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(readFile(dir + "/stock.csv"),
              "\xEF\xBB\xBF"
              "STOCK LIST;PAGE 1;\r\n"          // "PAGE" and its number join in NAME's column
              "CODE;NAME;QTY\r\n"
              "A1;\"Bolt; M8\";1200\r\n"
              "A2;\"Nut \"\"hex\"\"\";-7,50\r\n"
              "B1;'=SUM(A1);2024-03-15\r\n"
              "B2;;\r\nB3;;\r\nB4;;\r\nB5;;\r\n"
              "TOTAL;;1192,50\r\n");
}

// Lines that differ from page to page in their numbers only are data, not
// a header repeated: without a rule or a line repeated exactly, no header.
TEST(SheetHeader, LinesDifferingInNumbersOnlyAreNoHeader) {
    TempDir temp;
    std::string text = "DEVICE\r\n";
    for (int p = 1; p <= 2; ++p) {
        text += "PAGE 66 \r\n 1 ,PAGE " + std::to_string(p) + ", 1 \r\n";
        for (int l = 1; l <= 2; ++l) text += " 1 ,ITEM " + std::to_string(p * 10 + l) + ", 0 \r\n 20 ,5,00, 1 \r\n";
    }
    PrintDocument doc;
    openPrintText(doc, text);
    ASSERT_EQ(writeSheetFileWith(doc, temp.file("x.csv"), SHEET_CSV, SheetSettings(), 1048576, nullptr), OUTPUT_OK);
    closePrintDocument(doc);
    EXPECT_EQ(readFile(temp.file("x.csv")), "\xEF\xBB\xBFPAGE 1;\r\nITEM 11;5,00\r\nITEM 12;5,00\r\n"
                                            "PAGE 2;\r\nITEM 21;5,00\r\nITEM 22;5,00\r\n");
}

// Past a sheet's rows the workbook goes on in a further sheet with the
// header rows again (a small limit stands in for 1,048,576 rows).
TEST_F(SheetStructure, FurtherSheetsRepeatTheHeader) {
    SheetSettings settings;
    ASSERT_EQ(writeSheetFileWith(doc, dir + "/stock.xlsx", SHEET_XLSX, settings, 5, nullptr), OUTPUT_OK);
    SheetDump d = readSheet("xlsx " + shellQuote(dir + "/stock.xlsx"));
    ASSERT_EQ(d.sheets.size(), 3u) << d.raw;
    EXPECT_EQ(d.sheets[0], (std::pair<std::string, std::string>{"Llistat", "A3"}));
    EXPECT_EQ(d.sheets[1], (std::pair<std::string, std::string>{"Llistat 2", "A3"}));
    EXPECT_EQ(d.sheets[2], (std::pair<std::string, std::string>{"Llistat 3", "A3"}));
    std::vector<std::string> firsts;
    for (const SheetRow& r : d.rows) firsts.push_back(r.sheet + ":" + r.cell(0) + (r.bold ? "*" : ""));
    EXPECT_EQ(firsts, (std::vector<std::string>{
                          "Llistat:s:STOCK LIST*", "Llistat:s:CODE*", "Llistat:s:A1", "Llistat:s:A2", "Llistat:s:B1",
                          "Llistat 2:s:STOCK LIST*", "Llistat 2:s:CODE*", "Llistat 2:s:B2", "Llistat 2:s:B3",
                          "Llistat 2:s:B4", "Llistat 3:s:STOCK LIST*", "Llistat 3:s:CODE*", "Llistat 3:s:B5",
                          "Llistat 3:s:TOTAL*"}));
    EXPECT_EQ(d.rows.back().cell(2), "n:1192.5|#,##0.00");
    EXPECT_EQ(d.rows[2].cell(2), "n:1200.0|#,##0");
}

namespace {

bool stopAtOnce(long, void*) { return false; }

}  // namespace

// Escape while saving, or a file that cannot be written: the earlier file
// stays as it was and nothing else is left in its folder.
TEST_F(SheetStructure, CancelledOrFailedSaveLeavesTheEarlierFile) {
    for (SheetFormat format : {SHEET_XLSX, SHEET_CSV}) {
        temp.write("kept", "earlier");
        EXPECT_EQ(writeSheetFileWith(doc, dir + "/kept", format, SheetSettings(), 1048576, nullptr, stopAtOnce,
                                     nullptr),
                  OUTPUT_CANCELLED);
        EXPECT_EQ(readFile(dir + "/kept"), "earlier");
        EXPECT_EQ(shellCapture("ls -A " + shellQuote(dir)), "kept\n");
        EXPECT_EQ(writeSheetFileWith(doc, dir + "/missing/x", format, SheetSettings(), 1048576, nullptr),
                  OUTPUT_CANNOT_WRITE);
        // A write (also one in place, the workbook's sizes), the flush to
        // disk or the rename failing.
        for (const std::string op : {"write", "sync", "rename"}) {
            SCOPED_TRACE(op);
            platform::setFileFaultHook(
                [&](const char* o, const std::string&) { return op == o ? platform::FILE_DISK_FULL : 0; });
            EXPECT_EQ(writeSheetFileWith(doc, dir + "/kept", format, SheetSettings(), 1048576, nullptr),
                      OUTPUT_CANNOT_WRITE);
            platform::setFileFaultHook(nullptr);
            EXPECT_EQ(readFile(dir + "/kept"), "earlier");
            EXPECT_EQ(shellCapture("ls -A " + shellQuote(dir)), "kept\n");
        }
    }
}

// The viewer's X and C keys propose the spreadsheet's names; the name's
// ending chooses the kind.
TEST_F(SheetStructure, ViewerSaveKeysProposeXlsxAndCsv) {
    setMessageLanguage(0);
    Viewer v;
    startViewer(v, doc, dir + "/", 25, 80);
    CellGrid grid;
    struct Case {
        int key;
        const char* typed;   // replaces the proposal when not empty
        const char* file;
        const char* starts;  // the file's first bytes
    };
    for (const Case& c : {Case{'x', "", "qubprint.xlsx", "PK"}, Case{'C', "", "qubprint.csv", "\xEF\xBB\xBF"},
                          Case{'X', "llistat.csv", "llistat.csv", "\xEF\xBB\xBF"}}) {
        SCOPED_TRACE(c.file);
        viewerKey(v, c.key);
        renderViewer(v, grid);
        if (*c.typed == '\0') {
            EXPECT_NE(grid.rowText(24).find("Desa com a full de càlcul: " + dir + "/" + c.file + "_"),
                      std::string::npos)
                << grid.rowText(24);
        } else {
            v.input = c.typed;
        }
        viewerKey(v, KC_ENTER);
        ASSERT_TRUE(v.actionPending);
        runPendingAction(v);
        EXPECT_EQ(readFile(dir + "/" + c.file).rfind(c.starts, 0), 0u);
        renderViewer(v, grid);
        EXPECT_NE(grid.rowText(24).find("Desat: " + dir + "/" + c.file), std::string::npos) << grid.rowText(24);
    }
}

namespace {

// The width read_sheet.py gives for a column ("B" in "A=12.7 B=42.7"), 0
// when it has none.
double widthOf(const std::string& widths, const std::string& column) {
    for (const std::string& w : split(widths, ' '))
        if (w.rfind(column + "=", 0) == 0) return std::atof(w.c_str() + column.size() + 1);
    return 0;
}

// The package check of read_sheet.py.
std::string packageOf(const std::string& path) {
    int rc = -1;
    std::string out = shellCapture("/usr/bin/python3 " +
                                       shellQuote(std::string(LSTCOBRA_SOURCE_DIR) + "/tests/support/read_sheet.py") +
                                       " package " + shellQuote(path) + " 2>&1",
                                   &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

// A one-sheet workbook written straight through the writer into `path`,
// `rows` putting its rows; true when it was written whole.
template <typename Rows>
bool writeBook(const std::string& path, const std::vector<double>& widths, Rows rows) {
    platform::File file;
    if (platform::openFile(file, path, platform::ACCESS_READ_WRITE, platform::SHARE_NONE) != platform::FILE_OK)
        return false;
    XlsxWriter w;
    startXlsx(w, file, false, "d/m/yyyy", 1);
    startXlsxSheet(w, "Llistat", widths, 0);
    rows(w);
    bool ok = finishXlsx(w, "") == XLSX_OK;
    closeXlsx(w);
    return platform::closeFile(file) == platform::FILE_OK && ok;
}

}  // namespace

// The ZIP container is sound (every entry's data and CRC), the content types
// come first and name every part, and the relationships reach every part; with the ZIP64
// sizes that a worksheet past 4 GB needs as well as without. Read back by
// openpyxl in both cases.
TEST(SheetPackage, ContainerAndPartsAreSound) {
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "ZIP64" : "ZIP");
        TempDir temp;
        platform::File file;
        ASSERT_EQ(platform::openFile(file, temp.file("book.xlsx"), platform::ACCESS_READ_WRITE,
                                     platform::SHARE_NONE),
                  platform::FILE_OK);
        XlsxWriter w;
        startXlsx(w, file, zip64, "d/m/yyyy", 5);
        for (int sheet = 1; sheet <= 2; ++sheet) {
            startXlsxSheet(w, "Llistat" + std::string(sheet == 2 ? " 2" : ""), {10, 10, 10}, 1);
            startXlsxRow(w);
            putXlsxText(w, 0, "CODI", true);
            putXlsxText(w, 2, "IMPORT", true);
            endXlsxRow(w);
            // Enough rows for the stream to pass its blocks several times.
            for (int r = 0; r < 8000; ++r) {
                startXlsxRow(w);
                putXlsxText(w, 0, "R" + std::to_string(r * 7919 % 100003), false);
                putXlsxDate(w, 1, 2024, 3, 1 + r % 28, false);
                putXlsxNumber(w, 2, r % 3 == 0, std::to_string(r), "50", true, false);
                endXlsxRow(w);
            }
        }
        setXlsxWidths(w, {12, 30, 14});
        ASSERT_EQ(finishXlsx(w, "T\x8Dtol"), XLSX_OK);
        closeXlsx(w);
        ASSERT_EQ(platform::closeFile(file), platform::FILE_OK);

        std::string package = packageOf(temp.file("book.xlsx"));
        EXPECT_NE(package.find("zip\tok\nfirst\t[Content_Types].xml\n"), std::string::npos) << package;
        EXPECT_EQ(package.find("missing"), std::string::npos) << package;
        for (const char* part : {"xl/workbook.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml",
                                 "xl/worksheets/sheet2.xml", "docProps/core.xml"})
            EXPECT_NE(package.find(std::string("part\t") + part + "\t"), std::string::npos) << part;

        SheetDump d = readSheet("xlsx " + shellQuote(temp.file("book.xlsx")));
        ASSERT_EQ(d.sheets.size(), 2u) << d.raw.substr(0, 2000);
        EXPECT_EQ(d.sheets[1], (std::pair<std::string, std::string>{"Llistat 2", "A2"}));
        ASSERT_EQ(d.rows.size(), 2u * 8001u);
        // The widths given at the end replace those the sheets began with.
        EXPECT_EQ(d.widths[1], "A=12.7109 B=30.7109 C=14.7109");
        const SheetRow& last = d.rows.back();
        EXPECT_EQ(last.cells, (std::vector<std::string>{"s:R" + std::to_string(7999 * 7919 % 100003),
                                                        "d:2024-03-20|d/m/yyyy", "n:7999.5|#,##0.00"}));
        EXPECT_EQ(d.rows[4].cell(2), "n:-3.5|#,##0.00");
    }
}

// A cell that directly follows the previous one of its row (or opens the
// row in column A) is written without reference and one after a gap with
// its own: openpyxl finds every cell at its column.
TEST(SheetPackage, CellsWithoutReferenceLandAtTheirColumns) {
    struct Case {
        std::vector<int> columns;
        const char* refs;  // as written, row 1
    };
    const Case cases[] = {{{0, 2, 5}, "-,C1,F1"},         {{0, 1, 2, 3, 4, 5}, "-,-,-,-,-,-"},
                          {{1, 2, 3}, "B1,-,-"},          {{2, 3, 6, 7}, "C1,-,G1,-"},
                          {{0, 26, 27}, "-,AA1,-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refs);
        TempDir temp;
        std::vector<std::string> expected;
        ASSERT_TRUE(writeBook(temp.file("g.xlsx"), {}, [&](XlsxWriter& w) {
            for (int row = 0; row < 2; ++row) {
                // Every kind of cell in each row: texts, numbers, dates by turns.
                startXlsxRow(w);
                expected.assign(static_cast<std::size_t>(c.columns.back() + 1), "");
                for (std::size_t i = 0; i < c.columns.size(); ++i) {
                    int column = c.columns[i];
                    auto& cell = expected[static_cast<std::size_t>(column)];
                    if (i % 3 == 0) {
                        putXlsxText(w, column, "T" + std::to_string(column), false);
                        cell = "s:T" + std::to_string(column);
                    } else if (i % 3 == 1) {
                        putXlsxNumber(w, column, false, std::to_string(column), "", false, true);
                        cell = "n:" + std::to_string(column) + ".0|0";
                    } else {
                        putXlsxDate(w, column, 2024, 1, column, false);
                        cell = "d:2024-01-" + std::string(column < 10 ? "0" : "") + std::to_string(column) +
                               "|d/m/yyyy";
                    }
                }
                endXlsxRow(w);
            }
        }));
        std::string package = packageOf(temp.file("g.xlsx"));
        EXPECT_NE(package.find(std::string("refs\txl/worksheets/sheet1.xml\t1\t") + c.refs + "\n"),
                  std::string::npos)
            << package;
        SheetDump d = readSheet("xlsx " + shellQuote(temp.file("g.xlsx")));
        ASSERT_EQ(d.rows.size(), 2u) << d.raw;
        for (const SheetRow& row : d.rows) EXPECT_EQ(row.cells, expected) << d.raw;
    }
}

// Texts with the XML's special characters, control bytes (blanks on the
// page), code page 850 accents and the euro sign come back as the listing
// shows them; a text that looks like a spreadsheet's escape ("_x0041_") is
// itself escaped, so that a spreadsheet shows it as written.
TEST(SheetPackage, TextsComeBackAsWritten) {
    TempDir temp;
    std::string text = "DEVICE\r\nPAGE 66 \r\n"
                       " 1 ,A&B <c> \"d\" 'e', 0 \r\n 30 ,x\x01y\x1Fz, 1 \r\n"
                       " 1 ,\x80" "A\x87" "A \x85\x82\xA4 \xD5 \xFA, 0 \r\n 30 ,_x0041_, 1 \r\n";
    PrintDocument doc;
    openPrintText(doc, text);
    ASSERT_EQ(writeSheetFileWith(doc, temp.file("t.xlsx"), SHEET_XLSX, SheetSettings(), 1048576, nullptr),
              OUTPUT_OK);
    closePrintDocument(doc);
    SheetDump d = readSheet("xlsx " + shellQuote(temp.file("t.xlsx")));
    ASSERT_EQ(d.rows.size(), 2u) << d.raw;
    EXPECT_EQ(d.rows[0].cells, (std::vector<std::string>{"s:A&B <c> \"d\" 'e'", "s:x y z"}));
    EXPECT_EQ(d.rows[1].cell(0), "s:ÇAçA àéñ € ·");
    std::string package = packageOf(temp.file("t.xlsx"));
    EXPECT_NE(package.find("\tB2\t_x005F_x0041_\n"), std::string::npos) << package;
}

namespace {

// A listing of `pages` pages with a header (a title, headings, a rule) and
// two lines a page; `wide` puts a long name on a late page, `extra` an item
// at a print column no earlier page uses.
std::string latePagesListing(int pages, bool wide, bool extra) {
    std::string text = "DEVICE\r\n";
    for (int p = 1; p <= pages; ++p) {
        text += "PAGE 66 \r\n 1 ,STOCK, 1 \r\n 1 ,NAME, 0 \r\n 20 ,QTY, 1 \r\n 1 ," + std::string(30, '-') +
                ", 1 \r\n";
        if (wide && p == pages - 5) text += " 1 ," + std::string(40, 'W') + ", 1 \r\n";
        else text += " 1 ,Item " + std::to_string(p) + ", 0 \r\n 20 ,5,00, 1 \r\n";
        text += " 1 ,Other, 0 \r\n 20 ,1,00, " + std::string(extra && p == pages - 2 ? "0" : "1") + " \r\n";
        if (extra && p == pages - 2) text += " 30 ,EXTRA, 1 \r\n";
    }
    return text;
}

}  // namespace

// The columns are planned from the first pages and the rows written as
// they are read: a cell wider than any before it, on a late page, still
// widens its column, and an item at a column that only a late page uses
// still gets its own sheet column (the workbook and the CSV written again).
TEST(SheetPlanning, LatePagesStillShapeTheColumns) {
    const int pages = 130;
    struct Case {
        bool wide, extra;
        const char* file;
    };
    for (const Case& c : {Case{true, false, "wide.xlsx"}, Case{false, true, "extra.xlsx"},
                          Case{false, true, "extra.csv"}}) {
        SCOPED_TRACE(c.file);
        TempDir temp;
        std::string text = latePagesListing(pages, c.wide, c.extra);
        PrintDocument doc;
        openPrintText(doc, text);
        long written = 0;
        ASSERT_EQ(writeSheetFileWith(doc, temp.file(c.file), sheetFormatOf(c.file), SheetSettings(), 1048576,
                                     &written),
                  OUTPUT_OK);
        closePrintDocument(doc);
        EXPECT_EQ(written, pages);
        EXPECT_EQ(shellCapture("ls -A " + shellQuote(temp.path())), std::string(c.file) + "\n");
        bool csv = sheetFormatOf(c.file) == SHEET_CSV;
        SheetDump d = readSheet(csv ? "csv " + shellQuote(temp.file(c.file)) + " ';' ','"
                                    : "xlsx " + shellQuote(temp.file(c.file)));
        ASSERT_EQ(d.rows.size(), 2u + 2u * pages) << d.raw.substr(0, 2000);
        if (c.wide) {
            EXPECT_GE(widthOf(d.widths[0], "A"), 42.0) << d.widths[0];
            EXPECT_LT(widthOf(d.widths[0], "B"), 10.0) << d.widths[0];
        }
        if (c.extra) {
            const SheetRow& row = d.rows[2 + 2 * (pages - 3) + 1];
            EXPECT_EQ(row.cells, (std::vector<std::string>{"s:Other", csv ? "n:1.0" : "n:1.0|0.00", "s:EXTRA"}));
            EXPECT_EQ(d.rows[2].cell(2), "");
            if (csv) EXPECT_EQ(d.fieldCounts, "3");
            else EXPECT_NE(widthOf(d.widths[0], "C"), 0.0) << d.widths[0];
        }
    }
}

// Dates become the serial numbers spreadsheets count, also around the 29
// February 1900 that spreadsheets count and the calendar does not.
TEST(SheetPackage, DatesAreTheSpreadsheetsSerialNumbers) {
    struct Case {
        int year, month, day;
        long serial;
        const char* read;  // as openpyxl gives it back
    };
    const Case cases[] = {{1900, 1, 1, 1, "d:1900-01-01|d/m/yyyy"},   {1900, 2, 28, 59, "d:1900-02-28|d/m/yyyy"},
                          {1900, 3, 1, 61, "d:1900-03-01|d/m/yyyy"},  {2000, 2, 29, 36585, "d:2000-02-29|d/m/yyyy"},
                          {2024, 3, 15, 45366, "d:2024-03-15|d/m/yyyy"}, {9999, 12, 31, 2958465, "d:9999-12-31|d/m/yyyy"}};
    TempDir temp;
    ASSERT_TRUE(writeBook(temp.file("d.xlsx"), {10}, [&](XlsxWriter& w) {
        for (const Case& c : cases) {
            EXPECT_EQ(xlsxDateSerial(c.year, c.month, c.day), c.serial) << c.read;
            startXlsxRow(w);
            putXlsxDate(w, 0, c.year, c.month, c.day, false);
            endXlsxRow(w);
        }
    }));
    SheetDump d = readSheet("xlsx " + shellQuote(temp.file("d.xlsx")));
    ASSERT_EQ(d.rows.size(), std::size(cases)) << d.raw;
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(d.rows[i].cell(0), cases[i].read);
}
