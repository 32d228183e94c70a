// Several terminals at once on one installation, briefly: four processes
// list a year of receipts over and over while two others add receipts
// dated outside that year through the record manager's ordinary insert,
// one record a call, 200 a second each (ten times the benchmark's pace, so
// that the short run crosses many writes with every listing). Every listing
// must exit 0 and be byte for byte the one made with no load, and every
// record written must be there afterwards (the loadrun program checks
// both). No timing is asserted here; bench/load_bench.sh measures.
// On SQLite, and on the server when LSTCOBRA_PG names one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "process_run.h"
#include "report_fixture.h"

using namespace testing_support;

namespace {

constexpr int BUILDINGS = 12;

// Buildings 1 to 12 with four units each (building 7 has its own unit
// addresses), receipts over 2022 to 2024 in every state and kind.
void loadInstallation(ReportInstallation& inst) {
    std::vector<std::string> buildings, units, receipts;
    for (int b = 1; b <= BUILDINGS; ++b) {
        buildings.push_back(buildingRecord(b, "C/ Major, " + std::to_string(b), b == 7));
        for (int u = 1; u <= 4; ++u) {
            units.push_back(unitRecord(b, u, "Titular " + std::to_string(b * 10 + u), std::to_string(u) + "r",
                                       "Pl. Nova, " + std::to_string(u)));
            for (int i = 0; i < 30; ++i) {
                char issue[9], collected[9];
                std::snprintf(issue, sizeof issue, "%04d%02d01", 2022 + i % 3, 1 + i % 12);
                std::snprintf(collected, sizeof collected, "%04d%02d%02d", 2022 + i % 3, 1 + i % 12, 1 + i % 28);
                const char state = "CCDPI"[i % 5];
                receipts.push_back(collectionRecord(b, u, issue, collected, 1000 * b + 10 * u + i, state,
                                                    i % 7 == 3 ? 'V' : 'P'));
            }
        }
    }
    inst.load(buildings, units, receipts);
}

ProcessResult loadRun(const ReportInstallation& inst, const TempDir& work) {
    const std::string bin = LSTCOBRA_BIN_DIR;
    return runCaptured({bin + "/loadrun", "--bin", bin, "--root", inst.root(), "--work", work.path(), "--readers",
                        "4", "--writers", "2", "--seconds", "3", "--from", "01/01/2023", "--to", "31/12/2023",
                        "--buildings", std::to_string(BUILDINGS), "--pace", "200"});
}

void expectNothingLost(const ProcessResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* figure : {" failures=0 ", " differing=0 ", " write_failures=0 ", " lost=0 "}) {
        EXPECT_NE(r.out.find(figure), std::string::npos) << figure << "\n" << r.out;
    }
    // Both sides did some work while the other was at it.
    EXPECT_EQ(r.out.find(" listings=0 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" written=0 "), std::string::npos) << r.out;
}

TEST(LoadRun, ListingsWhileOthersWriteOnSqlite) {
    ReportInstallation inst;
    loadInstallation(inst);
    TempDir work;
    expectNothingLost(loadRun(inst, work));
}

TEST(LoadRun, ListingsWhileOthersWriteOnTheServer) {
    if (recman_test::pgServer().empty()) GTEST_SKIP() << recman_test::PG_SKIP_MESSAGE;
    recman_test::PgTables tables;
    ReportInstallation inst;
    loadInstallation(inst);
    inst.moveToServer(tables);
    TempDir work;
    expectNothingLost(loadRun(inst, work));
    tables.drop();
}

}  // namespace
