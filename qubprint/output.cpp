// Text, PDF and printer outputs of a listing.
#include "output.h"

#include <hpdf.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/tempfiles.h"

namespace qubprint {

namespace {

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool endsWithNoCase(const std::string& s, const char* suffix) {
    std::string up = normalisedDevice(s);
    std::string suf = suffix;
    return up.size() >= suf.size() && up.compare(up.size() - suf.size(), suf.size(), suf) == 0;
}

// The Windows-1252 byte of a character, or -1.
int unicodeToCp1252(char32_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<int>(ch);
    static const struct { char32_t ch; int byte; } extra[] = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
        {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
        {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
        {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
        {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
        {0x017E, 0x9E}, {0x0178, 0x9F}};
    for (const auto& e : extra)
        if (e.ch == ch) return e.byte;
    return -1;
}

// Nearest plain character for what Windows-1252 lacks (box drawing, shades).
char plainFallback(char32_t ch) {
    if (ch == 0x2500 || ch == 0x2017) return '-';
    if (ch == 0x2550) return '=';
    if (ch == 0x2502 || ch == 0x2551) return '|';
    if (ch >= 0x2500 && ch <= 0x257F) return '+';
    if (ch >= 0x2580 && ch <= 0x259F) return '#';
    if (ch == 0x0131) return 'i';
    return '?';
}

int writeAll(platform::File& f, const std::string& data) {
    return data.empty() ? 0 : platform::writeText(f, data);
}

void pdfErrorHandler(HPDF_STATUS errorNo, HPDF_STATUS, void* user) {
    HPDF_STATUS* slot = static_cast<HPDF_STATUS*>(user);
    if (*slot == HPDF_OK) *slot = errorNo;
}

constexpr float PDF_MARGIN = 28.35f;   // 1 cm
constexpr float COURIER_ADVANCE = 0.6f;  // glyph width in ems
constexpr int PDF_COLUMNS = 136;        // condensed print across the page
constexpr int PDF_NORMAL_COLUMNS = 96;  // normal pitch across the same width

constexpr float PDF_LINE_SPACING = 1.15f;      // ems between lines when there is room
constexpr float PDF_MIN_LINE_SPACING = 0.8f;   // closest lines still readable

// One PDF holds at most this many sheets (the page list is one array of the
// library, limited to 32,767 entries).
constexpr long PDF_MAX_SHEETS = 32767;
long pdfSheets = 0;
bool pdfTooManySheets = false;

HPDF_Page addPdfSheet(HPDF_Doc pdf) {
    if (pdfSheets >= PDF_MAX_SHEETS) {
        pdfTooManySheets = true;
        return nullptr;
    }
    ++pdfSheets;
    HPDF_Page p = HPDF_AddPage(pdf);
    if (p) HPDF_Page_SetSize(p, HPDF_PAGE_SIZE_A4, HPDF_PAGE_LANDSCAPE);
    return p;
}

// One listing page: one PDF page, or more when it has more lines than fit
// at the closest readable spacing (the rest continues on the next ones).
void drawPdfPage(HPDF_Doc pdf, HPDF_Font font, const PrintPage& page) {
    HPDF_Page p = addPdfSheet(pdf);
    if (!p) return;
    float width = HPDF_Page_GetWidth(p);
    float height = HPDF_Page_GetHeight(p);
    std::size_t widest = PDF_COLUMNS;
    for (const std::string& line : page.lines) widest = std::max(widest, line.size());
    float size = (width - 2 * PDF_MARGIN) / (static_cast<float>(widest) * COURIER_ADVANCE);
    // Lines in normal pitch (before "q") are printed with wider characters of
    // the same height, as a printer does: 96 of their columns span the width
    // of 136 condensed ones.
    float normalScaling = 100.0f * static_cast<float>(widest) / PDF_NORMAL_COLUMNS;
    std::size_t rows = std::max<std::size_t>(page.lines.size(),
                                             static_cast<std::size_t>(page.pageLength));
    float room = height - 2 * PDF_MARGIN;
    float leading = size * PDF_LINE_SPACING;
    if (rows > 0) leading = std::min(leading, room / static_cast<float>(rows));
    leading = std::max(leading, size * PDF_MIN_LINE_SPACING);
    // (The small allowance keeps a page whose lines were spaced to fit from
    // losing its last line to rounding.)
    std::size_t perSheet = std::max<std::size_t>(1, static_cast<std::size_t>(room / leading + 0.001f));
    std::size_t first = 0;  // the listing line at the top of the current sheet
    for (;;) {
        HPDF_Page_BeginText(p);
        HPDF_Page_SetFontAndSize(p, font, size);
        float current = 100.0f;
        std::size_t last = std::min(page.lines.size(), first + perSheet);
        for (std::size_t i = first; i < last; ++i) {
            if (page.lines[i].empty()) continue;
            bool normalPitch = i < page.condensed.size() && !page.condensed[i] &&
                               page.lines[i].size() <= static_cast<std::size_t>(PDF_NORMAL_COLUMNS);
            float scaling = normalPitch ? normalScaling : 100.0f;
            if (scaling != current) {
                HPDF_Page_SetHorizontalScalling(p, scaling);
                current = scaling;
            }
            float y = height - PDF_MARGIN - size * 0.8f - static_cast<float>(i - first) * leading;
            std::string text = cp850ToCp1252(page.lines[i]);
            HPDF_Page_TextOut(p, PDF_MARGIN, y, text.c_str());
        }
        HPDF_Page_EndText(p);
        first = last;
        if (first >= page.lines.size()) break;
        p = addPdfSheet(pdf);
        if (!p) return;
    }
}

// The first non-blank line of a program's output, in code page 850, with
// blanks at both ends and control characters removed.
std::string firstLineOf(const std::string& systemPath) {
    platform::File f;
    std::string line, result;
    if (platform::openFile(f, systemPath, platform::ACCESS_READ, platform::SHARE_READ_WRITE) != 0)
        return result;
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

DeviceKind deviceKind(const std::string& device) {
    std::string d = normalisedDevice(device);
    if (d.empty() || d == "PANTALLA" || d == "SCREEN") return DEVICE_SCREEN;
    if (endsWithNoCase(d, ".PDF")) return DEVICE_PDF;
    if (endsWithNoCase(d, ".TXT")) return DEVICE_TEXT;
    return DEVICE_PRINTER;
}

std::string resolveOutputPath(const std::string& name, const std::string& directory) {
    std::string n = trimmed(name);
    bool absolute = !n.empty() && (n[0] == '\\' || n[0] == '/' ||
                                   (n.size() > 1 && n[1] == ':'));
    if (absolute || directory.empty()) return n;
    std::string dir = directory;
    char last = dir.back();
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

std::string cp850ToCp1252(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text) {
        char32_t ch = platform::cp850ToUnicode(b);
        int w = unicodeToCp1252(ch);
        if (b < 32) out += ' ';
        else if (w < 0) out += plainFallback(ch);
        else out += static_cast<char>(w);
    }
    return out;
}

int writeTextFile(PrintDocument& doc, const std::string& systemPath, long* pages) {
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
    std::string chunk;
    while (rc == 0 && nextPage(cursor, page)) {
        if (count > 0) chunk += '\f';
        chunk += pageToUtf8(page);
        ++count;
        if (chunk.size() > 256 * 1024) {
            rc = writeAll(out.file, chunk);
            chunk.clear();
        }
    }
    if (rc == 0) rc = writeAll(out.file, chunk);
    if (rc == 0) rc = platform::finishReplacement(out);
    else platform::abandonReplacement(out);
    doc.skippedRecords = std::max(doc.skippedRecords, cursor.skippedRecords);
    if (pages) *pages = count;
    return rc != 0 ? OUTPUT_CANNOT_WRITE : OUTPUT_OK;
}

int writePdfFile(PrintDocument& doc, const std::string& systemPath, long* pages) {
    if (pages) *pages = 0;
    HPDF_STATUS error = HPDF_OK;
    HPDF_Doc pdf = HPDF_New(pdfErrorHandler, &error);
    if (!pdf) return OUTPUT_PDF_FAILED;
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "QUBPRINT");
    HPDF_Font font = HPDF_GetFont(pdf, "Courier", "WinAnsiEncoding");
    PrintCursor cursor;
    startCursor(cursor, doc.source);
    PrintPage page;
    long count = 0;
    pdfSheets = 0;
    pdfTooManySheets = false;
    while (error == HPDF_OK && font && !pdfTooManySheets && nextPage(cursor, page)) {
        drawPdfPage(pdf, font, page);
        ++count;
    }
    // An empty listing still gives a valid PDF: one blank page.
    if (count == 0 && error == HPDF_OK && font) drawPdfPage(pdf, font, PrintPage());
    doc.skippedRecords = std::max(doc.skippedRecords, cursor.skippedRecords);
    if (pages) *pages = count;
    if (pdfTooManySheets) {
        HPDF_Free(pdf);
        return OUTPUT_PDF_TOO_MANY_PAGES;
    }
    if (error == HPDF_OK && font) HPDF_SaveToStream(pdf);
    if (error != HPDF_OK || !font) {
        HPDF_Free(pdf);
        return OUTPUT_PDF_FAILED;
    }
    platform::Replacement out;
    if (platform::beginReplacement(out, systemPath) != 0) {
        HPDF_Free(pdf);
        return OUTPUT_CANNOT_WRITE;
    }
    HPDF_ResetStream(pdf);
    std::vector<HPDF_BYTE> buffer(1 << 20);
    int rc = 0;
    for (;;) {
        HPDF_UINT32 len = static_cast<HPDF_UINT32>(buffer.size());
        HPDF_STATUS st = HPDF_ReadFromStream(pdf, buffer.data(), &len);
        if (len > 0 && rc == 0)
            rc = platform::writeText(out.file, std::string(reinterpret_cast<char*>(buffer.data()), len));
        if (st != HPDF_OK || len == 0) break;
    }
    HPDF_Free(pdf);
    if (rc == 0) rc = platform::finishReplacement(out);
    else platform::abandonReplacement(out);
    return rc != 0 ? OUTPUT_CANNOT_WRITE : OUTPUT_OK;
}

int printListing(PrintDocument& doc, const std::string& printer,
                 const std::string& workDirectory, int* spoolerExit, std::string* spoolerMessage) {
    if (spoolerExit) *spoolerExit = -1;
    if (spoolerMessage) spoolerMessage->clear();
    // Files of this run only, never one the user may keep under a fixed name.
    const std::string prefix = resolveOutputPath("qubprint-lp-", workDirectory);
    std::string job;
    if (platform::createUniqueFile(prefix, ".pdf", job) != platform::FILE_OK) return OUTPUT_CANNOT_WRITE;
    long pages = 0;
    int rc = writePdfFile(doc, job, &pages);
    if (rc == OUTPUT_OK && pages == 0) rc = OUTPUT_NOTHING_TO_PRINT;
    std::string log;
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
    if (!trimmed(printer).empty()) {  // none: the system's default printer
        argv.push_back("-d");
        argv.push_back(trimmed(printer));
    }
    argv.push_back(hostJob);
    int started = platform::runProgram(argv, &exitCode, log);
    platform::deleteFile(job);
    if (!log.empty()) {
        *spoolerMessage = firstLineOf(log);
        platform::deleteFile(log);
    }
    if (started != 0) return OUTPUT_NO_SPOOLER;
    if (spoolerExit) *spoolerExit = exitCode;
    return exitCode == 0 ? OUTPUT_OK : OUTPUT_SPOOLER_FAILED;
}

}  // namespace qubprint
