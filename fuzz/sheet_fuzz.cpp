// A print file of any bytes saved as CSV and as XLSX (with sheets of a few
// rows, so that it goes on in further sheets) under any number and date
// settings, and any text read as a cell: no crash, and what is called a
// number or a date is one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "layout.h"
#include "sheet.h"

using namespace qubprint;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    SheetSettings settings;
    settings.decimal = static_cast<char>(data[0]);
    settings.thousands = static_cast<char>(data[1]);
    settings.dateSeparator = static_cast<char>(data[2]);
    const char* orders[] = {"DMA", "AMD", "MDA", "DM", "XYZ", "DDA"};
    settings.dateOrder = orders[data[3] % 6];
    std::string text(reinterpret_cast<const char*>(data + 4), size - 4);

    SheetCell cell = readSheetCell(text, settings);
    if (cell.kind == CELL_NUMBER) {
        for (char c : cell.whole + cell.fraction)
            if (c < '0' || c > '9') __builtin_trap();
        if (cell.whole.size() + cell.fraction.size() > 15) __builtin_trap();
    } else if (cell.kind == CELL_DATE) {
        if (cell.year < 1900 || cell.month < 1 || cell.month > 12 || cell.day < 1 || cell.day > 31) __builtin_trap();
    }

    static const std::string out = "/dev/shm/sheet_fuzz_" + std::to_string(getpid()) + ".csv";
    static const std::string book = "/dev/shm/sheet_fuzz_" + std::to_string(getpid()) + ".xlsx";
    PrintDocument doc;
    openPrintText(doc, text);
    writeSheetFileWith(doc, out, SHEET_CSV, settings, 1048576, nullptr);
    writeSheetFileWith(doc, book, SHEET_XLSX, settings, 1 + data[3] % 7, nullptr);
    closePrintDocument(doc);
    std::remove(out.c_str());
    std::remove(book.c_str());
    return 0;
}
