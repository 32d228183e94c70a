// Processor time used while waitKey waits on a real terminal with nothing
// typed. A child process runs the console on a pseudo-terminal and waits for
// a key; the key comes after the idle time, and the child reports the
// processor time it used meanwhile.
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

namespace {

double processorSeconds() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// In the child: start the console, wait for one key, report the processor
// time used by the wait on the pipe.
[[noreturn]] void waitingChild(int reportFd) {
    setenv("TERM", "xterm-256color", 1);
    clearScreen();
    locate(1, 1);
    print("WAITING");
    flushConsole();
    double start = processorSeconds();
    auto wallStart = std::chrono::steady_clock::now();
    KeyCode code = waitKey();
    double used = processorSeconds() - start;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    restoreTerminal();
    std::string report = std::to_string(used) + " " + std::to_string(wall) + " " + std::to_string(code) + "\n";
    ssize_t ignored = write(reportFd, report.data(), report.size());
    (void)ignored;
    _exit(0);
}

// Reads (and throws away) what the child draws for the given time.
void drain(int master, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        struct pollfd p {master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) > 0 && read(master, buf, sizeof buf) <= 0) return;
    }
}

void BM_IdleWaitKey(benchmark::State& state) {
    const int idleMs = static_cast<int>(state.range(0));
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
            waitingChild(pipeFds[1]);
        }
        close(pipeFds[1]);
        drain(master, idleMs);
        ssize_t ignored = write(master, "q", 1);
        (void)ignored;
        drain(master, 200);
        char buf[128] = {0};
        ssize_t n = read(pipeFds[0], buf, sizeof buf - 1);
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        if (n <= 0 || std::sscanf(buf, "%lf %lf", &cpu, &wall) != 2) {
            state.SkipWithError("no report from the waiting child");
            return;
        }
    }
    state.counters["wait_seconds"] = wall;
    state.counters["cpu_seconds"] = cpu;
    state.counters["cpu_percent_of_one_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
}

BENCHMARK(BM_IdleWaitKey)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
