// The buildings list on 9,999 buildings, as F4 on a building field opens it
// (a window of 18 lines of 37 columns):
//   first_page  from the call of browseList to the first page drawn and the
//               list waiting for a key
//   page_down_and_back  PgDn to the last page and PgUp back to the first,
//               with the records read while going back counted
// The list draws on the in-memory console of 25 x 80; keys are typed at each
// key wait.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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
#include "records/recordmanager.h"
#include "report/browse_hooks.h"
#include "report/collections.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/packed.h"

namespace {

constexpr int BUILDINGS = 9999;
constexpr int PAGE_HEIGHT = 18;
using Clock = std::chrono::steady_clock;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string buildingRecord(int code, std::size_t length) {
    std::string r(length, ' ');
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", code);
    const std::string packed = packDigits(digits);
    r.replace(0, 2, packed);
    const std::string address = "CARRER DE LA FINCA " + std::to_string(code);
    r.replace(8, address.size(), address);
    return r;
}

// The installation: DADES\FinquesV with the buildings, opened on the
// module's buffer; the console, the session's temporary directory and list 1.
struct Setup {
    std::string dir;
    Setup() {
        char templ[] = "/tmp/browse_bench_XXXXXX";
        if (mkdtemp(templ) == nullptr) std::abort();
        dir = templ;
        std::filesystem::create_directories(dir + "/DADES");
        const std::string spec =
            readFile(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/ddf/FinquesV.xdf").substr(2);
        const std::string data = dir + "/DADES/FinquesV.dat";
        unsigned char block[128] = {};
        std::string specBuffer = spec, name = data;
        name.resize(256, '\0');
        std::uint32_t length = static_cast<std::uint32_t>(specBuffer.size());
        if (recmanCall(RM_CREATE, block, specBuffer.data(), &length, name.data(),
                       static_cast<std::int16_t>(data.size()), -1) != 0)
            std::abort();
        const std::size_t recordLength =
            static_cast<unsigned char>(spec[0]) | (static_cast<std::size_t>(static_cast<unsigned char>(spec[1])) << 8);
        std::string raw;
        for (int code = 1; code <= BUILDINGS; ++code) raw += buildingRecord(code, recordLength);
        const std::string rawPath = dir + "/buildings.raw";
        std::ofstream(rawPath, std::ios::binary) << raw;
        const int fd = ::open(rawPath.c_str(), O_RDONLY);
        std::uint64_t loaded = 0, failed = 0;
        if (fd < 0 || recmanLoad(data.c_str(), fd, &loaded, &failed) != 0 || loaded != BUILDINGS) std::abort();
        ::close(fd);

        useMemoryConsole(25, 80);
        session.tempDir = dir + "/";
        session.colourTable[0][0] = 15;
        session.colourTable[1][0] = 7;
        session.colourTable[4][1] = 7;
        std::int16_t status = 0;
        openRecordFile(FILE_FINQUES, dir + "/DADES/FinquesV", BuildingRecord, RECORD_BUFFER_SIZE, status);
        if (status != 0) std::abort();
        installBrowseHooks();
        browseDefs.assign(2, BrowseDef{});
        BrowseDef& b = browseDefs[1];
        b.dataFile = FILE_FINQUES;
        b.top = 3;
        b.left = 21;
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

Setup& setup() {
    static Setup s;
    return s;
}

void typeScan(KeyCode k) { queueScanKey(static_cast<unsigned char>((static_cast<std::uint16_t>(k) >> 8) & 0xFF)); }

void BM_FirstPage(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        Clock::time_point start, drawn;
        setMemoryInputIdleHook([&] {
            drawn = Clock::now();
            queueKeyCharacter(27);
        });
        std::int16_t error = 0;
        start = Clock::now();
        browseList(1, error);
        state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
    }
    setMemoryInputIdleHook(nullptr);
}
BENCHMARK(BM_FirstPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PageDownAndBack(benchmark::State& state) {
    setup();
    constexpr int pages = (BUILDINGS + PAGE_HEIGHT - 1) / PAGE_HEIGHT;
    std::int64_t readsBack = 0;
    for (auto _ : state) {
        int waits = 0;
        Clock::time_point start, end;
        std::int64_t readsAtLastPage = 0;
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
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    setMemoryInputIdleHook(nullptr);
    state.counters["pages"] = pages;
    state.counters["reads_going_back"] = static_cast<double>(readsBack);
}
BENCHMARK(BM_PageDownAndBack)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
