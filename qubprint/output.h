// The outputs of a laid-out listing: plain text, PDF, a printer through the
// system's spooler. Each reads the print file from its first page to its
// last, one page at a time.
#pragma once
#include <string>

#include "layout.h"

namespace qubprint {

// What the DEVICE text asks for.
enum DeviceKind { DEVICE_SCREEN, DEVICE_PDF, DEVICE_TEXT, DEVICE_PRINTER, DEVICE_XLSX, DEVICE_CSV };
DeviceKind deviceKind(const std::string& device);

// Statuses of the outputs (0 = done).
enum OutputStatus {
    OUTPUT_OK = 0,
    OUTPUT_CANNOT_WRITE = 1,   // the output file could not be created or written
    OUTPUT_PDF_FAILED = 2,     // the PDF library reported an error
    OUTPUT_NO_SPOOLER = 3,     // no "lp" program
    OUTPUT_SPOOLER_FAILED = 4, // "lp" refused the job (unknown printer...)
    OUTPUT_NOTHING_TO_PRINT = 5, // the listing has no page: nothing sent
    OUTPUT_CANCELLED = 6,        // the progress procedure asked to stop
    OUTPUT_NO_FONT = 7           // no monospaced font for the PDF
};

// Told of the pages written so far after every page; returning false stops
// the output (the file being replaced is left as it was). The caller decides
// how often to show anything.
using OutputProgress = bool (*)(long pagesWritten, void* context);

// A file name from the DEVICE text or the user: blanks trimmed; a relative
// name is taken from the directory given (the terminal's temporary one).
std::string resolveOutputPath(const std::string& name, const std::string& directory);

// One page as UTF-8 text, its lines ended by "\n".
std::string pageToUtf8(const PrintPage& page);
// The listing's title for the PDF's metadata: on the first page, the last
// line written in normal pitch (the report's page header ends with the
// title; the first line holds the company and the page number), else its
// first line; blanks trimmed, code page 850.
std::string listingTitle(const PrintPage& firstPage);

// Both file outputs replace the file whole: the new version is written
// beside it and put in its place only when complete; on a failure the
// earlier file stays and no partial file is left. So does an output stopped
// by its progress procedure (OUTPUT_CANCELLED).
// Writes every page: text in UTF-8, a form feed between pages.
int writeTextFile(PrintDocument& doc, const std::string& systemPath, long* pages,
                  OutputProgress progress = nullptr, void* context = nullptr);
// Writes every page as one page of an A4 landscape PDF (a longer page goes
// on over further sheets), page by page as they are laid out, so memory does
// not grow with the listing. Text in a monospaced font embedded as a subset.
int writePdfFile(PrintDocument& doc, const std::string& systemPath, long* pages,
                 OutputProgress progress = nullptr, void* context = nullptr);
// Sends the listing (as PDF) to the printer through "lp -d printer". The
// job is a file of its own, under a new name, in workDirectory, removed
// afterwards. The spooler's exit code goes to *spoolerExit when it ran.
// With spoolerMessage the spooler's standard output and error are kept off
// the terminal (in a file of their own, removed afterwards) and their first
// non-blank line comes back there in code page 850; without it they go
// where the program's own go.
int printListing(PrintDocument& doc, const std::string& printer,
                 const std::string& workDirectory, int* spoolerExit,
                 std::string* spoolerMessage = nullptr,
                 OutputProgress progress = nullptr, void* context = nullptr);

}  // namespace qubprint
