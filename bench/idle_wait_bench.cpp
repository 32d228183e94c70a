// Processor time used while waitKey waits on a real terminal with nothing
// typed. A child process runs the console on a pseudo-terminal and waits for
// a key; the key comes after the idle time, and the child reports the
// processor time it used meanwhile.
#include <benchmark/benchmark.h>

#include <string>

#include "input/keys.h"
#include "pty_child.h"
#include "screen/console.h"

namespace {

// In the child: start the console, wait for one key, report the processor
// time used by the wait on the pipe.
void waitingChild(int reportFd) {
    clearScreen();
    locate(1, 1);
    print("WAITING");
    flushConsole();
    reportWait(reportFd, [] { return std::to_string(waitKey()); });
}

void BM_IdleWaitKey(benchmark::State& state) {
    const int idleMs = static_cast<int>(state.range(0));
    IdleFigures figures;
    for (auto _ : state) {
        const std::string error = measureIdleChild(idleMs, 'q', waitingChild, figures);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["wait_seconds"] = figures.wallSeconds;
    state.counters["cpu_seconds"] = figures.cpuSeconds;
    state.counters["cpu_percent_of_one_core"] =
        figures.wallSeconds > 0 ? 100.0 * figures.cpuSeconds / figures.wallSeconds : 0;
}

BENCHMARK(BM_IdleWaitKey)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
