// QUBPRINT on listings of 20,000 to 40,000 pages written the way the
// collections report writes it (6 header lines and 55 receipt lines a page):
// rendering to text and to PDF, building the page index, the viewer's first
// page and finding a text on the last page (also with overprinted items).
//
// The PDF is written by a child process, so that its peak memory (the
// largest resident set, from wait4) is the writer's alone; the time reported
// is the child's wall time, its processor time is the counter "cpu_s".
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "find.h"
#include "layout.h"
#include "output.h"
#include "viewer.h"

#ifdef QUBPRINT_BENCH_LIBHARU
#include <hpdf.h>

#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#endif

using namespace qubprint;

#ifdef QUBPRINT_BENCH_LIBHARU
// The PDF writer QUBPRINT had before (libharu, the whole document kept in
// memory until it is written), kept here to be measured side by side.
namespace libharu {

std::string cp850ToCp1252(const std::string& text);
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

HPDF_Page addPdfSheet(HPDF_Doc pdf) {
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
    while (error == HPDF_OK && font && nextPage(cursor, page)) {
        drawPdfPage(pdf, font, page);
        ++count;
    }
    // An empty listing still gives a valid PDF: one blank page.
    if (count == 0 && error == HPDF_OK && font) drawPdfPage(pdf, font, PrintPage());
    doc.skippedRecords = std::max(doc.skippedRecords, cursor.skippedRecords);
    if (pages) *pages = count;
    if (error == HPDF_OK && font) HPDF_SaveToStream(pdf);
    if (error != HPDF_OK || !font) {
        HPDF_Free(pdf);
        return OUTPUT_PDF_FAILED;
    }
    platform::File f;
    if (platform::openFile(f, systemPath, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE) != 0) {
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
            rc = platform::writeText(f, std::string(reinterpret_cast<char*>(buffer.data()), len));
        if (st != HPDF_OK || len == 0) break;
    }
    HPDF_Free(pdf);
    int closeRc = platform::closeFile(f);
    return rc != 0 || closeRc != 0 ? OUTPUT_CANNOT_WRITE : OUTPUT_OK;
}

}  // namespace libharu
#endif

