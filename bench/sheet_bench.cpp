// The spreadsheet outputs of long listings, each written by a child process
// so that its peak memory (largest resident set, from wait4) and processor
// time (user + system) are the writer's own; the PDF of the same listing in
// the same run, for comparison. Listings are written the way the collections
// report writes them: 6 header lines and 55 receipt lines a page, amounts in
// the "1.234,50" form, dates as 15/3/2024, the totals at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "layout.h"
#include "output.h"
#include "pty_child.h"
#include "sheet.h"

using namespace qubprint;

namespace {

std::map<long, std::string> listingFiles;

std::string field(const std::string& s, std::size_t width) { return (s + std::string(width, ' ')).substr(0, width); }

// Cents as the report prints them: "  1.234,50" in ten characters.
std::string amountText(long cents) {
    std::string whole = std::to_string(cents / 100), grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    char decimals[4];
    std::snprintf(decimals, sizeof decimals, "%02ld", cents % 100);
    std::string text = grouped + "," + decimals;
    return std::string(text.size() < 10 ? 10 - text.size() : 0, ' ') + text;
}

// A listing of `receipts` receipt lines, written once a run.
const std::string& listing(long receipts) {
    std::string& path = listingFiles[receipts];
    if (!path.empty()) return path;
    path = "/tmp/sheet_bench_" + std::to_string(getpid()) + "_" + std::to_string(receipts) + ".tmp";
    std::ofstream out(path, std::ios::binary);
    out << "DEVICEPANTALLA\r\n";
    long collected = 0, returned = 0;
    int page = 0;
    for (long r = 0; r < receipts; ++r) {
        if (r % 55 == 0) {
            out << "PAGE 66 \r\n*@e\r\n 1 ,ADMINISTRACIONS DEMO S.L., 0 \r\nJUSD\r\n 85 ,P\xB7GINA "
                << field(std::to_string(++page), 4) << ", 2 \r\n"
                << " 5 ,RELACI\xE0 DE COBRAMENTS I DEVOLUCIONS DE VERTICAL HAGUTS ENTRE 1/1/2024   I 31/12/2024, 2 \r\n"
                << "*q\r\n 1 ,REBUT, 0 \r\n 13 ,ADRE\x80" "A, 0 \r\n 57 ,TITULAR, 0 \r\n 90 ,D.EXPED., 0 \r\n"
                << " 101 ,D.COBR., 0 \r\nJUSD\r\n 113 ,    COBRAT, 0 \r\n 126 ,    TORNAT, 1 \r\n 1 ,"
                << std::string(135, '-') << ", 1 \r\n";
        }
        long cents = 1000 + (r * 7919) % 250000;
        bool back = r % 9 == 0;
        (back ? returned : collected) += cents;
        int day = static_cast<int>(r % 28) + 1, month = static_cast<int>(r / 28 % 12) + 1;
        std::string date = std::to_string(day) + "/" + std::to_string(month) + "/2024";
        out << " 1 ," << std::to_string(1000000 + r % 900000).substr(1) << "V, 0 \r\n"
            << " 13 ," << field("C/ Major, " + std::to_string(r % 300), 30) << ", 0 \r\n"
            << " 44 ," << field(std::to_string(r % 9) + "r " + std::to_string(r % 4 + 1) + "a", 10) << ", 0 \r\n"
            << " 57 ," << field("Titular n\xA3mero " + std::to_string(r), 30) << ", 0 \r\n"
            << " 90 ," << field(date, 10) << ", 0 \r\n 101 ," << field(date, 10) << ", 0 \r\nJUSD\r\n"
            << (back ? " 126 ," : " 113 ,") << amountText(cents) << ", 1 \r\n";
    }
    out << " 113 ," << std::string(23, '-') << ", 1 \r\n 90 ,TOTAL, 0 \r\nJUSD\r\n 113 ," << amountText(collected)
        << ", 0 \r\n 126 ," << amountText(returned) << ", 1 \r\n 90 ," << std::string(46, '=') << ", 1 \r\n";
    return path;
}

enum Output { OUT_XLSX, OUT_CSV, OUT_PDF };

// Whether the workbook holds a second worksheet (its name in the ZIP's
// central directory, at the end of the file).
bool hasSecondSheet(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in.tellg();
    std::streamoff tail = std::min<std::streamoff>(size, 64 * 1024);
    std::string end(static_cast<std::size_t>(tail), '\0');
    in.seekg(size - tail);
    in.read(end.data(), tail);
    return end.find("xl/worksheets/sheet2.xml") != std::string::npos;
}

void writeOutput(benchmark::State& state, Output output) {
    long receipts = state.range(0);
    const std::string& source = listing(receipts);
    std::string out = source + (output == OUT_XLSX ? ".xlsx" : output == OUT_CSV ? ".csv" : ".pdf");
    ChildFigures figures;
    for (auto _ : state) {
        figures = runInChild([&] {
            PrintDocument doc;
            long pages = 0;
            if (openPrintDocument(doc, source) != OPEN_OK) return 10;
            SheetSettings settings;  // "," decimals, "." thousands, 15/3/2024
            int rc = output == OUT_PDF ? writePdfFile(doc, out, &pages)
                                       : writeSheetFileWith(doc, out, output == OUT_XLSX ? SHEET_XLSX : SHEET_CSV,
                                                            settings, 1048576, &pages);
            return rc == OUTPUT_OK ? 0 : 11;
        });
        state.SetIterationTime(figures.wallSeconds);
        if (figures.exitCode != 0) state.SkipWithError("the file was not written");
    }
    std::ifstream in(out, std::ios::binary | std::ios::ate);
    state.counters["MB"] = static_cast<double>(in.tellg()) / 1e6;
    state.counters["peak_MB"] = figures.peakMb;
    state.counters["cpu_s"] = figures.cpuSeconds;
    state.counters["pages"] = static_cast<double>((receipts + 54) / 55);
    if (output == OUT_XLSX) state.counters["sheets"] = hasSecondSheet(out) ? 2 : 1;
    std::remove(out.c_str());
}

void BM_Xlsx(benchmark::State& state) { writeOutput(state, OUT_XLSX); }
void BM_Csv(benchmark::State& state) { writeOutput(state, OUT_CSV); }
void BM_Pdf(benchmark::State& state) { writeOutput(state, OUT_PDF); }

}  // namespace

// 110,000 receipts: 2,000 pages, a quick comparison; 1,100,000 receipts:
// 20,000 pages, 1,100,004 rows (past one sheet's 1,048,576); 1,000,000
// receipts: 18,182 pages, one sheet.
BENCHMARK(BM_Pdf)->Arg(110000)->Arg(1100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Xlsx)->Arg(110000)->Arg(1100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Csv)->Arg(110000)->Arg(1100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [receipts, path] : listingFiles) std::remove(path.c_str());
    return 0;
}
