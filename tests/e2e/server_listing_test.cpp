// The collections listing from an installation whose data files are on the
// PostgreSQL server (link files in DADES): the print files come out byte
// for byte as the golden files, written in this process, by lstcobra-report
// and by the listing steps on a real terminal. Skipped when LSTCOBRA_PG
// names no server.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "process_run.h"
#include "report_fixture.h"
#include "tmux_session.h"

using namespace testing_support;

namespace {

std::string golden(const std::string& name) {
    return readWholeFile(std::string(LSTCOBRA_SOURCE_DIR) + "/tests/golden/report/" + name);
}

class ServerListing : public ::testing::Test {
protected:
    void SetUp() override {
        if (recman_test::pgServer().empty()) GTEST_SKIP() << recman_test::PG_SKIP_MESSAGE;
    }
    void TearDown() override { tables.drop(); }

    // The data of the golden file missing.txt: missing buildings and units,
    // buildings whose units have their own addresses.
    void loadMissing(ReportInstallation& inst) {
        inst.load({buildingRecord(1, "C/ Nou, 1"), buildingRecord(2, "Rbla. Catalunya, 20", true)},
                  {unitRecord(1, 1, "Pere Mart\xA1", "Baixos"), unitRecord(2, 1, "Anna Roig", "1r", "C/ de l'Or, 5")},
                  {collectionRecord(1, 1, "20240105", "20240110", 1000, 'C'),
                   collectionRecord(1, 9, "20240105", "20240110", 2000, 'C'),
                   collectionRecord(2, 1, "20240105", "20240110", 3000, 'C'),
                   collectionRecord(2, 7, "20240105", "20240110", 4000, 'D'),
                   collectionRecord(5, 3, "20240105", "20240110", 5000, 'C')});
        inst.moveToServer(tables);
    }

    recman_test::PgTables tables;
};

TEST_F(ServerListing, InThisProcessAndWithTheReportTool) {
    ReportInstallation inst;
    loadMissing(inst);
    for (const char* name : {"FinquesV", "DepartaV", "CobramV"}) {
        std::ifstream link(inst.root() + "/DADES/" + name + ".dat");
        std::string first;
        std::getline(link, first);
        EXPECT_EQ(first, "RECMAN-PGSQL") << name;
    }
    expectGolden("report/missing.txt", inst.listing("01/01/2024", "31/01/2024", 0, 9999));
    std::remove(inst.printFile().c_str());
    ProcessResult r = runCaptured({std::string(LSTCOBRA_BIN_DIR) + "/lstcobra-report", "--from", "01/01/2024",
                                   "--to", "31/01/2024", "--first-building", "0", "--last-building", "9999"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readWholeFile(inst.printFile()), golden("missing.txt"));
}

// Pages and totals over 108 receipts (the totals on a page of their own).
TEST_F(ServerListing, SeveralPages) {
    ReportInstallation inst;
    std::vector<std::string> receipts;
    for (int i = 0; i < 55 + 53; ++i) {
        int day = 1 + i % 28, month = 1 + (i / 28) % 12;
        char date[9];
        std::snprintf(date, sizeof date, "2024%02d%02d", month, day);
        receipts.push_back(collectionRecord(1, 1 + i % 3, date, date, 1000 + i, i % 5 == 4 ? 'D' : 'C'));
    }
    inst.load({buildingRecord(1, "C/ de la Merc\x8A, 12")},
              {unitRecord(1, 1, "N\xA3ria Puigdom\x8Anech", "1r 1a"), unitRecord(1, 2, "Jordi Castell\x85", "1r 2a"),
               unitRecord(1, 3, "Montserrat Sol\x82", "2n 1a")},
              receipts);
    inst.moveToServer(tables);
    ProcessResult r = runCaptured({std::string(LSTCOBRA_BIN_DIR) + "/lstcobra-report", "--from", "01/01/2024",
                                   "--to", "31/12/2024", "--first-building", "1", "--last-building", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readWholeFile(inst.printFile()), golden("last53.txt"));
}

// The listing steps on a terminal in tmux, the print program included.
TEST_F(ServerListing, OnTheConsole) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    ReportInstallation inst;
    loadMissing(inst);
    const std::string command = "LSTCOBRA_PG=" + shellQuote(recman_test::pgServer()) + " QUBROOT=" +
                                shellQuote(inst.root() + "/") + " QUBTMP=" + shellQuote(inst.terminal() + "/") +
                                " QUBEXE=" + shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/") + " " +
                                shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/listingprobe") +
                                " 01/01/2024 31/01/2024 0 9999; echo PROBE-ENDED-$?; sleep 30";
    TmuxSession tmux(command, 140, 30);
    ASSERT_TRUE(tmux.waitForText("001001V", 10000)) << tmux.captureJoined();
    tmux.sendKey("Escape");
    ASSERT_TRUE(tmux.waitForText("RESULTAT 0", 5000)) << tmux.captureJoined();
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitForText("PROBE-ENDED-0", 5000)) << tmux.captureJoined();
    EXPECT_EQ(readWholeFile(inst.printFile()), golden("missing.txt"));
}

}  // namespace
