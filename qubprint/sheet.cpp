// The spreadsheet outputs. See sheet.h and README.md.
#include "sheet.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <vector>

#include "messages.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/tempfiles.h"
#include "text/dates.h"
#include "text/mask.h"
#include "xlsx.h"

namespace qubprint {

namespace {

constexpr long SHEET_MAX_ROWS = 1048576;   // rows of a worksheet
constexpr int SHEET_MAX_COLUMNS = 16384;
constexpr int MAX_HEADER_LINES = 12;       // a page header is found among a page's first lines
constexpr std::size_t MAX_NUMBER_DIGITS = 15;
constexpr double MAX_COLUMN_WIDTH = 100;
constexpr std::size_t CSV_BLOCK = 256 * 1024;
constexpr long PLAN_PAGES = 100;           // pages read for the columns before the rows are written
constexpr int OUTPUT_REPLAN = -1;          // (writeRows: the columns were not those planned)
// The sheet's XML takes up to about five times the print file (a cell for
// each item record of ten bytes or more): from this size it may pass 4 GB,
// and the XLSX then uses the ZIP64 extensions (left out otherwise: older
// versions of Excel warn about them).
constexpr std::int64_t ZIP64_FROM = std::int64_t{512} << 20;

std::string_view trimmed(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return std::string_view();
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that draw lines: dashes, equals, underscores, stars, dots and
// the box-drawing characters of code page 850.
bool isRuleCharacter(unsigned char c) {
    static constexpr unsigned char BOX[] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB9, 0xBA, 0xBB, 0xBC, 0xBF,
                                            0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC8, 0xC9, 0xCA, 0xCB,
                                            0xCC, 0xCD, 0xCE, 0xD9, 0xDA, 0xDB, 0xDC, 0xDF};
    if (c == '-' || c == '=' || c == '_' || c == '*' || c == '.' || c == '+' || c == '|') return true;
    return std::find(std::begin(BOX), std::end(BOX), c) != std::end(BOX);
}

// A line that only draws a rule (at least three such characters, blanks
// aside).
bool isRuleLine(const std::string& line) {
    std::size_t marks = 0;
    for (char ch : line) {
        if (ch == ' ') continue;
        if (!isRuleCharacter(static_cast<unsigned char>(ch))) return false;
        ++marks;
    }
    return marks >= 3;
}

bool isBlankLine(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// A line as compared with the first page's header: every run of digits one
// "0" and every run of blanks one blank, so that page numbers and their
// right justification do not count.
void shapeInto(const std::string& line, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (isDigit(c)) {
            if (out.empty() || out.back() != '0' || i == 0 || !isDigit(line[i - 1])) out += '0';
        } else if (c == ' ') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
}
std::string headerShape(const std::string& line) {
    std::string out;
    shapeInto(line, out);
    return out;
}

std::size_t bodyStart(const PrintPage& page, const std::vector<std::string>& headerShapes);

// How many lines at the top of the first page are its header: down to the
// first rule line among its first lines (after some text), when the second
// page (if any) repeats them. Otherwise the lines that the second page
// repeats at its top, down to the last one it repeats exactly.
int headerLength(const PrintPage& first, const PrintPage* second) {
    int limit = std::min<int>(MAX_HEADER_LINES, static_cast<int>(first.lines.size()));
    bool text = false;
    for (int i = 0; i < limit; ++i) {
        const std::string& line = first.lines[static_cast<std::size_t>(i)];
        if (isRuleLine(line)) {
            if (!text) continue;
            std::vector<std::string> shapes;
            for (int k = 0; k <= i; ++k) shapes.push_back(headerShape(first.lines[static_cast<std::size_t>(k)]));
            if (!second || bodyStart(*second, shapes) == shapes.size()) return i + 1;
            break;  // (a rule of the body, such as the one over the totals)
        }
        if (!isBlankLine(line)) text = true;
    }
    if (!second) return 0;
    // Lines of data may differ in their numbers only, as a page number does:
    // the header ends with the last line of text that the second page
    // repeats exactly (a title, the headings).
    int header = 0;
    limit = std::min<int>(limit, static_cast<int>(second->lines.size()));
    for (int i = 0; i < limit; ++i) {
        const std::string& line = first.lines[static_cast<std::size_t>(i)];
        const std::string& again = second->lines[static_cast<std::size_t>(i)];
        if (headerShape(line) != headerShape(again)) break;
        if (line == again && !isBlankLine(line) && !isRuleLine(line)) header = i + 1;
    }
    return header;
}

// The first line of a later page that is not its repeat of the header:
// lines that match the first page's header lines (or are blank or rules)
// are dropped, from the top, up to the header's length.
std::size_t bodyStart(const PrintPage& page, const std::vector<std::string>& headerShapes) {
    std::size_t i = 0;
    std::string shape;  // (one buffer for the page's lines)
    while (i < headerShapes.size() && i < page.lines.size()) {
        const std::string& line = page.lines[i];
        if (!isBlankLine(line) && !isRuleLine(line)) {
            shapeInto(line, shape);
            if (shape != headerShapes[i]) break;
        }
        ++i;
    }
    return i;
}

// The cells of a line: from each item's first cell to the next item's (or
// the line's end), blanks trimmed, empty ones left out.
struct LineCell {
    int start = 0;          // 0-based print column of the item
    std::string_view text;  // into the line
};
// The item starts of a page by line: line r's are starts[begin[r]] up to
// starts[begin[r + 1]], in the order written.
struct PageItems {
    std::vector<int> begin, fill, starts;
};
void groupItems(const PrintPage& page, PageItems& g) {
    std::size_t rows = page.lines.size();
    g.begin.assign(rows + 1, 0);
    for (const PrintPage::ItemStart& item : page.itemStarts)
        if (static_cast<std::size_t>(item.line) < rows) ++g.begin[static_cast<std::size_t>(item.line) + 1];
    for (std::size_t r = 1; r <= rows; ++r) g.begin[r] += g.begin[r - 1];
    g.starts.resize(static_cast<std::size_t>(g.begin[rows]));
    g.fill = g.begin;
    for (const PrintPage::ItemStart& item : page.itemStarts)
        if (static_cast<std::size_t>(item.line) < rows)
            g.starts[static_cast<std::size_t>(g.fill[static_cast<std::size_t>(item.line)]++)] = item.cell;
}

void lineCells(const PrintPage& page, const PageItems& items, std::size_t row, std::vector<int>& starts,
               std::vector<LineCell>& cells) {
    cells.clear();
    const std::string& line = page.lines[row];
    // The line's item starts in order, each once, the first at column 0 (so
    // that nothing is lost): as written, mostly; else put so in `starts`.
    const int* first = items.starts.data() + items.begin[row];
    const int* last = items.starts.data() + items.begin[row + 1];
    bool ordered = first != last && *first == 0;
    for (const int* at = first; ordered && at + 1 < last; ++at) ordered = at[0] < at[1];
    if (!ordered) {
        starts.assign(first, last);
        if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        if (starts.empty() || starts[0] > 0) starts.insert(starts.begin(), 0);
        first = starts.data();
        last = first + starts.size();
    }
    std::size_t count = static_cast<std::size_t>(last - first);
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t from = static_cast<std::size_t>(first[k]);
        if (from >= line.size()) break;
        std::size_t to = k + 1 < count ? static_cast<std::size_t>(first[k + 1]) : line.size();
        std::string_view text = trimmed(std::string_view(line).substr(from, std::min(to, line.size()) - from));
        if (!text.empty()) cells.push_back({first[k], text});
    }
}

// What the first reading finds: the header, the columns, their widths.
struct SheetPlan {
    int headerLines = 0;
    std::vector<std::string> headerShapes;   // of the first page's header lines
    std::array<bool, MAX_LINE_WIDTH> bodyColumn{};
    std::array<int, MAX_LINE_WIDTH> sheetColumn{};  // print column -> sheet column
    int columns = 0;
    std::vector<double> widths;               // per sheet column, in characters
    std::string title;                        // the listing's title (code page 850)
};

// The sheet column of an item: that of its print column when body lines use
// it, else that of the nearest body column to its left (the first one when
// there is none).
void mapColumns(SheetPlan& plan) {
    int index = -1;
    for (int c = 0; c < MAX_LINE_WIDTH; ++c) {
        if (plan.bodyColumn[static_cast<std::size_t>(c)] && index + 1 < SHEET_MAX_COLUMNS) ++index;
        plan.sheetColumn[static_cast<std::size_t>(c)] = std::max(index, 0);
    }
    plan.columns = std::max(index + 1, 1);
    plan.widths.assign(static_cast<std::size_t>(plan.columns), 0);
}

bool isTotalWord(std::string_view text, const std::string& word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    // "TOTAL", "TOTAL:", "TOTAL GENERAL", but not "TOTALMENT".
    if (text.size() == word.size()) return true;
    unsigned char next = static_cast<unsigned char>(text[word.size()]);
    return !((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next >= 128);
}

// One row to write: its cells in sheet columns (a second item landing in
// the same column joins the first, after a blank). A cell's text is the
// page line's own bytes, or `joined` when items were joined (or the row is
// kept past its page).
struct RowCell {
    int column = 0;
    std::string_view text;
    std::string joined;
    bool own = false;  // text is joined
};
struct Row {
    // The first `used` are the row's; the others keep their buffers for the
    // rows to come (a listing's rows have much the same cells).
    std::vector<RowCell> slots;
    std::size_t used = 0;
    bool header = false;
    bool total = false;
    std::span<const RowCell> cells() const { return std::span<const RowCell>(slots.data(), used); }
};

// A row that outlives its page (the header rows, written again on every
// sheet): its texts copied.
Row keptRow(const Row& row) {
    Row kept;
    kept.used = row.used;
    kept.header = row.header;
    kept.total = row.total;
    kept.slots.resize(row.used);
    for (std::size_t i = 0; i < row.used; ++i) {
        kept.slots[i].column = row.slots[i].column;
        kept.slots[i].joined.assign(row.slots[i].text);
        kept.slots[i].text = kept.slots[i].joined;
        kept.slots[i].own = true;
    }
    return kept;
}

void makeRow(const SheetPlan& plan, const std::vector<LineCell>& cells, bool header, const SheetSettings& settings,
             Row& row) {
    row.used = 0;
    row.header = header;
    for (const LineCell& cell : cells) {
        int column = plan.sheetColumn[static_cast<std::size_t>(cell.start)];
        if (row.used > 0 && row.slots[row.used - 1].column == column) {
            RowCell& last = row.slots[row.used - 1];
            if (!last.own) last.joined.assign(last.text);
            last.own = true;
            last.joined += ' ';
            last.joined.append(cell.text);
            continue;
        }
        if (row.used == row.slots.size()) row.slots.emplace_back();
        RowCell& slot = row.slots[row.used++];
        slot.column = column;
        slot.text = cell.text;
        slot.own = false;
    }
    // (Once the slots no longer move.)
    for (std::size_t i = 0; i < row.used; ++i)
        if (row.slots[i].own) row.slots[i].text = row.slots[i].joined;
    row.total = !header && row.used > 0 && isTotalWord(row.slots[0].text, settings.totalWord);
}

// The sink of rows: an XLSX workbook or a CSV file.
struct SheetWriter {
    SheetFormat format = SHEET_XLSX;
    const SheetSettings* settings = nullptr;
    const SheetPlan* plan = nullptr;
    long rowsPerSheet = SHEET_MAX_ROWS;
    bool failed = false;
    // XLSX
    XlsxWriter xlsx;
    bool started = false;                  // a worksheet begun
    int sheets = 0;
    long row = 0;                          // next row of the sheet
    std::vector<Row> headerRows;
    // CSV
    platform::Replacement* out = nullptr;
    std::string block;
    char separator = ',';
    char csvDecimal = '.';
};

// The number format of dates: the session's numeric form, its order and
// separator.
std::string dateFormat(const SheetSettings& settings) {
    std::string pattern;
    char c = settings.dateSeparator;
    std::string separator = c == '/' || c == '-' || c == '.' || c == ' '
                                ? std::string(1, c)
                                : "\\" + platform::cp850ToUtf8(std::string(1, c));
    for (char part : settings.dateOrder) {
        if (!pattern.empty()) pattern += separator;
        pattern += part == 'D' ? "d" : part == 'M' ? "m" : "yyyy";
    }
    return pattern;
}

// The sheet's column widths in characters, with room for the cell's margins.
std::vector<double> sheetWidths(const SheetPlan& plan) {
    std::vector<double> widths;
    for (int c = 0; c < plan.columns; ++c)
        widths.push_back(std::min(MAX_COLUMN_WIDTH, plan.widths[static_cast<std::size_t>(c)] + 2));
    return widths;
}

void startWorksheet(SheetWriter& w, int frozenRows) {
    ++w.sheets;
    std::string name = w.settings->sheetName;
    if (w.sheets > 1) name += " " + std::to_string(w.sheets);
    if (name.size() > 31) name.resize(31);
    startXlsxSheet(w.xlsx, platform::cp850ToUtf8(name), sheetWidths(*w.plan), frozenRows);
    w.started = true;
    w.row = 0;
}

void putXlsxRow(SheetWriter& w, const Row& row) {
    bool bold = row.header || row.total;
    startXlsxRow(w.xlsx);
    for (const RowCell& cell : row.cells()) {
        SheetCell value = row.header ? SheetCell() : readSheetCell(cell.text, *w.settings);
        if (value.kind == CELL_NUMBER)
            putXlsxNumber(w.xlsx, cell.column, value.negative, value.whole, value.fraction, value.grouped, bold);
        else if (value.kind == CELL_DATE)
            putXlsxDate(w.xlsx, cell.column, value.year, value.month, value.day, bold);
        else
            putXlsxText(w.xlsx, cell.column, cell.text, bold);
    }
    endXlsxRow(w.xlsx);
    if (w.xlsx.status != XLSX_OK) w.failed = true;
    ++w.row;
}

// CSV: RFC 4180 (CR LF, every record as many fields as the sheet has
// columns, fields with the separator, quotes or line ends quoted, quotes
// doubled), UTF-8. A text that a spreadsheet would take for
// a formula gets an apostrophe first.
void putCsvField(SheetWriter& w, const RowCell& cell, bool header) {
    SheetCell value = header ? SheetCell() : readSheetCell(cell.text, *w.settings);
    if (value.kind == CELL_NUMBER) {
        if (value.negative) w.block += '-';
        w.block += value.whole.empty() ? std::string("0") : value.whole;
        if (!value.fraction.empty()) w.block += w.csvDecimal + value.fraction;
        return;
    }
    if (value.kind == CELL_DATE) {
        char iso[16];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", value.year, value.month, value.day);
        w.block += iso;
        return;
    }
    std::string text = platform::cp850ToUtf8(std::string(cell.text));
    char first = text.empty() ? ' ' : text[0];
    if (first == '=' || first == '+' || first == '-' || first == '@') text.insert(0, 1, '\'');
    if (text.find_first_of(std::string("\"\r\n") + w.separator) == std::string::npos) {
        w.block += text;
        return;
    }
    w.block += '"';
    for (char c : text) {
        if (c == '"') w.block += '"';
        w.block += c;
    }
    w.block += '"';
}

void putCsvRow(SheetWriter& w, const Row& row) {
    int column = 0;
    for (const RowCell& cell : row.cells()) {
        for (; column < cell.column; ++column) w.block += w.separator;
        putCsvField(w, cell, row.header);
    }
    // Every record with the same number of fields.
    for (++column; column < w.plan->columns; ++column) w.block += w.separator;
    w.block += "\r\n";
    if (w.block.size() >= CSV_BLOCK) {
        if (platform::writeText(w.out->file, w.block) != platform::FILE_OK) w.failed = true;
        w.block.clear();
    }
}

void putRow(SheetWriter& w, const Row& row) {
    if (w.failed) return;
    if (w.format == SHEET_CSV) {
        putCsvRow(w, row);
        return;
    }
    if (!w.started || w.row >= w.rowsPerSheet) {
        startWorksheet(w, static_cast<int>(w.headerRows.size()));
        for (const Row& header : w.headerRows)
            if (!w.failed) putXlsxRow(w, header);
    }
    if (!w.failed) putXlsxRow(w, row);
}

// Goes over the listing's pages (its first maxPages when not 0) with the
// header and rows found; `visit` gets each row (the first page's header
// rows first). False when the progress procedure asked to stop.
template <typename Visit>
bool eachRow(PrintDocument& doc, SheetPlan& plan, bool planning, long maxPages, long* pages,
             OutputProgress progress, void* context, Visit visit, long& skipped) {
    PrintCursor cursor;
    startCursor(cursor, doc.source);
    cursor.keepItemStarts = true;
    PrintPage page, second;
    bool haveSecond = false;
    long count = 0;
    std::vector<int> starts;
    std::vector<LineCell> cells;
    PageItems items;
    bool ok = true;
    while ((maxPages <= 0 || count < maxPages) && nextPage(cursor, page)) {
        if (count == 0) {
            if (planning) {
                // The header is known once the second page is there too.
                PrintCursor ahead = cursor;
                haveSecond = nextPage(ahead, second);
                plan.headerLines = headerLength(page, haveSecond ? &second : nullptr);
                plan.title = listingTitle(page);
                plan.headerShapes.clear();
                for (int i = 0; i < plan.headerLines; ++i)
                    plan.headerShapes.push_back(headerShape(page.lines[static_cast<std::size_t>(i)]));
            }
        }
        groupItems(page, items);
        std::size_t from = count == 0 ? static_cast<std::size_t>(plan.headerLines) : bodyStart(page, plan.headerShapes);
        if (count == 0) {
            for (std::size_t i = 0; i < from; ++i) {
                const std::string& line = page.lines[i];
                if (isBlankLine(line) || isRuleLine(line)) continue;
                lineCells(page, items, i, starts, cells);
                visit(cells, true);
            }
        }
        for (std::size_t i = from; i < page.lines.size(); ++i) {
            const std::string& line = page.lines[i];
            if (isBlankLine(line) || isRuleLine(line)) continue;
            lineCells(page, items, i, starts, cells);
            visit(cells, false);
        }
        ++count;
        if (pages) *pages = count;
        if (progress && !progress(count, context)) {
            ok = false;
            break;
        }
    }
    skipped = std::max(skipped, cursor.skippedRecords);
    return ok;
}

// The cells a reading found: the widest text at each print column, in
// header and body lines, and the columns the body uses.
struct PlanCells {
    std::array<double, MAX_LINE_WIDTH> bodyWidth{}, headerWidth{};
    std::array<bool, MAX_LINE_WIDTH> bodyColumn{};
};

void noteCells(PlanCells& seen, const std::vector<LineCell>& cells, bool header) {
    for (const LineCell& c : cells) {
        std::size_t at = static_cast<std::size_t>(c.start);
        double& widest = header ? seen.headerWidth[at] : seen.bodyWidth[at];
        widest = std::max(widest, static_cast<double>(c.text.size()));
        if (!header) seen.bodyColumn[at] = true;
    }
}

// The sheet's columns and their widths from the cells found.
void finishPlan(SheetPlan& plan, const PlanCells& seen) {
    plan.bodyColumn = seen.bodyColumn;
    // A listing of header lines only: their columns.
    if (std::none_of(plan.bodyColumn.begin(), plan.bodyColumn.end(), [](bool b) { return b; }))
        for (std::size_t at = 0; at < seen.headerWidth.size(); ++at) plan.bodyColumn[at] = seen.headerWidth[at] > 0;
    mapColumns(plan);
    // A column's width: its widest body cell, or header cell standing exactly
    // on it (a heading; not a title that spans the page).
    for (std::size_t at = 0; at < seen.bodyWidth.size(); ++at) {
        if (!plan.bodyColumn[at]) continue;
        double& w = plan.widths[static_cast<std::size_t>(plan.sheetColumn[at])];
        w = std::max({w, seen.bodyWidth[at], seen.headerWidth[at]});
    }
}

// Writes the rows with the plan's columns, noting the cells it reads. When
// the whole listing uses other columns than the plan, the file is given up
// and the plan becomes the whole listing's (OUTPUT_REPLAN).
int writeRows(PrintDocument& doc, SheetPlan& plan, const std::string& systemPath, SheetFormat format,
              const SheetSettings& settings, long rowsPerSheet, long* pages, OutputProgress progress, void* context,
              long& skipped) {
    SheetWriter w;
    w.format = format;
    w.settings = &settings;
    w.plan = &plan;
    w.rowsPerSheet = rowsPerSheet;
    w.csvDecimal = settings.decimal == ',' ? ',' : '.';
    w.separator = w.csvDecimal == ',' ? ';' : ',';
    platform::Replacement out;
    if (platform::beginReplacement(out, systemPath) != 0) return OUTPUT_CANNOT_WRITE;
    w.out = &out;
    if (format == SHEET_XLSX) {
        // Its XML takes up to about five times the print file. Each row
        // needs an item record of six bytes or more ("1,x,1" and its end),
        // and each sheet holds a row after the header rows at least.
        long mostRows = static_cast<long>(doc.source.size / 6) + 1;
        long perSheet = std::max<long>(rowsPerSheet - plan.headerLines, 1);
        startXlsx(w.xlsx, out.file, doc.source.size >= ZIP64_FROM, dateFormat(settings),
                  static_cast<std::size_t>(mostRows / perSheet + 2));
    } else {
        w.block = "\xEF\xBB\xBF";  // the UTF-8 mark, by which spreadsheets know the encoding
    }

    long written = 0;
    Row row;
    PlanCells seen;
    bool going = eachRow(
        doc, plan, false, 0, &written, progress, context,
        [&](const std::vector<LineCell>& cells, bool header) {
            noteCells(seen, cells, header);
            makeRow(plan, cells, header, settings, row);
            if (header && format == SHEET_XLSX) w.headerRows.push_back(keptRow(row));  // again on every sheet
            else putRow(w, row);
        },
        skipped);
    // A listing of header lines only still gives them.
    if (going && format == SHEET_XLSX && !w.started && !w.failed) {
        startWorksheet(w, 0);
        for (const Row& header : w.headerRows)
            if (!w.failed) putXlsxRow(w, header);
    }
    if (pages) *pages = written;
    SheetPlan whole = plan;
    finishPlan(whole, seen);
    bool replan = going && !w.failed && whole.bodyColumn != plan.bodyColumn;
    if (!going || w.failed || replan) {
        closeXlsx(w.xlsx);
        platform::abandonReplacement(out);
        if (replan) {
            plan = whole;
            return OUTPUT_REPLAN;
        }
        return going ? OUTPUT_CANNOT_WRITE : OUTPUT_CANCELLED;
    }
    if (format == SHEET_XLSX) {
        setXlsxWidths(w.xlsx, sheetWidths(whole));
        int status = finishXlsx(w.xlsx, plan.title);
        closeXlsx(w.xlsx);
        if (status != XLSX_OK) {
            platform::abandonReplacement(out);
            return OUTPUT_CANNOT_WRITE;
        }
    } else if (!w.block.empty() && platform::writeText(out.file, w.block) != platform::FILE_OK) {
        platform::abandonReplacement(out);
        return OUTPUT_CANNOT_WRITE;
    }
    return platform::finishReplacement(out) == 0 ? OUTPUT_OK : OUTPUT_CANNOT_WRITE;
}

}  // namespace

SheetFormat sheetFormatOf(const std::string& name) {
    std::string n = normalisedDevice(name);
    return n.size() >= 4 && n.compare(n.size() - 4, 4, ".CSV") == 0 ? SHEET_CSV : SHEET_XLSX;
}

SheetSettings sessionSheetSettings() {
    // The first formatting call reads the settings.
    formatWithMask("9", 0);
    formatDate(std::string(4, '\x80'), 0, "dma");
    SheetSettings s;
    s.decimal = DecCaracter;
    s.thousands = MilCaracter;
    s.dateSeparator = DatCaracter.empty() ? '/' : DatCaracter[0];
    s.dateOrder = DatOrdre;
    s.totalWord = message(MSG_TOTAL_WORD);
    s.sheetName = message(MSG_SHEET_NAME);
    return s;
}

namespace {

// Where `c` is in `s` from `at` on (npos when it is not): a plain loop, as
// the cells' texts are a few bytes long.
std::size_t findByte(std::string_view s, char c, std::size_t at = 0) {
    for (; at < s.size(); ++at)
        if (s[at] == c) return at;
    return std::string_view::npos;
}

}  // namespace

SheetCell readSheetCell(std::string_view text, const SheetSettings& settings) {
    SheetCell cell;
    if (text.empty()) return cell;
    // Numbers and dates start with a digit, a sign or the decimal character,
    // and hold nothing but those, thousands and date separators.
    char first = text.front();
    if (!isDigit(first) && first != '-' && first != '+' && first != settings.decimal) return cell;
    for (char c : text)
        if (!isDigit(c) && c != '-' && c != '+' && c != settings.decimal && c != settings.thousands &&
            c != settings.dateSeparator)
            return cell;

    // A date in the session's numeric form.
    const std::string& order = settings.dateOrder;
    bool fullOrder = order.size() == 3 && findByte(order, 'D') != std::string_view::npos &&
                     findByte(order, 'M') != std::string_view::npos && findByte(order, 'A') != std::string_view::npos;
    if (fullOrder && !isDigit(settings.dateSeparator)) {
        // Each part its digits (two at most, the year four), the first two
        // followed by the separator, the last ending the text.
        int parts[3] = {0, 0, 0};
        std::size_t at = 0, n = text.size();
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            bool year = order[static_cast<std::size_t>(k)] == 'A';
            std::size_t from = at, limit = year ? 4 : 2;
            while (at < n && at - from < limit && isDigit(text[at])) parts[k] = parts[k] * 10 + (text[at++] - '0');
            std::size_t length = at - from;
            ok = length > 0 && (!year || length == 4) &&
                 (k < 2 ? at < n && text[at] == settings.dateSeparator : at == n);
            ++at;
        }
        if (ok) {
            for (int k = 0; k < 3; ++k) {
                char which = order[static_cast<std::size_t>(k)];
                (which == 'D' ? cell.day : which == 'M' ? cell.month : cell.year) = parts[k];
            }
            bool leap = cell.year % 4 == 0 && (cell.year % 100 != 0 || cell.year % 400 == 0);
            static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            if (cell.year >= 1900 && cell.month >= 1 && cell.month <= 12 && cell.day >= 1 &&
                cell.day <= DAYS[cell.month - 1] + (cell.month == 2 && leap ? 1 : 0)) {
                cell.kind = CELL_DATE;
                return cell;
            }
            cell.year = cell.month = cell.day = 0;
        }
    }

