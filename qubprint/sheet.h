// The listing as a spreadsheet: XLSX (written by xlsx.h, streamed) or CSV.
// The sheet's structure comes from the print file itself, so that every
// listing of the suite gives a usable sheet:
// each laid-out line a row, each item a cell; the sheet's columns are the
// print columns where the items of the body lines start; the first page's
// header becomes the header rows; repeated headers, rule lines (dashes) and
// blank lines are left out; texts in the session's number and date forms
// become numbers and dates. The rules are described in qubprint/README.md.
#pragma once
#include <string>
#include <string_view>

#include "layout.h"
#include "output.h"

namespace qubprint {

enum SheetFormat { SHEET_XLSX, SHEET_CSV };

// A name ending in ".csv" (any case, blanks trimmed) asks for CSV; any other
// name for XLSX.
SheetFormat sheetFormatOf(const std::string& name);

// What decides which texts are numbers and dates: the session's settings
// (DecCaracter, MilCaracter, DatCaracter, DatOrdre) and language.
struct SheetSettings {
    char decimal = ',';
    char thousands = '.';
    char dateSeparator = '/';
    std::string dateOrder = "DMA";
    std::string totalWord = "TOTAL";   // code page 850
    std::string sheetName = "Llistat"; // code page 850
};
// The session's (read from the settings files on the first call).
SheetSettings sessionSheetSettings();

enum CellKind { CELL_TEXT, CELL_NUMBER, CELL_DATE };

// One cell's text read as the spreadsheet takes it.
struct SheetCell {
    CellKind kind = CELL_TEXT;
    // CELL_NUMBER: sign, digits, decimals as written ("1.234,50" gives
    // negative false, "1234", "50"); grouped when it had thousands separators.
    bool negative = false;
    std::string whole, fraction;
    bool grouped = false;
    double value = 0;
    // CELL_DATE
    int year = 0, month = 0, day = 0;
};
// A text is a number when it is one in the session's form: an optional sign
// before or after, digits (in groups of three between thousands separators,
// or plain), and decimals after the decimal character. A whole number
// written with a leading zero ("0012", a code) stays a text, and so does one
// with more than 15 digits (a spreadsheet would lose the rest). A date is
// the session's numeric form (the parts in DatOrdre's order joined by
// DatCaracter, four-digit year) of a real date from 1900 on.
SheetCell readSheetCell(std::string_view trimmedText, const SheetSettings& settings);

// Writes the spreadsheet beside its target and puts it in place only when
// complete, as the other outputs (OUTPUT_CANCELLED when `progress` asks to
// stop: the earlier file stays). The header and the columns are planned
// from the first pages and the rows written as the listing is read; when
// the whole listing turns out to use other columns, it is read and written
// again with those. `progress` hears the pages of each writing reading.
// A sheet holds at most 1,048,576 rows; the XLSX goes on in a further
// worksheet with the header rows again.
int writeSheetFile(PrintDocument& doc, const std::string& systemPath, SheetFormat format, long* pages,
                   OutputProgress progress = nullptr, void* context = nullptr);
int writeSheetFileWith(PrintDocument& doc, const std::string& systemPath, SheetFormat format,
                       const SheetSettings& settings, long rowsPerSheet, long* pages,
                       OutputProgress progress = nullptr, void* context = nullptr);

}  // namespace qubprint
