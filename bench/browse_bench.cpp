// The buildings list on 9,999 buildings, as F4 on a building field opens it
// (a window of 18 lines of 37 columns):
//   first_page  from the call of browseList to the first page drawn and the
//               list waiting for a key
//   page_down_and_back  PgDn to the last page and PgUp back to the first,
//               with the records read while going back counted
// These two draw on the in-memory console of 25 x 80; keys are typed at each
// key wait.
//   first_page_on_terminal  the module itself (lstcobra) on a pseudo-terminal
//               of 80 x 25 with the demo form: from F4 typed on the first
//               building field to the page's last line written to the
//               terminal
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "forms/browse.h"
#include "forms/form.h"
#include "input/console_input.h"
#include "input/keys.h"
#include "recman.h"
#include "records/datafiles.h"
#include "records/record_layouts.h"
#include "records/recordmanager.h"
#include "report/browse_hooks.h"
#include "report/collections.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/packed.h"

namespace {

// Setup aborts unless the load reports exactly this many records, and BM_PageDownAndBack derives
// its page count from it.
constexpr int BUILDINGS = 9999;
// The list's visible lines; the box below is one row taller than this plus its frame, and
// BM_PageDownAndBack divides BUILDINGS by this to get 556 pages.
constexpr int PAGE_HEIGHT = 18;
using Clock = std::chrono::steady_clock;

// Reads the whole file in binary mode, so the spec's leading length bytes and any NUL bytes come
// through unchanged.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds one fixed-length record of spaces with the code zero-padded to four digits, then packed
// (17 gives "0017"), and the address "CARRER DE LA FINCA 17" written at BUILDING_ADDRESS; the
// terminal benchmark waits for that same address text.
std::string buildingRecord(int code, std::size_t length) {
    std::string r(length, ' ');
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", code);
    const std::string packed = packDigits(digits);
    r.replace(BUILDING_CODE, BUILDING_CODE_LENGTH, packed);
    const std::string address = "CARRER DE LA FINCA " + std::to_string(code);
    r.replace(BUILDING_ADDRESS, address.size(), address);
    return r;
}

// The installation: DADES\FinquesV with the buildings, opened on the
// module's buffer; the console, the session's temporary directory and list 1.
struct Setup {
    // The temporary installation root; the destructor removes it with everything in it.
    std::string dir;
    Setup() {
        char templ[] = "/tmp/browse_bench_XXXXXX";
        if (mkdtemp(templ) == nullptr) std::abort();
        dir = templ;
        std::filesystem::create_directories(dir + "/DADES");
        // The first two bytes of the .xdf are dropped; the next two are read below as the record
        // length.
        const std::string spec =
            readFile(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/ddf/FinquesV.xdf").substr(2);
        const std::string data = dir + "/DADES/FinquesV.dat";
        unsigned char block[128] = {};
        std::string specBuffer = spec, name = data;
        // The name goes to recmanCall padded with NUL bytes to 256, together with its real length.
        name.resize(256, '\0');
        std::uint32_t length = static_cast<std::uint32_t>(specBuffer.size());
        if (recmanCall(RM_CREATE, block, specBuffer.data(), &length, name.data(),
                       static_cast<std::int16_t>(data.size()), -1) != 0)
            std::abort();
        // Little-endian 16-bit record length from the spec's first two bytes: 0x2C then 0x01 give
        // 0x012C = 300.
        const std::size_t recordLength =
            static_cast<unsigned char>(spec[0]) | (static_cast<std::size_t>(static_cast<unsigned char>(spec[1])) << 8);
        std::string raw;
        // The raw file is the 9,999 records back to back with no separators, codes 1 to 9,999 in
        // order.
        for (int code = 1; code <= BUILDINGS; ++code) raw += buildingRecord(code, recordLength);
        const std::string rawPath = dir + "/buildings.raw";
        // The temporary stream is flushed and closed at the end of this statement, before the file
        // is opened for reading below.
        std::ofstream(rawPath, std::ios::binary) << raw;
        const int fd = ::open(rawPath.c_str(), O_RDONLY);
        std::uint64_t loaded = 0, failed = 0;
        // If open fails, fd < 0 short-circuits the check, so recmanLoad never sees a bad
        // descriptor.
        if (fd < 0 || recmanLoad(data.c_str(), fd, &loaded, &failed) != 0 || loaded != BUILDINGS) std::abort();
        ::close(fd);

        // The list draws on an in-memory console of 25 rows by 80 columns instead of a real
        // terminal.
        useMemoryConsole(25, 80);
        session.tempDir = dir + "/";
        session.colourTable[0][0] = 15;
        session.colourTable[1][0] = 7;
        session.colourTable[4][1] = 7;
        std::int16_t status = 0;
        // The path is given without the .dat extension that recmanCall was given above.
        openRecordFile(FILE_FINQUES, dir + "/DADES/FinquesV", BuildingRecord, RECORD_BUFFER_SIZE, status);
        if (status != 0) std::abort();
        installBrowseHooks();
        // Entry 0 stays default; browseList(1, ...) below opens entry 1.
        browseDefs.assign(2, BrowseDef{});
        BrowseDef& b = browseDefs[1];
        b.dataFile = FILE_FINQUES;
        b.top = 3;
        b.left = 21;
        // 3 + 18 + 1 = 22, so the frame rows 3 and 22 enclose 18 list lines, and columns 21 to 59
        // enclose 37.
        b.bottom = static_cast<std::int16_t>(b.top + PAGE_HEIGHT + 1);
        b.right = 59;
        b.title = " EDIFICIS ";
    }
    ~Setup() {
        std::int16_t status = 0;
        resetRecordFiles(status);
        std::filesystem::remove_all(dir);
    }
};

// Built once, on the first call from any benchmark, and destroyed at program exit, which deletes
// the directory.
Setup& setup() {
    static Setup s;
    return s;
}

// Only the high byte of the key code is queued, as a scan code.
void typeScan(KeyCode k) { queueScanKey(static_cast<unsigned char>((static_cast<std::uint16_t>(k) >> 8) & 0xFF)); }

void BM_FirstPage(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        Clock::time_point start, drawn;
        // The hook runs each time the list waits for a key: the first wait is the first page
        // drawn, and the Escape it queues makes browseList return.
        setMemoryInputIdleHook([&] {
            drawn = Clock::now();
            queueKeyCharacter(27);
        });
        std::int16_t error = 0;
        start = Clock::now();
        browseList(1, error);
        state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
    }
    // The hook captures this loop's locals by reference, so it is cleared before they go out of
    // scope.
    setMemoryInputIdleHook(nullptr);
}
BENCHMARK(BM_FirstPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PageDownAndBack(benchmark::State& state) {
    setup();
    // (9999 + 17) / 18 = 556 pages, the last holding the 9 buildings left after 555 full pages of
    // 18.
    constexpr int pages = (BUILDINGS + PAGE_HEIGHT - 1) / PAGE_HEIGHT;
    // Kept across iterations, so the counter reports the last one.
    std::int64_t readsBack = 0;
    for (auto _ : state) {
        int waits = 0;
        Clock::time_point start, end;
        std::int64_t readsAtLastPage = 0;
        // Waits 0 to 554 press PgDn 555 times to reach page 556. Wait 555 marks the read count
        // there and starts 555 PgUp presses back to page 1. Wait 1110 stops the clock and sends
        // Escape.
        setMemoryInputIdleHook([&] {
            if (waits == 0) start = Clock::now();
            if (waits == pages - 1) readsAtLastPage = recordReadCount;
            if (waits < pages - 1) {
                typeScan(KC_PGDN);
            } else if (waits < 2 * (pages - 1)) {
                typeScan(KC_PGUP);
            } else {
                end = Clock::now();
                readsBack = recordReadCount - readsAtLastPage;
                queueKeyCharacter(27);
            }
            ++waits;
        });
        std::int16_t error = 0;
        browseList(1, error);
        // The time runs from the first page drawn to the return to it, so drawing the first page
        // is not counted.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    setMemoryInputIdleHook(nullptr);
    state.counters["pages"] = pages;
    state.counters["reads_going_back"] = static_cast<double>(readsBack);
}
BENCHMARK(BM_PageDownAndBack)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reads the terminal's output until it holds the text; false after the time.
bool readUntil(int master, std::string& output, const std::string& text, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    while (output.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        struct pollfd p {
            master, POLLIN, 0
        };
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = read(master, buf, sizeof buf);
        // End of file or a read error, such as the child having closed the terminal, ends the wait
        // at once as a failure.
        if (n <= 0) return false;
        output.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// One write, with the result discarded; the short key sequences used here are not retried.
void typeOnTerminal(int master, const std::string& bytes) {
    const ssize_t ignored = write(master, bytes.data(), bytes.size());
    (void)ignored;
}

void BM_FirstPageOnTerminal(benchmark::State& state) {
    // Shares the in-memory benchmarks' directory, so the program reads the same 9,999-building
    // data file.
    Setup& s = setup();
    namespace fs = std::filesystem;
    const std::string demo = std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo";
    for (const char* part : {"FORMS", "LOCALE", "ddf"})
        if (!fs::exists(s.dir + "/" + part))
            fs::copy(demo + "/" + part, s.dir + "/" + part, fs::copy_options::recursive);
    // The .ini is overwritten on every run; the folders above are copied only when missing.
    fs::copy_file(demo + "/Vurn.ini", s.dir + "/Vurn.ini", fs::copy_options::overwrite_existing);
    fs::create_directories(s.dir + "/t");
    // The terminal's settings file goes in t/, the folder given to the child as QUBTMP, with a
    // fixed session date and language.
    std::ofstream(s.dir + "/t/VurnTerm.ini", std::ios::binary) << "[Sistema]\r\nData=20240315\r\nIdioma=CAT\r\n";
    const std::string program = std::string(LSTCOBRA_BIN_DIR) + "/lstcobra";
    // The last line of the first page (the demo form's list shows 17).
    const std::string lastLine = "CARRER DE LA FINCA 17";
    for (auto _ : state) {
        int master = -1;
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        // The child gets a terminal of 25 rows by 80 columns, the size the form is drawn for.
        const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0) {
            state.SkipWithError("forkpty failed");
            return;
        }
        if (pid == 0) {
            setenv("QUBROOT", (s.dir + "/").c_str(), 1);
            setenv("QUBTMP", (s.dir + "/t/").c_str(), 1);
            setenv("QUBEXE", (s.dir + "/").c_str(), 1);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            execv(program.c_str(), argv);
            // Reached only if execv fails; the parent then sees the terminal close and its reads
            // end.
            _exit(127);
        }
        std::string output;
        // Up to 10 s for the first form to show its start-date prompt.
        bool ok = readUntil(master, output, "Data inicial", 10000);
        // Enter twice: the dates as they are, to the first building field.
        for (int i = 0; ok && i < 2; ++i) {
            typeOnTerminal(master, "\r");
            // Unless the output holds that byte, readUntil reads for the full 300 ms and returns
            // false, so this is a timed pause.
            readUntil(master, output, "\x01", 300);  // lets the form settle
        }
        // Cleared so that lastLine counts only if it is drawn after F4, not on an earlier screen.
        output.clear();
        const Clock::time_point start = Clock::now();
        // ESC O S is the xterm sequence for F4.
        typeOnTerminal(master, "\x1bOS");  // F4
        ok = ok && readUntil(master, output, lastLine, 5000);
        // Taken even on a timeout, but the time is used only when ok holds.
        const Clock::time_point drawn = Clock::now();
        // The first Escape closes the list and the second the form; SIGTERM then ends the process
        // in any case, and waitpid reaps it.
        typeOnTerminal(master, "\x1b");
        readUntil(master, output, "\x01", 300);
        typeOnTerminal(master, "\x1b");
        readUntil(master, output, "\x01", 1000);
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        if (!ok) {
            state.SkipWithError("the list's first page did not show");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
    }
}
// Each iteration starts the whole program, so the run is held to 10 iterations.
BENCHMARK(BM_FirstPageOnTerminal)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