    // A number: sign before or after, digits (grouped or plain), decimals.
    std::string_view s = text;
    bool negative = false;
    if (s.front() == '-' || s.front() == '+') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    } else if (s.back() == '-' || s.back() == '+') {
        negative = s.back() == '-';
        s.remove_suffix(1);
    }
    if (s.empty()) return cell;
    std::size_t point = settings.decimal == settings.thousands ? std::string_view::npos : findByte(s, settings.decimal);
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if (point != std::string_view::npos && fraction.empty()) return cell;
    if (!std::all_of(fraction.begin(), fraction.end(), isDigit)) return cell;
    // The whole part's digits without its thousands separators: groups of
    // three after a first group of one to three digits.
    char digits[MAX_NUMBER_DIGITS];
    std::size_t count = 0, groupLength = 0, groups = 0;
    bool grouped =
        findByte(whole, settings.thousands) != std::string_view::npos && settings.thousands != settings.decimal;
    for (char c : whole) {
        if (grouped && c == settings.thousands) {
            if (groupLength == 0 || groupLength > 3 || (groups > 0 && groupLength != 3)) return cell;
            ++groups;
            groupLength = 0;
            continue;
        }
        // (More digits than a spreadsheet keeps: a text.)
        if (!isDigit(c) || count + fraction.size() >= MAX_NUMBER_DIGITS) return cell;
        digits[count++] = c;
        ++groupLength;
    }
    if (grouped && groupLength != 3) return cell;
    if (count == 0 && fraction.empty()) return cell;
    // "0012" is a code, not a number; "0,50" is a number.
    if (fraction.empty() && count > 1 && digits[0] == '0') return cell;
    if (count + fraction.size() > MAX_NUMBER_DIGITS) return cell;
    cell.kind = CELL_NUMBER;
    cell.negative = negative;
    std::size_t lead = 0;
    while (lead < count && digits[lead] == '0') ++lead;
    cell.whole.assign(digits + lead, count - lead);
    cell.fraction.assign(fraction);
    cell.grouped = grouped;
    // (Fifteen digits at most: whole numbers, exact as doubles.)
    std::uint64_t wholeValue = 0, fractionValue = 0, scale = 1;
    for (char c : cell.whole) wholeValue = wholeValue * 10 + static_cast<std::uint64_t>(c - '0');
    for (char c : cell.fraction) {
        fractionValue = fractionValue * 10 + static_cast<std::uint64_t>(c - '0');
        scale *= 10;
    }
    double v = static_cast<double>(wholeValue) + static_cast<double>(fractionValue) / static_cast<double>(scale);
    cell.value = negative && v != 0 ? -v : v;
    if (negative && v == 0) cell.negative = false;
    return cell;
}

