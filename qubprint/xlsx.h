// The XLSX workbook written directly: a ZIP container whose worksheets are
// streamed row by row through one deflate stream each (ISA-L, level 1), the
// small parts (content types, relationships, workbook, styles, properties)
// written at the end, once the sheets are known. Cells are numbers, dates
// (serial numbers with the session's date format) and inline strings;
// header rows are bold and frozen. Memory stays the same whatever the
// number of rows. See qubprint/README.md.
#pragma once
#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace qubprint {

enum XlsxStatus { XLSX_OK = 0, XLSX_WRITE_FAILED = 1 };

// One part of the package, for the central directory.
struct ZipEntry {
    std::string name;
    std::int64_t offset = 0;          // of its local header
    std::uint32_t crc = 0;
    std::uint64_t packedSize = 0, size = 0;
    bool stored = false;              // method 0 (the small parts), else deflate
    bool zip64Local = false;          // its local header holds ZIP64 sizes
};

// A worksheet written: where its head (the XML before its rows, stored
// uncompressed so that the column widths can be written again once the
// whole listing is known) lies, and the CRC of the rest.
struct XlsxSheet {
    std::string name;                 // UTF-8
    std::size_t entry = 0;            // in XlsxWriter::entries
    int frozenRows = 0;
    std::int64_t headOffset = 0;      // of its stored blocks in the file
    std::vector<double> widths;       // those its head holds
    std::size_t columnsRoom = 0;      // bytes kept for the columns' widths
    std::size_t headSize = 0;
    std::uint32_t restCrc = 0;
    std::uint64_t restSize = 0;
};

struct XlsxWriter {
    platform::File* file = nullptr;   // written from its start, sequentially (sizes patched in place)
    std::int64_t offset = 0;          // bytes written so far
    bool zip64Sheets = false;         // the worksheets' local headers carry ZIP64 sizes
    int status = XLSX_OK;
    std::uint16_t dosTime = 0, dosDate = 0;
    std::vector<ZipEntry> entries;
    std::vector<XlsxSheet> sheets;
    std::size_t mostSheets = 1;
    std::string dateFormat;                // number format of dates, UTF-8
    std::vector<std::string> columnNames;  // "A", "B", ... for the cell references
    long lastDate = -1;                    // the last date cell's (year, month, day) and serial number
    char lastSerial[24] = {};
    std::size_t lastSerialLength = 0;
    std::vector<double> widths;            // the final widths (setXlsxWidths)
    bool widthsSet = false;
    // The worksheet being written.
    bool inSheet = false;
    long row = 0;                     // rows written to it
    char rowText[24] = {};            // the row's number as written: its first rowLength bytes
    std::size_t rowLength = 0;
    int nextColumn = 0;               // the column a cell without reference goes to
    std::string xml;                  // its XML not yet compressed: the first xmlUsed bytes
    std::size_t xmlUsed = 0;
    isal_zstream stream{};
    std::vector<std::uint8_t> levelBuffer, packed;
    std::uint32_t crc = 0;
    std::uint64_t size = 0, packedSize = 0;
};

// Starts the package at the beginning of `file`. `zip64Sheets` when a
// worksheet's XML may pass 4 GB (older Excel versions warn about ZIP64
// records, so they are left out otherwise). `dateFormat` is the number
// format of date cells (UTF-8, e.g. "d/m/yyyy"). `mostSheets`: how many
// worksheets there can be at most (a workbook of more fails).
void startXlsx(XlsxWriter& w, platform::File& file, bool zip64Sheets, const std::string& dateFormat,
               std::size_t mostSheets);
// Starts a worksheet (ending the one being written): its name (UTF-8), the
// width of each column in characters as known so far, and how many rows at
// its top stay on screen (0: none).
void startXlsxSheet(XlsxWriter& w, const std::string& name, const std::vector<double>& widths, int frozenRows);
// The columns' widths once the whole listing is known (as many columns as
// given to startXlsxSheet): finishXlsx writes them into every worksheet.
void setXlsxWidths(XlsxWriter& w, const std::vector<double>& widths);
// A row's cells, left to right (columns 0-based, increasing), between
// startXlsxRow and endXlsxRow. Texts are code page 850.
void startXlsxRow(XlsxWriter& w);
void putXlsxText(XlsxWriter& w, int column, std::string_view text, bool bold);
// A number from its digits as written: whole part without leading zeros
// (empty for 0), decimals; grouped shows thousands separators.
void putXlsxNumber(XlsxWriter& w, int column, bool negative, std::string_view whole, std::string_view fraction,
                   bool grouped, bool bold);
void putXlsxDate(XlsxWriter& w, int column, int year, int month, int day, bool bold);
void endXlsxRow(XlsxWriter& w);
// Ends the last worksheet and writes the other parts and the central
// directory. `title` (code page 850) is the document's title. XLSX_OK when
// every byte went to the file.
int finishXlsx(XlsxWriter& w, const std::string& title);
// Frees what the writer holds (after finishXlsx or on giving up).
void closeXlsx(XlsxWriter& w);

// The serial number of a date from 1900 on, as spreadsheets count days
// (1 = 1 January 1900, with the nonexistent 29 February 1900 counted).
long xlsxDateSerial(int year, int month, int day);

}  // namespace qubprint
