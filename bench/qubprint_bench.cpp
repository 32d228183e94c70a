// QUBPRINT on a listing of 20,000 pages written the way the collections
// report writes it (6 header lines and 55 receipt lines a page): rendering to
// text and to PDF, building the page index, and the viewer's first page.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "layout.h"
#include "output.h"
#include "viewer.h"

using namespace qubprint;

namespace {

constexpr int PAGES = 20000;

std::string padded(const std::string& s, std::size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

const std::string& listingPath() {
    static std::string path;
    if (!path.empty()) return path;
    path = "/tmp/qubprint_bench_" + std::to_string(getpid()) + ".tmp";
    std::ofstream out(path, std::ios::binary);
    out << "DEVICEPANTALLA\r\n";
    std::string dashes(135, '-');
    long receipt = 0;
    for (int p = 1; p <= PAGES; ++p) {
        out << "PAGE 66 \r\n*@e\r\n 1 ,FINQUES DEMO S.L., 0 \r\nJUSD\r\n 85 ,P\xB7GINA " << padded(std::to_string(p), 4)
            << ", 2 \r\n 8 ,RELACI\xE0 DE COBRAMENTS I DEVOLUCIONS DE VERTICAL HAGUTS ENTRE 01/01/24 I 31/12/24, 2 \r\n"
            << "*q\r\n 1 ,REBUT, 0 \r\n 13 ,ADRE\x80" "A, 0 \r\n 57 ,TITULAR, 0 \r\n 90 ,D.EXPED., 0 \r\n"
            << " 101 ,D.COBR., 0 \r\nJUSD\r\n 113 ,    COBRAT, 0 \r\n 126 ,    TORNAT, 1 \r\n 1 ," << dashes << ", 1 \r\n";
        for (int l = 0; l < 55; ++l, ++receipt) {
            out << " 1 ," << padded(std::to_string(100000 + receipt) + "V", 7) << ", 0 \r\n"
                << " 13 ," << padded("CARRER MAJOR " + std::to_string(receipt % 300), 30) << ", 0 \r\n"
                << " 44 ," << padded(std::to_string(l % 9) + "-A", 10) << ", 0 \r\n"
                << " 57 ," << padded("TITULAR N\xE9MERO " + std::to_string(receipt), 30) << ", 0 \r\n"
                << " 90 ,01/02/24, 0 \r\n 101 ,03/02/24, 0 \r\nJUSD\r\n"
                << (l % 7 ? " 113 ," : " 126 ,") << "  1.234'50, 1 \r\n";
        }
    }
    return path;
}

void openListing(PrintDocument& doc, benchmark::State& state) {
    if (openPrintDocument(doc, listingPath()) != OPEN_OK) state.SkipWithError("cannot open the listing");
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

void BM_PdfOutput20000Pages(benchmark::State& state) {
    PrintDocument doc;
    openListing(doc, state);
    std::string out = listingPath() + ".pdf";
    long pages = 0;
    for (auto _ : state) writePdfFile(doc, out, &pages);
    state.counters["pages"] = static_cast<double>(pages);
    std::ifstream in(out, std::ios::binary | std::ios::ate);
    state.counters["MB"] = static_cast<double>(in.tellg()) / 1e6;
    std::remove(out.c_str());
}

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

}  // namespace

BENCHMARK(BM_ViewerFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerLastPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageIndex20000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TextOutput20000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PdfOutput20000Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(listingPath().c_str());
    return 0;
}
