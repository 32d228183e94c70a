// Costs of the text layer on the report's path: amounts, dates and language
// texts (every translation reads the language file from its start).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/system.h"
#include "session/session.h"
#include "text/dates.h"
#include "text/language.h"
#include "text/mask.h"
#include "text/packed.h"

namespace {

// A session root under /tmp with a language file of the given entries (the
// looked-up key is the last one).
struct LanguageRoot {
    std::string dir;
    explicit LanguageRoot(int entries, int padding) {
        dir = "/tmp/lstcobra-text-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(dir + "/LOCALE");
        std::ofstream out(dir + "/LOCALE/LSTCOBRA.LNG", std::ios::binary);
        for (int i = 0; i < entries; ++i)
            out << "TEXT " << i << std::string(padding, ' ') << ",G " << i << ",O " << i << ",S " << i << "\r\n";
        out << "TOTAL,TOTAL G,TOTAL O,TOTAL S\r\n";
        session.rootDir = dir + "/";
        session.languageCode = "SPA";
    }
    ~LanguageRoot() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_FormatAmount(benchmark::State& state) {
    currency.currentCurrency = "E";
    double a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatAmount("ZZ,ZZZ,ZZ9", a));
        a += 12345;
    }
}
BENCHMARK(BM_FormatAmount);

void BM_FormatDate(benchmark::State& state) {
    const std::string p = packDigits("20240315");
    for (auto _ : state) benchmark::DoNotOptimize(formatDate(p, 0, "dma"));
}
BENCHMARK(BM_FormatDate);

void BM_WeekdayOf(benchmark::State& state) {
    const std::string p = packDigits("20241231");
    for (auto _ : state) benchmark::DoNotOptimize(weekdayOf(p));
}
BENCHMARK(BM_WeekdayOf);

// Entries in the file before the one looked up; the last size is a file of
// about 10 MB.
void BM_TranslateText(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    LanguageRoot root(entries, entries > 10000 ? 200 : 0);
    for (auto _ : state) benchmark::DoNotOptimize(translateText("TOTAL"));
}
BENCHMARK(BM_TranslateText)->Arg(30)->Arg(1000)->Arg(45000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
