// Processor time used by the calendar and the calculator while they wait for
// a key on a real terminal. A child process runs the console on a
// pseudo-terminal, opens the pop-up and waits; the parent types F after the
// idle time, and the child reports the processor time the pop-up used from
// its opening to its closing (drawing included).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "input/keys.h"
#include "pty_child.h"
#include "screen/console.h"
#include "tools/calculator.h"
#include "tools/calendar.h"

namespace {

void popupChild(int reportFd, PopupProcedure popup, const std::string& dir) {
    startChildSession(dir);
    flushConsole();
    reportWait(reportFd, popup);
}

void idlePopup(benchmark::State& state, PopupProcedure popup) {
    const int idleMs = static_cast<int>(state.range(0));
    char dirTemplate[] = "/tmp/lstcobra-popup-bench-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string dir = dirTemplate;
    IdleFigures figures;
    for (auto _ : state) {
        const std::string error =
            measureIdleChild(idleMs, 'F', [&](int reportFd) { popupChild(reportFd, popup, dir); }, figures);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    std::string cleanup = dir + "/QUBCALC.TMP";
    std::remove(cleanup.c_str());
    cleanup = dir + "/WinPush.tmp";
    std::remove(cleanup.c_str());
    rmdir(dir.c_str());
    state.counters["open_seconds"] = figures.wallSeconds;
    state.counters["cpu_seconds"] = figures.cpuSeconds;
    state.counters["cpu_percent_of_one_core"] =
        figures.wallSeconds > 0 ? 100.0 * figures.cpuSeconds / figures.wallSeconds : 0;
}

void BM_IdleCalendar(benchmark::State& state) { idlePopup(state, showCalendar); }
void BM_IdleCalculator(benchmark::State& state) { idlePopup(state, showCalculator); }

BENCHMARK(BM_IdleCalendar)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleCalculator)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
