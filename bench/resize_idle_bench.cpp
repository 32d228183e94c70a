// Processor time of a window left open while the terminal is smaller than
// the form. A child process runs the console on a pseudo-terminal of 80 x 25
// with the form's smallest size installed and opens the calendar; the parent
// makes the terminal 70 x 20 (the notice stands instead of the screen) for
// the idle time, gives it back its 80 x 25 (the screen and the calendar show
// again) and types F; the child reports the processor time from the opening
// to the closing, the drawing after each resize included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "pty_child.h"
#include "screen/console.h"
#include "tools/calendar.h"

namespace {

void calendarChild(int reportFd, const std::string& dir) {
    startChildSession(dir);
    setConsoleMinimumSize(25, 80, "THE WINDOW MUST HAVE AT LEAST 80 COLUMNS AND 25 LINES", 0x1F, 0x17);
    flushConsole();
    reportWait(reportFd, showCalendar);
}

void BM_CalendarOpenWhileTooSmall(benchmark::State& state) {
    const int idleMs = static_cast<int>(state.range(0));
    char dirTemplate[] = "/tmp/lstcobra-resize-bench-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string dir = dirTemplate;
    IdleFigures figures;
    std::size_t noticeBytes = 0, redrawBytes = 0;
    for (auto _ : state) {
        const std::string error = measureIdleChild(
            idleMs, 'F', [&](int reportFd) { calendarChild(reportFd, dir); }, figures,
            [&](int master) {
                drain(master, 300);  // the calendar drawn
                resizeTerminal(master, 20, 70);
                noticeBytes = readUntilQuiet(master, 1000, 100);
                drain(master, idleMs);
                resizeTerminal(master, 25, 80);
                redrawBytes = readUntilQuiet(master, 1000, 100);
            });
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    std::string cleanup = dir + "/WinPush.tmp";
    std::remove(cleanup.c_str());
    rmdir(dir.c_str());
    state.counters["open_seconds"] = figures.wallSeconds;
    state.counters["cpu_seconds"] = figures.cpuSeconds;
    state.counters["cpu_percent_of_one_core"] =
        figures.wallSeconds > 0 ? 100.0 * figures.cpuSeconds / figures.wallSeconds : 0;
    state.counters["notice_bytes"] = static_cast<double>(noticeBytes);
    state.counters["redraw_bytes"] = static_cast<double>(redrawBytes);
}

BENCHMARK(BM_CalendarOpenWhileTooSmall)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
