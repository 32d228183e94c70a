// The listing steps on a real terminal: the print program (QUBPRINT from
// QUBEXE) takes the terminal, shows the listing, and when it ends the
// module's screen is back as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "record_files.h"
#include "report_fixture.h"
#include "test_dirs.h"
#include "tmux_session.h"

using namespace testing_support;

namespace {

TEST(ListingOnConsole, PrintProgramTakesTheTerminalAndGivesItBack) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    ReportInstallation inst;
    inst.load({buildingRecord(1, "C/ de la Merc\x8A, 12")}, {unitRecord(1, 1, "N\xA3ria Sol\x82", "1r 1a")},
              {collectionRecord(1, 1, "20240105", "20240110", 12345, 'C')});
    const std::string command = "QUBROOT=" + shellQuote(inst.root() + "/") + " QUBTMP=" +
                                shellQuote(inst.terminal() + "/") + " QUBEXE=" +
                                shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/") + " " +
                                shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/listingprobe") +
                                " 010124 311224 1 1; echo PROBE-ENDED-$?; sleep 30";
    TmuxSession tmux(command, 140, 30);
    ASSERT_TRUE(tmux.waitForText("001001V", 10000)) << tmux.captureJoined();
    EXPECT_TRUE(tmux.waitForText("Merc\xC3\xA8", 2000)) << tmux.captureJoined();  // è shown as itself
    EXPECT_EQ(tmux.captureJoined().find("FORMULARI DE PROVA"), std::string::npos);
    tmux.sendKey("Escape");
    ASSERT_TRUE(tmux.waitForText("RESULTAT 0", 5000)) << tmux.captureJoined();
    EXPECT_NE(tmux.captureJoined().find("FORMULARI DE PROVA"), std::string::npos) << tmux.captureJoined();
    tmux.sendKey("Enter");
    EXPECT_TRUE(tmux.waitForText("PROBE-ENDED-0", 5000)) << tmux.captureJoined();
}

// A collections file that cannot be read to its end: the module shows the
// data file's message in its own form (name and status, no words added),
// and the print program is not started on the partial listing.
TEST(ListingOnConsole, AFailedReadIsShownAndNothingIsPrinted) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    ReportInstallation inst;
    std::vector<std::string> buildings, units, collections;
    for (int b = 1; b <= 40; ++b) {
        buildings.push_back(buildingRecord(b, "C/ Major"));
        for (int u = 1; u <= 100; ++u) {
            units.push_back(unitRecord(b, u, "Titular", "1r"));
            collections.push_back(collectionRecord(b, u, "20240105", "20240110", 1000 + u, 'C'));
        }
    }
    inst.load(buildings, units, collections);
    ASSERT_TRUE(damageRecordPages(inst.root() + "/DADES/CobramV.dat"));
    TempDir exe;
    exe.write("QUBPRINT", "#!/bin/sh\ntouch " + shellQuote(exe.file("ran")) + "\n");
    std::filesystem::permissions(exe.file("QUBPRINT"), std::filesystem::perms::owner_all);
    const std::string command = "QUBROOT=" + shellQuote(inst.root() + "/") + " QUBTMP=" +
                                shellQuote(inst.terminal() + "/") + " QUBEXE=" + shellQuote(exe.path() + "/") + " " +
                                shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/listingprobe") +
                                " 010120 311230 1 9999; echo PROBE-ENDED-$?; sleep 30";
    TmuxSession tmux(command, 140, 30);
    ASSERT_TRUE(tmux.waitForText("RESULTAT 4 NO ES POT ACCEDIR AL FITXER", 10000)) << tmux.captureJoined();
    const std::string screen = tmux.captureJoined();
    // The status, and its cause in words (cut here by the probe's line at
    // the console's last column).
    EXPECT_NE(screen.find("DADES/CobramV (2): e"), std::string::npos) << screen;
    EXPECT_FALSE(std::filesystem::exists(exe.file("ran")));
    EXPECT_EQ(readWholeFile(inst.printFile()).find("TOTAL"), std::string::npos);
    tmux.sendKey("Enter");
    EXPECT_TRUE(tmux.waitForText("PROBE-ENDED-0", 5000)) << tmux.captureJoined();
}

}  // namespace
