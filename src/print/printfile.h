// The print file: tempDir + "qubprint.tmp", a text file of CR LF records
// (device, page starts, items placed at columns, raw commands and
// justification changes) that the print program QUBPRINT lays out and sends
// to the device. Also the page bookkeeping that starts new pages.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

struct PrintState {
    std::int16_t fileNumber = 0;    // 1 while the print file is open, else 0
    std::int16_t pageLength = 0;    // lines per page, from the last page record
    std::int16_t linesOnPage = 0;   // lines advanced since the last page record
    std::int16_t column = 0;        // column after the last item on the line
    platform::FileStatus firstError = platform::FILE_OK;  // first failed write since the file was opened
    platform::File file;
};

extern PrintState printState;

// The path of the print file: tempDir + "qubprint.tmp".
std::string printFilePath();

// A number as the print file writes it: sign character (blank or "-"), the
// digits and one trailing blank: 66 -> " 66 ", -2 -> "-2 ".
std::string printNumber(long long value);

// Creates (or empties) the print file, exclusively, and writes the device
// record. Returns 0 when the file was created and the record written, or
// the file status otherwise (the file is then left closed): the caller must
// not hand the file to the print program, since it may still hold an
// earlier listing.
[[nodiscard]] platform::FileStatus openPrintFile(const std::string& device);

// Closes the print file. Returns 0 when every record since openPrintFile was
// written and the file closed cleanly, otherwise the first failure's status
// (an incomplete listing must not be printed).
[[nodiscard]] platform::FileStatus closePrintFile();

// Writes a page record and starts the page bookkeeping anew.
void newPrintPage(std::int16_t pageLength);

// Writes one item: text at column (0 = after the previous item), then
// lineFeeds line advances. Control bytes in the text become blanks; a full
// page first gets an automatic page record.
void printAt(std::int16_t column, std::string_view text, std::int16_t lineFeeds);

// One item's record made once and written many times, as printAt(column,
// text, lineFeeds) would write it each time, after the record that
// setJustification gives a one-letter code ('C', 'D' or 'A') when one is
// asked for; held in place, so that a table of them stays compact (a
// listing keeps one for each date and amount).
struct PrintItem {
    std::int16_t column = 0;
    std::int16_t lineFeeds = 0;
    std::uint16_t textLength = 0;
    std::uint8_t size = 0;  // bytes of the records with their line ends
    char record[32];
};

// Makes the item (justification 0: none); false when its records do not
// fit (a text of more than about 14 bytes): such a text is written with
// printAt.
bool makePrintItem(PrintItem& item, std::int16_t column, std::string_view text, std::int16_t lineFeeds,
                   char justification = 0);
void printItem(const PrintItem& item);

// Records made once and written many times, as printAt and setJustification
// would write them: a listing repeats the same texts at the same columns on
// many lines (a unit's address, a date, an amount). The bytes of the run are
// handed over in one piece when no page starts inside it.
struct PrintRun {
    struct Part {
        std::size_t end = 0;          // where its bytes end in `bytes`
        bool item = false;            // an item (else a justification record)
        std::int16_t column = 0;
        std::int16_t lineFeeds = 0;
        std::size_t textLength = 0;
    };
    std::string bytes;
    std::vector<Part> parts;
};

// Empties the run.
void clearPrintRun(PrintRun& run);
// Adds an item, as printAt(column, text, lineFeeds) writes it.
void addPrintItem(PrintRun& run, std::int16_t column, std::string_view text, std::int16_t lineFeeds);
// Adds a justification record, as setJustification writes the code.
void addPrintJustification(PrintRun& run, std::string code);
// Writes the run: the same records, page records and bookkeeping as the
// calls it was made of.
void printRun(const PrintRun& run);
// Writes the run and then the items, as printRun and printItem would, in
// one piece when no page can start among them (the usual line of a
// listing: its items end the line only at the last one).
void printLine(const PrintRun& run, const PrintItem* const* items, std::size_t count);

// Writes "*" + text as one record, untouched.
void printRaw(const std::string& text);

// Normalises the justification code (the caller's text is replaced by the
// normalised code) and writes "JUS" + code.
void setJustification(std::string& code);
