// Processor time used by the calendar and the calculator while they wait for
// a key on a real terminal. A child process runs the console on a
// pseudo-terminal, opens the pop-up and waits; the parent types F after the
// idle time, and the child reports the processor time the pop-up used from
// its opening to its closing (drawing included).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "input/keys.h"
#include "screen/console.h"
#include "session/session.h"
#include "text/packed.h"
#include "tools/calculator.h"
#include "tools/calendar.h"

namespace {

double processorSeconds() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

[[noreturn]] void popupChild(int reportFd, PopupProcedure popup, const std::string& dir) {
    setenv("TERM", "xterm-256color", 1);
    session.tempDir = dir + "/";
    session.terminalDir = dir + "/";
    session.sessionDate = packDigits("20240315");
    const int colours[5][2] = {{15, 1}, {7, 1}, {0, 7}, {14, 1}, {0, 3}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j) session.colourTable[i][j] = static_cast<std::int16_t>(colours[i][j]);
    clearScreen();
    flushConsole();
    const double start = processorSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    const std::string result = popup();
    const double used = processorSeconds() - start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    restoreTerminal();
    const std::string report = std::to_string(used) + " " + std::to_string(wall) + " " + result + "\n";
    ssize_t ignored = write(reportFd, report.data(), report.size());
    (void)ignored;
    _exit(0);
}

void drain(int master, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        struct pollfd p {
            master, POLLIN, 0
        };
        if (poll(&p, 1, static_cast<int>(left.count())) > 0 && read(master, buf, sizeof buf) <= 0) return;
    }
}

void idlePopup(benchmark::State& state, PopupProcedure popup) {
    const int idleMs = static_cast<int>(state.range(0));
    char dirTemplate[] = "/tmp/lstcobra-popup-bench-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string dir = dirTemplate;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        int master = -1;
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0) {
            state.SkipWithError("forkpty failed");
            return;
        }
        if (pid == 0) {
            close(pipeFds[0]);
            popupChild(pipeFds[1], popup, dir);
        }
        close(pipeFds[1]);
        drain(master, idleMs);
        ssize_t ignored = write(master, "F", 1);
        (void)ignored;
        drain(master, 200);
        char buf[256] = {0};
        ssize_t n = read(pipeFds[0], buf, sizeof buf - 1);
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        if (n <= 0 || std::sscanf(buf, "%lf %lf", &cpu, &wall) != 2) {
            state.SkipWithError("no report from the child");
            return;
        }
    }
    std::string cleanup = dir + "/QUBCALC.TMP";
    std::remove(cleanup.c_str());
    cleanup = dir + "/WinPush.tmp";
    std::remove(cleanup.c_str());
    rmdir(dir.c_str());
    state.counters["open_seconds"] = wall;
    state.counters["cpu_seconds"] = cpu;
    state.counters["cpu_percent_of_one_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
}

void BM_IdleCalendar(benchmark::State& state) { idlePopup(state, showCalendar); }
void BM_IdleCalculator(benchmark::State& state) { idlePopup(state, showCalculator); }

BENCHMARK(BM_IdleCalendar)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleCalculator)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
