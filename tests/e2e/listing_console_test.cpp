// The listing steps on a real terminal: the print program (QUBPRINT from
// QUBEXE) takes the terminal, shows the listing, and when it ends the
// module's screen is back as it was.
#include <gtest/gtest.h>

#include "report_fixture.h"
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

}  // namespace
