// The viewer's redraw after a size change. A child process runs QUBPRINT's
// viewer on a pseudo-terminal made 200 x 60, on a listing whose lines are
// the listing's whole width (135 columns); the parent changes the size to
// 132 x 40 and back again and again, and reads what the terminal receives
// until it rests each time. Figures: the child's processor time per redraw
// (everything it used from the start to the end, divided by the redraws: an
// upper bound) and, seen from the parent, the time from the size change to
// the last byte of the redraw.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "layout.h"
#include "pty_child.h"
#include "screen/console.h"
#include "viewer_terminal.h"

namespace {

constexpr int RESIZES = 40;    // each way: 80 redraws
constexpr int QUIET_MS = 60;   // output resting that long ends a redraw

std::string wideListing() {
    std::string listing = "DEVICE PANTALLA\r\n";
    for (int p = 1; p <= 3; ++p) {
        listing += "PAGE 66 \r\n*q\r\n";
        for (int l = 1; l <= 60; ++l)
            listing += " 1 ,REBUT " + std::to_string(p * 1000 + l) + ", 0 \r\n 13 ,CARRER MAJOR " +
                       std::to_string(l) + ", 0 \r\n 57 ,TITULAR " + std::to_string(l) +
                       ", 0 \r\n 126 ,  1.234,50, 1 \r\n";
    }
    return listing;
}

void viewerChild(int reportFd, const std::string& dir) {
    startChildSession(dir);
    reportWait(reportFd, [&] {
        qubprint::PrintDocument doc;
        if (qubprint::openPrintDocument(doc, dir + "/qubprint.tmp") != qubprint::OPEN_OK) return std::string();
        const int normal[2] = {7, 1}, status[2] = {0, 7};
        qubprint::runTerminalViewer(doc, dir + "/", normal, status);
        return std::string();
    });
}

void BM_ViewerRedrawAfterResize(benchmark::State& state) {
    char dirTemplate[] = "/tmp/qubprint-resize-bench-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string dir = dirTemplate;
    std::ofstream(dir + "/qubprint.tmp", std::ios::binary) << wideListing();
    IdleFigures figures;
    double slowestMs = 0, totalMs = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string error = measureIdleChild(
            0, 27, [&](int reportFd) { viewerChild(reportFd, dir); }, figures,
            [&](int master) {
                readUntilQuiet(master, 2000, 200);  // the first page on 80 x 25
                resizeTerminal(master, 60, 200);
                readUntilQuiet(master, 2000, 200);
                for (int k = 0; k < 2 * RESIZES; ++k) {
                    const auto start = std::chrono::steady_clock::now();
                    if (k % 2 == 0) resizeTerminal(master, 40, 132);
                    else resizeTerminal(master, 60, 200);
                    bytes += readUntilQuiet(master, 2000, QUIET_MS);
                    const double ms =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() -
                        QUIET_MS;
                    totalMs += ms;
                    if (ms > slowestMs) slowestMs = ms;
                }
            });
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::remove((dir + "/qubprint.tmp").c_str());
    rmdir(dir.c_str());
    const double redraws = 2.0 * RESIZES + 2;
    state.counters["cpu_ms_per_redraw"] = 1000.0 * figures.cpuSeconds / redraws;
    state.counters["redraw_ms_mean"] = totalMs / (2.0 * RESIZES);
    state.counters["redraw_ms_slowest"] = slowestMs;
    state.counters["bytes_per_redraw"] = static_cast<double>(bytes) / (2.0 * RESIZES);
}

}  // namespace

BENCHMARK(BM_ViewerRedrawAfterResize)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
