// The viewer saving a spreadsheet on a real terminal (tmux): the progress on
// the status line, Escape stopping a long save with the earlier file kept,
// and the CSV key saving the same listing.
#include <gtest/gtest.h>

#include <string>

#include "shell_capture.h"
#include "test_dirs.h"
#include "tmux_session.h"

using testing_support::TempDir;
using testing_support::TmuxSession;

TEST(QubprintSheetTerminal, ALongSaveShowsProgressAndEscapeKeepsTheEarlierFile) {
    if (!testing_support::tmuxAvailable()) GTEST_SKIP() << "no tmux";
    TempDir temp;
    const std::string& dir = temp.path();
    // Long enough for the workbook to take seconds (2,000,000 rows).
    std::string listing = "DEVICE PANTALLA\r\n";
    listing.reserve(std::size_t{90} << 20);
    for (int p = 1; p <= 100000; ++p) {
        listing += "PAGE 66 \r\n 1 ,PAGINA " + std::to_string(p) + ", 1 \r\n";
        for (int l = 1; l <= 20; ++l)
            listing += " 1 ,REBUT " + std::to_string(p * 100 + l) + ", 0 \r\n 30 ,1.234,50, 1 \r\n";
    }
    temp.write("qubprint.tmp", listing);
    temp.write("llarg.xlsx", "the earlier file");
    temp.write("root/Vurn.ini", "[Usuari]\r\nDecCaracter=,\r\nMilCaracter=.\r\n");
    TmuxSession s("env QUBROOT=" + dir + "/root/ QUBTMP=" + dir + " " + shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/QUBPRINT") +
                  "; echo ENDED rc=$?; sleep 120");
    ASSERT_TRUE(s.waitForText("Pàgina 1 de", 20000)) << s.captureJoined();

    s.sendKey("x");
    ASSERT_TRUE(s.waitForText("Desa com a full de càlcul: " + dir + "/qubprint.xlsx", 20000)) << s.captureJoined();
    s.sendLiteral("llarg.xlsx");
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitForText("ja existeix. El substitueixo? (S/N)", 20000)) << s.captureJoined();
    s.sendKey("s");
    ASSERT_TRUE(s.waitForText("Desant... pàgina ", 20000)) << s.captureJoined();
    s.sendKey("Escape");
    ASSERT_TRUE(s.waitForText("Cancel·lat: no s'ha desat res", 60000)) << s.captureJoined();
    EXPECT_EQ(testing_support::readWholeFile(dir + "/llarg.xlsx"), "the earlier file");
    // Nothing half-written is left beside it.
    EXPECT_EQ(shellCapture("ls -A " + shellQuote(dir)), "llarg.xlsx\nqubprint.tmp\nroot\n");

    s.sendKey("c");
    ASSERT_TRUE(s.waitForText("Desa com a full de càlcul: " + dir + "/qubprint.csv", 20000)) << s.captureJoined();
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitForText("Desat: " + dir + "/qubprint.csv", 120000)) << s.captureJoined();
    EXPECT_EQ(testing_support::readWholeFile(dir + "/qubprint.csv").rfind(
                  "\xEF\xBB\xBFPAGINA 1;\r\nREBUT 101;1234,50\r\nREBUT 102;1234,50\r\n", 0),
              0u);
    s.sendKey("Escape");
    EXPECT_TRUE(s.waitForText("ENDED rc=0", 20000)) << s.captureJoined();
}
