// lstcobra from the process start to the drawn form, on a pseudo-terminal,
// with a million receipts in the data files; then the processor time the
// module uses while the form waits for a key.
//
// The installation is made once under FORM_BENCH_DIR (default: bench-form
// next to the build's bin directory): 999 buildings, 10 units each,
// 1,000,000 receipts, the demo form and language file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system.h"

namespace {

namespace fs = std::filesystem;

const std::string BIN = LSTCOBRA_BIN_DIR;
const std::string SOURCE = LSTCOBRA_SOURCE_DIR;
constexpr long RECEIPTS = 1000000;

// An empty FORM_BENCH_DIR counts as unset.
std::string workDir() {
    const char* dir = std::getenv("FORM_BENCH_DIR");
    return dir && *dir ? std::string(dir) : BIN + "/../bench-form";
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// code starts at -1, so the call counts as a success only when runProgram returns 0 and the
// program's exit code is 0.
bool run(const std::vector<std::string>& argv) {
    int code = -1;
    return platform::runProgram(argv, &code) == 0 && code == 0;
}

// The installation, its data made once.
bool prepare(std::string& root, std::string& term) {
    // Made absolute, because these paths are handed to the child through environment variables.
    const std::string work = fs::absolute(workDir()).lexically_normal().string();
    root = work + "/root";
    term = work + "/term";
    fs::create_directories(root + "/DADES");
    fs::create_directories(term);
    // The demo's folders are replaced on every run; only the generated data survives between runs.
    for (const char* dir : {"ddf", "FORMS", "LOCALE"}) {
        fs::remove_all(root + "/" + dir);
        fs::copy(SOURCE + "/install/demo/" + dir, root + "/" + dir, fs::copy_options::recursive);
    }
    fs::copy_file(SOURCE + "/install/demo/Vurn.ini", root + "/Vurn.ini", fs::copy_options::overwrite_existing);
    writeFile(term + "/Sessio.ini", "[Menu]\r\nTitol=FINQUES\r\nNomMenu=LSTCOBRA\r\n[Terminal]\r\nDir=" + term + "/\r\n");
    writeFile(term + "/VurnTerm.ini", "[Sistema]\r\nData=20251231\r\nSortida=PANTALLA\r\nIdioma=CAT\r\n");
    // The stamp names the generation settings; changing RECEIPTS changes it and forces the data to
    // be made again.
    const std::string stamp = "seed 1, 999 buildings, 10 units, " + std::to_string(RECEIPTS) + " receipts";
    std::string had;
    std::getline(std::ifstream(work + "/data.stamp"), had);
    if (had == stamp) return true;
    std::fprintf(stderr, "making the data: %s\n", stamp.c_str());
    // Removed before making the data and written again only at the end, so an interrupted build
    // leaves no stamp and is redone next time.
    fs::remove(work + "/data.stamp");
    const std::string raw = work + "/raw";
    fs::create_directories(raw);
    if (!run({BIN + "/demodata", "--seed", "1", "--buildings", "999", "--units", "10", "--total-receipts",
              std::to_string(RECEIPTS), "--first-year", "2020", "--years", "5", "--out", raw}))
        return false;
    for (const char* name : {"FinquesV", "DepartaV", "CobramV"}) {
        const std::string data = root + "/DADES/" + name + ".dat";
        // The data file and its -lock, -wal and -shm companions are deleted so that create starts
        // from nothing.
        for (const char* extra : {"", "-lock", "-wal", "-shm"}) fs::remove(data + extra);
        // Each file is created from its layout and then loaded from the generator's raw output;
        // any failure stops the preparation.
        if (!run({BIN + "/qubrec", "create", data, root + "/ddf/" + name + ".xdf"})) return false;
        if (!run({BIN + "/qubrec", "load", data, raw + "/" + name + ".raw"})) return false;
    }
    fs::remove_all(raw);
    writeFile(work + "/data.stamp", stamp + "\n");
    return true;
}

// Processor seconds (user + system) a process has used so far.
double processorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The process name in parentheses can hold spaces, so fields are counted from the last ')':
    // two characters after it comes field 3.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // Fields 14 and 15 are user and system time in clock ticks: 150 + 50 ticks at 100 ticks a
    // second give 2.0 s.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads what the child writes until the text has been seen or the time is up.
bool readUntil(int master, std::string& seen, const std::string& text, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[8192];
    while (seen.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct pollfd p {master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

void drain(int master, int ms) {
    std::string ignored;
    // Unless the output holds a NUL followed by "never", this reads and discards output for the
    // full ms.
    readUntil(master, ignored, std::string(1, '\0') + "never", ms);
}

void BM_StartToDrawnForm(benchmark::State& state) {
    std::string root, term;
    if (!prepare(root, term)) {
        state.SkipWithError("the installation could not be made");
        return;
    }
    // The idle period in milliseconds, 5000 from the registration below.
    const int idleMs = static_cast<int>(state.range(0));
    double startMs = 0, idleCpu = 0, idleWall = 0;
    for (auto _ : state) {
        int master = -1;
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        // Taken before forkpty, so the time includes the fork and the program's start.
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0) {
            state.SkipWithError("forkpty failed");
            return;
        }
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("QUBROOT", (root + "/").c_str(), 1);
            setenv("QUBTMP", (term + "/").c_str(), 1);
            setenv("QUBEXE", (BIN + "/").c_str(), 1);
            const std::string program = BIN + "/lstcobra";
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The form is drawn in one go when the first field waits for a key:
        // its last label and the last building's start value.
        std::string seen;
        // Both texts must appear, each within 10 s. The second search looks at everything seen so
        // far, so a "999" drawn before the label also counts.
        const bool drawn = readUntil(master, seen, "Esc Sortir", 10000) && readUntil(master, seen, "999", 10000);
        const auto t1 = std::chrono::steady_clock::now();
        if (!drawn) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            close(master);
            state.SkipWithError("the form was not drawn");
            return;
        }
        // Overwritten each iteration; with one iteration per repetition, each of the five
        // repetitions reports its own start.
        startMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        // The first 100 ms after drawing are read and discarded so that trailing output is not
        // counted as idle work.
        drain(master, 100);
        const double cpuBefore = processorSeconds(pid);
        const auto w0 = std::chrono::steady_clock::now();
        drain(master, idleMs);
        // The resolution is one clock tick, such as 0.01 s at 100 ticks a second.
        idleCpu = processorSeconds(pid) - cpuBefore;
        idleWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        ssize_t ignored = write(master, "\x1b", 1);
        (void)ignored;
        drain(master, 300);
        kill(pid, SIGTERM);  // in case Escape did not end it
        waitpid(pid, nullptr, 0);
        close(master);
    }
    state.counters["start_to_form_ms"] = startMs;
    state.counters["idle_seconds"] = idleWall;
    state.counters["idle_cpu_seconds"] = idleCpu;
    // For example, 0.05 processor seconds over 5.0 idle seconds give 1 % of one core.
    state.counters["idle_cpu_percent_of_one_core"] = idleWall > 0 ? 100.0 * idleCpu / idleWall : 0;
}

// Five separate program starts, each timed by wall clock.
BENCHMARK(BM_StartToDrawnForm)->Arg(5000)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