namespace {

constexpr int PAGES = 20000;

std::string padded(const std::string& s, std::size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

std::map<int, std::string> listings;

// The listing of `pages` pages, written once a run. Receipt numbers run on
// from page to page, so the receipt of the last line is on the last page.
// Overprinted: every holder is written twice at its column (bold, as
// printers make it), so that every receipt line has items that overlap.
const std::string& listingPath(int pages = PAGES, bool overprinted = false) {
    std::string& path = listings[overprinted ? -pages : pages];
    if (!path.empty()) return path;
    path = "/tmp/qubprint_bench_" + std::to_string(getpid()) + "_" + std::to_string(pages) +
           (overprinted ? "_bold" : "") + ".tmp";
    std::ofstream out(path, std::ios::binary);
    out << "DEVICEPANTALLA\r\n";
    std::string dashes(135, '-');
    long receipt = 0;
    for (int p = 1; p <= pages; ++p) {
        out << "PAGE 66 \r\n*@e\r\n 1 ,FINQUES DEMO S.L., 0 \r\nJUSD\r\n 85 ,P\xB7GINA " << padded(std::to_string(p), 4)
            << ", 2 \r\n 8 ,RELACI\xE0 DE COBRAMENTS I DEVOLUCIONS DE VERTICAL HAGUTS ENTRE 01/01/24 I 31/12/24, 2 \r\n"
            << "*q\r\n 1 ,REBUT, 0 \r\n 13 ,ADRE\x80" "A, 0 \r\n 57 ,TITULAR, 0 \r\n 90 ,D.EXPED., 0 \r\n"
            << " 101 ,D.COBR., 0 \r\nJUSD\r\n 113 ,    COBRAT, 0 \r\n 126 ,    TORNAT, 1 \r\n 1 ," << dashes << ", 1 \r\n";
        for (int l = 0; l < 55; ++l, ++receipt) {
            out << " 1 ," << padded(std::to_string(100000 + receipt) + "V", 7) << ", 0 \r\n"
                << " 13 ," << padded("CARRER MAJOR " + std::to_string(receipt % 300), 30) << ", 0 \r\n"
                << " 44 ," << padded(std::to_string(l % 9) + "-A", 10) << ", 0 \r\n"
                << " 57 ," << padded("TITULAR N\xE9MERO " + std::to_string(receipt), 30) << ", 0 \r\n";
            if (overprinted) out << " 57 ," << padded("TITULAR N\xE9MERO " + std::to_string(receipt), 30) << ", 0 \r\n";
            out << " 90 ,01/02/24, 0 \r\n 101 ,03/02/24, 0 \r\nJUSD\r\n"
                << (l % 7 ? " 113 ," : " 126 ,") << "  1.234'50, 1 \r\n";
        }
    }
    return path;
}

void openListing(PrintDocument& doc, benchmark::State& state, int pages = PAGES, bool overprinted = false) {
    if (openPrintDocument(doc, listingPath(pages, overprinted)) != OPEN_OK)
        state.SkipWithError("cannot open the listing");
}

void BM_TextOutput20000Pages(benchmark::State& state) {
    PrintDocument doc;
    openListing(doc, state);
    std::string out = listingPath() + ".txt";
    long pages = 0;
    for (auto _ : state) writeTextFile(doc, out, &pages);
    state.counters["pages"] = static_cast<double>(pages);
    std::remove(out.c_str());
}

using PdfWriter = int (*)(PrintDocument&, const std::string&, long*);
int currentWriter(PrintDocument& doc, const std::string& path, long* pages) { return writePdfFile(doc, path, pages); }

// The PDF of a listing of state.range(0) pages, written by a child process.
void pdfOutput(benchmark::State& state, PdfWriter writer) {
    int pageCount = static_cast<int>(state.range(0));
    const std::string& listing = listingPath(pageCount);
    std::string out = listing + ".pdf";
    double peakMb = 0, cpu = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t child = fork();
        if (child == 0) {
            PrintDocument doc;
            long pages = 0;
            if (openPrintDocument(doc, listing) != OPEN_OK) _exit(10);
            int rc = writer(doc, out, &pages);
            _exit(rc == OUTPUT_OK && pages == pageCount ? 0 : 11);
        }
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the PDF was not written");
        peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
        cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    std::ifstream in(out, std::ios::binary | std::ios::ate);
    state.counters["MB"] = static_cast<double>(in.tellg()) / 1e6;
    state.counters["peak_MB"] = peakMb;
    state.counters["cpu_s"] = cpu;
    std::remove(out.c_str());
}

void BM_PdfOutput(benchmark::State& state) { pdfOutput(state, currentWriter); }
#ifdef QUBPRINT_BENCH_LIBHARU
void BM_PdfOutputLibharu(benchmark::State& state) { pdfOutput(state, libharu::writePdfFile); }
#endif

// From opening the print file to the first page drawn on an 80x25 screen.
void BM_ViewerFirstPage(benchmark::State& state) {
    listingPath();
    for (auto _ : state) {
        PrintDocument doc;
        openListing(doc, state);
        Viewer v;
        startViewer(v, doc, "", 25, 80);
        CellGrid grid;
        renderViewer(v, grid);
        benchmark::DoNotOptimize(grid.cells.data());
    }
}

// The whole page index (what End waits for; otherwise built while idle).
void BM_PageIndex20000Pages(benchmark::State& state) {
    int pages = 0;
    for (auto _ : state) {
        PrintDocument doc;
        openListing(doc, state);
        while (!scanPages(doc, 1000)) {}
        pages = knownPageCount(doc);
    }
    state.counters["pages"] = pages;
}

// Jumping to the last page once the index is built.
void BM_ViewerLastPage(benchmark::State& state) {
    PrintDocument doc;
    openListing(doc, state);
    while (!scanPages(doc, 1000)) {}
    PrintPage page;
    for (auto _ : state) benchmark::DoNotOptimize(readPage(doc, PAGES - 1, page));
}

// Finding the holder of the last line of a 30,000-page listing from its
// first page, once the page index is built (the viewer builds it while
// idle), as "/" in the viewer does it.
void findOnLastPage(benchmark::State& state, bool overprinted) {
    constexpr int FIND_PAGES = 30000;
    PrintDocument doc;
    openListing(doc, state, FIND_PAGES, overprinted);
    while (!scanPages(doc, 1000)) {}
    Viewer v;
    startViewer(v, doc, "", 25, 80);
    // The holder of the last receipt, typed without its accent.
    std::string last = "numero " + std::to_string(FIND_PAGES * 55L - 1);
    for (auto _ : state) {
        state.PauseTiming();
        startViewer(v, doc, "", 25, 80);
        viewerKey(v, '/');
        for (char c : last) viewerKey(v, c);
        viewerKey(v, KC_ENTER);
        state.ResumeTiming();
        runPendingAction(v);
    }
    if (v.pageNumber != FIND_PAGES - 1 || !v.haveMatch) state.SkipWithError("not found on the last page");
    state.counters["page"] = v.pageNumber + 1;
}

void BM_FindOnLastPage30000Pages(benchmark::State& state) { findOnLastPage(state, false); }

// The same where every receipt line has overlapping items (its holder
// overprinted): those lines cannot be searched as item texts.
void BM_FindOnLastPage30000PagesOverprinted(benchmark::State& state) { findOnLastPage(state, true); }

}  // namespace

BENCHMARK(BM_FindOnLastPage30000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindOnLastPage30000PagesOverprinted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ViewerFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerLastPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageIndex20000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TextOutput20000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PdfOutput)->Arg(2000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
#ifdef QUBPRINT_BENCH_LIBHARU
// (libharu cannot make 32,768 pages or more.)
BENCHMARK(BM_PdfOutputLibharu)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
#endif

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [pages, path] : listings) std::remove(path.c_str());
    return 0;
}
