// Text, PDF and printer outputs of a listing.
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/tempfiles.h"


namespace qubprint {

namespace {

// Trims spaces only, not tabs. An empty or all-blank string gives an empty one. For example, "  AB
// " gives b = 2, the last non-blank at 3, and substr(2, 2) = "AB".
std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The suffix is compared with the device text as normalisedDevice gives it, so callers pass it in
// that same form, as the upper-case extensions below are.
bool endsWithNoCase(const std::string& s, const char* suffix) {
    std::string up = normalisedDevice(s);
    std::string suf = suffix;
    return up.size() >= suf.size() && up.compare(up.size() - suf.size(), suf.size(), suf) == 0;
}

// An empty chunk is not passed to writeText and counts as written (0).
int writeAll(platform::File& f, const std::string& data) {
    return data.empty() ? 0 : platform::writeText(f, data);
}

// The first non-blank line of a program's output, in code page 850, with
// blanks at both ends and control characters removed.
std::string firstLineOf(const std::string& systemPath) {
    // A file that cannot be opened gives an empty result.
    platform::File f;
    std::string line, result;
    if (platform::openFile(f, systemPath, platform::ACCESS_READ, platform::SHARE_READ_WRITE) != 0)
        return result;
    // Control bytes become blanks before trimming, so a line holding only control characters
    // counts as blank and reading goes on.
    while (result.empty() && platform::readLine(f, line, 4096)) {
        std::string text = platform::utf8ToCp850(line);
        for (char& ch : text) {
            unsigned char b = static_cast<unsigned char>(ch);
            if (b < 32 || b == 127 || b == 255) ch = ' ';
        }
        result = trimmed(text);
    }
    platform::closeFile(f);
    return result;
}

}  // namespace

// Checked in this order: blank or screen word, then each extension. Any other text is a printer
// name, so "LPT1" gives DEVICE_PRINTER and "INFORME.PDF" gives DEVICE_PDF.
DeviceKind deviceKind(const std::string& device) {
    std::string d = normalisedDevice(device);
    if (d.empty() || d == "PANTALLA" || d == "SCREEN") return DEVICE_SCREEN;
    if (endsWithNoCase(d, ".PDF")) return DEVICE_PDF;
    if (endsWithNoCase(d, ".TXT")) return DEVICE_TEXT;
    if (endsWithNoCase(d, ".XLSX")) return DEVICE_XLSX;
    if (endsWithNoCase(d, ".CSV")) return DEVICE_CSV;
    return DEVICE_PRINTER;
}

std::string resolveOutputPath(const std::string& name, const std::string& directory) {
    std::string n = trimmed(name);
    // A name starting with a slash or backslash, or with a colon second ("C:..."), is absolute and
    // kept as it is.
    bool absolute = !n.empty() && (n[0] == '\\' || n[0] == '/' ||
                                   (n.size() > 1 && n[1] == ':'));
    // From here the directory is non-empty, so back() has a character to read.
    if (absolute || directory.empty()) return n;
    std::string dir = directory;
    char last = dir.back();
    // For example, "C:\TMP" and "x.pdf" give "C:\TMP\x.pdf", while a directory "C:" gets no
    // separator and gives "C:x.pdf".
    if (last != '\\' && last != '/' && last != ':') dir += '\\';
    return dir + n;
}

std::string pageToUtf8(const PrintPage& page) {
    std::string out;
    for (const std::string& line : page.lines) {
        out += platform::cp850ToUtf8(line);
        out += '\n';
    }
    return out;
}

std::string listingTitle(const PrintPage& firstPage) {
    std::string title;
    for (std::size_t i = 0; i < firstPage.lines.size(); ++i) {
        // A line beyond the condensed flags counts as normal pitch. The loop keeps the last
        // non-blank such line.
        bool normalPitch = i >= firstPage.condensed.size() || !firstPage.condensed[i];
        std::string line = trimmed(firstPage.lines[i]);
        if (normalPitch && !line.empty()) title = line;
    }
    // When no normal-pitch line has text, the first non-blank line of any pitch is used. An
    // all-blank page gives an empty title.
    if (title.empty())
        for (const std::string& line : firstPage.lines)
            if (!(title = trimmed(line)).empty()) break;
    return title;
}

int writeTextFile(PrintDocument& doc, const std::string& systemPath, long* pages,
                  OutputProgress progress, void* context) {
    if (pages) *pages = 0;
    // Written beside the file and put in its place only when complete: a
    // full disk leaves the earlier file as it was.
    platform::Replacement out;
    if (platform::beginReplacement(out, systemPath) != 0) return OUTPUT_CANNOT_WRITE;
    PrintCursor cursor;
    startCursor(cursor, doc.source);
    PrintPage page;
    long count = 0;
    int rc = 0;
    bool cancelled = false;
    std::string chunk;
    while (rc == 0 && nextPage(cursor, page)) {
        // The form feed goes before every page but the first, so none follows the last page.
        if (count > 0) chunk += '\f';
        chunk += pageToUtf8(page);
        ++count;
        // Pages are gathered and written once past 256 KB, so memory stays bounded. The remainder
        // is written after the loop.
        if (chunk.size() > 256 * 1024) {
            rc = writeAll(out.file, chunk);
            chunk.clear();
        }
        // Progress is told after the page is counted. Stopping abandons the replacement without
        // writing the gathered chunk.
        if (progress && !progress(count, context)) {
            cancelled = true;
            break;
        }
    }
    if (rc == 0 && !cancelled) rc = writeAll(out.file, chunk);
    if (rc == 0 && !cancelled) rc = platform::finishReplacement(out);
    else platform::abandonReplacement(out);
    // Keeps the larger count, so a figure from an earlier pass is never lowered.
    doc.skippedRecords = std::max(doc.skippedRecords, cursor.skippedRecords);
    // Set even on failure or cancel: the pages laid out so far.
    if (pages) *pages = count;
    if (cancelled) return OUTPUT_CANCELLED;
    return rc != 0 ? OUTPUT_CANNOT_WRITE : OUTPUT_OK;
}

int printListing(PrintDocument& doc, const std::string& printer,
                 const std::string& workDirectory, int* spoolerExit, std::string* spoolerMessage,
                 OutputProgress progress, void* context) {
    if (spoolerExit) *spoolerExit = -1;
    if (spoolerMessage) spoolerMessage->clear();
    // Files of this run only, never one the user may keep under a fixed name.
    const std::string prefix = resolveOutputPath("qubprint-lp-", workDirectory);
    std::string job;
    if (platform::createUniqueFile(prefix, ".pdf", job) != platform::FILE_OK) return OUTPUT_CANNOT_WRITE;
    long pages = 0;
    int rc = writePdfFile(doc, job, &pages, progress, context);
    // A listing with no pages is not sent. The blank PDF page made for it is deleted below.
    if (rc == OUTPUT_OK && pages == 0) rc = OUTPUT_NOTHING_TO_PRINT;
    std::string log;
    // The log file is made only when the caller asked for the spooler's message.
    if (rc == OUTPUT_OK && spoolerMessage &&
        platform::createUniqueFile(prefix, ".log", log) != platform::FILE_OK)
        rc = OUTPUT_CANNOT_WRITE;
    if (rc != OUTPUT_OK) {
        platform::deleteFile(job);
        return rc;
    }
    // The spooler gets the file's host name as an argument (in code page 850,
    // which the program starter turns back into the system's form).
    std::string hostJob = platform::utf8ToCp850(platform::hostPath(job));
    int exitCode = -1;
    std::vector<std::string> argv = {"lp"};
    // A blank printer name adds no -d.
    if (!trimmed(printer).empty()) {  // none: the system's default printer
        argv.push_back("-d");
        argv.push_back(trimmed(printer));
    }
    argv.push_back(hostJob);
    int started = platform::runProgram(argv, &exitCode, log);
    // The job is deleted whether or not the spooler started.
    platform::deleteFile(job);
    // log is non-empty only when spoolerMessage was given, so the dereference has a target.
    if (!log.empty()) {
        *spoolerMessage = firstLineOf(log);
        platform::deleteFile(log);
    }
    // A spooler that could not be started leaves *spoolerExit at -1.
    if (started != 0) return OUTPUT_NO_SPOOLER;
    if (spoolerExit) *spoolerExit = exitCode;
    return exitCode == 0 ? OUTPUT_OK : OUTPUT_SPOOLER_FAILED;
}

}  // namespace qubprint