int writeSheetFile(PrintDocument& doc, const std::string& systemPath, SheetFormat format, long* pages,
                   OutputProgress progress, void* context) {
    return writeSheetFileWith(doc, systemPath, format, sessionSheetSettings(), SHEET_MAX_ROWS, pages, progress,
                              context);
}

int writeSheetFileWith(PrintDocument& doc, const std::string& systemPath, SheetFormat format,
                       const SheetSettings& settings, long rowsPerSheet, long* pages, OutputProgress progress,
                       void* context) {
    if (pages) *pages = 0;
    rowsPerSheet = std::clamp<long>(rowsPerSheet, 1, SHEET_MAX_ROWS);
    // The header and the columns from the first pages: a listing's later
    // pages have the same columns, so the rows are written as they are read,
    // and the columns found over the whole listing are checked at its end.
    SheetPlan plan;
    long skipped = 0;
    PlanCells seen;
    if (!eachRow(doc, plan, true, PLAN_PAGES, nullptr, nullptr, nullptr,
                 [&](const std::vector<LineCell>& cells, bool header) { noteCells(seen, cells, header); }, skipped))
        return OUTPUT_CANCELLED;
    finishPlan(plan, seen);
    int rc = writeRows(doc, plan, systemPath, format, settings, rowsPerSheet, pages, progress, context, skipped);
    if (rc == OUTPUT_REPLAN) {
        // A later page used other columns: written again with those of the
        // whole listing (what the reading found), which then hold.
        rc = writeRows(doc, plan, systemPath, format, settings, rowsPerSheet, pages, progress, context, skipped);
    }
    doc.skippedRecords = std::max(doc.skippedRecords, skipped);
    return rc == OUTPUT_REPLAN ? OUTPUT_CANNOT_WRITE : rc;
}

}  // namespace qubprint
