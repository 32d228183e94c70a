// The buildings list of the form on a real terminal (tmux), on the demo
// installation with its generated data: F4 on a building field, moves and
// Enter put the picked code into the field and move on; F4 and Escape beep
// and edit the field again; a listing for a range picked with F4 on both
// fields is the golden one. The print program is a stand-in that keeps the
// print file it is given.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "report_fixture.h"
#include "shell_capture.h"
#include "test_dirs.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using testing_support::eventually;
using testing_support::readWholeFile;
using testing_support::TmuxSession;

const std::string BIN = LSTCOBRA_BIN_DIR;

class BrowseOnTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing_support::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
        root = dir.path() + "/r";
        terminal = dir.path() + "/t";
        exe = dir.path() + "/exe";
        testing_support::copyDemoInstallation(root, terminal, exe);
        // The demo data as the generator makes it by default (no clock read).
        const std::string raw = dir.path() + "/raw";
        fs::create_directories(raw);
        int rc = -1;
        shellCapture(shellQuote(BIN + "/demodata") + " --out " + shellQuote(raw) + " 2>&1", &rc);
        ASSERT_EQ(rc, 0);
        for (const char* name : {"FinquesV", "DepartaV", "CobramV"}) {
            const std::string data = root + "/DADES/" + name + ".dat";
            shellCapture(shellQuote(BIN + "/qubrec") + " create " + shellQuote(data) + " " +
                             shellQuote(root + "/ddf/" + name + ".xdf") + " 2>&1",
                         &rc);
            ASSERT_EQ(rc, 0) << name;
            shellCapture(shellQuote(BIN + "/qubrec") + " load " + shellQuote(data) + " " +
                             shellQuote(raw + "/" + name + ".raw") + " 2>&1",
                         &rc);
            ASSERT_EQ(rc, 0) << name;
        }
        dir.write("t/VurnTerm.ini", "[Sistema]\r\nData=20240315\r\nSortida=PANTALLA\r\nIdioma=CAT\r\n");
        // The print program: keeps a copy of the print file and ends.
        dir.write("exe/QUBPRINT", "#!/bin/sh\ncp \"$QUBTMP/qubprint.tmp\" \"$QUBTMP/printed.txt\"\n");
        fs::permissions(exe + "/QUBPRINT", fs::perms::owner_all);
        start();
    }

    // Runs the module in a fresh pane; its process id goes to the file pid.
    void start() {
        tmux.reset();
        fs::remove(dir.path() + "/pid");
        const std::string module = "echo $$ > " + shellQuote(dir.path() + "/pid") +
                                   "; exec env QUBROOT=" + shellQuote(root + "/") +
                                   " QUBTMP=" + shellQuote(terminal + "/") + " QUBEXE=" + shellQuote(exe + "/") + " " +
                                   shellQuote(BIN + "/lstcobra");
        tmux = std::make_unique<TmuxSession>("sh -c " + shellQuote(module) + "; echo ENDED rc=$?; sleep 120");
        ASSERT_TRUE(tmux->waitForText("Data inicial", 10000)) << tmux->captureJoined();
        pid = std::stoi(readWholeFile(dir.path() + "/pid"));
    }

    std::string row(int r) { return tmux->capture()[static_cast<std::size_t>(r)]; }
    bool cursorOnRow(int r) {
        return eventually([&] { return tmux->display("#{cursor_y}") == std::to_string(r); });
    }
    // Types a key and waits until the highlight stands on a row of the list.
    void listKey(const std::string& key, int highlightRow) {
        tmux->sendKey(key);
        ASSERT_TRUE(cursorOnRow(LIST_FIRST_ROW + highlightRow - 1)) << key << "\n" << tmux->captureJoined();
    }
    // PgDn from the first page: the second page starts with line 18.
    void pageDown() {
        tmux->sendKey("PageDown");
        ASSERT_TRUE(eventually([&] { return row(LIST_FIRST_ROW).find("019  Via Augusta, 114") != std::string::npos; }))
            << tmux->captureJoined();
        ASSERT_TRUE(cursorOnRow(LIST_FIRST_ROW)) << tmux->captureJoined();
    }
    void openList() {
        tmux->sendKey("F4");
        ASSERT_TRUE(tmux->waitForText("FINQUES")) << tmux->captureJoined();
        ASSERT_TRUE(cursorOnRow(LIST_FIRST_ROW)) << tmux->captureJoined();
    }
    void typeDate(const std::string& date, int nextRow) {
        tmux->sendKey("C-y");
        tmux->sendLiteral(date);
        tmux->sendKey("Enter");
        ASSERT_TRUE(cursorOnRow(nextRow)) << tmux->captureJoined();
    }

    // Rows of the pane (0-based): the two building fields and the list's
    // first line (the demo form's list: rows 4 to 22, 17 lines).
    static constexpr int FIRST_BUILDING_ROW = 10, LAST_BUILDING_ROW = 12, LIST_FIRST_ROW = 4;

    testing_support::TempDir dir;
    std::string root, terminal, exe;
    std::unique_ptr<TmuxSession> tmux;
    pid_t pid = 0;
};

TEST_F(BrowseOnTerminal, PicksWithF4FillTheRangeAndTheListingIsTheGoldenOne) {
    typeDate("01/01/2022", 7);
    typeDate("31/12/2022", FIRST_BUILDING_ROW);

    // The first building: the second page's second line (building 16 does
    // not exist, so line 19 is building 20).
    openList();
    pageDown();
    listKey("Down", 2);
    tmux->sendKey("Enter");
    ASSERT_TRUE(cursorOnRow(LAST_BUILDING_ROW)) << tmux->captureJoined();
    EXPECT_NE(row(FIRST_BUILDING_ROW).find(": 020"), std::string::npos) << tmux->captureJoined();
    EXPECT_EQ(tmux->captureJoined().find("FINQUES"), std::string::npos);
    EXPECT_EQ(tmux->display("#{window_bell_flag}"), "0");
    EXPECT_FALSE(fs::exists(terminal + "/Browse.tmp"));

    // F4 and Escape: a beep, and the field is edited again as it was.
    openList();
    EXPECT_TRUE(fs::exists(terminal + "/Browse.tmp"));
    tmux->sendKey("Escape");
    ASSERT_TRUE(eventually([&] { return tmux->captureJoined().find("FINQUES") == std::string::npos; }))
        << tmux->captureJoined();
    EXPECT_TRUE(eventually([&] { return tmux->display("#{window_bell_flag}") == "1"; }));
    EXPECT_TRUE(cursorOnRow(LAST_BUILDING_ROW));
    EXPECT_NE(row(LAST_BUILDING_ROW).find(": 999"), std::string::npos) << tmux->captureJoined();
    EXPECT_FALSE(fs::exists(terminal + "/Browse.tmp"));

    // The last building: two lines further on.
    openList();
    pageDown();
    listKey("Down", 2);
    listKey("Down", 3);
    tmux->sendKey("Enter");
    ASSERT_TRUE(eventually([&] { return row(LAST_BUILDING_ROW).find(": 021") != std::string::npos; }))
        << tmux->captureJoined();

    // The pick on the last field ends the screen, as Enter there does: the
    // listing is confirmed and handed to the print program.
    ASSERT_TRUE(tmux->waitForText("Voleu fer el llistat?")) << tmux->captureJoined();
    tmux->sendKey("S");
    tmux->sendKey("Enter");
    ASSERT_TRUE(eventually([&] { return fs::exists(terminal + "/printed.txt"); }, 20000)) << tmux->captureJoined();
    ASSERT_TRUE(eventually([&] { return tmux->captureJoined().find("Voleu") == std::string::npos; }));
    testing_support::expectGolden("browse/range_020_021.txt", readWholeFile(terminal + "/printed.txt"));

    tmux->sendKey("Escape");
    EXPECT_TRUE(tmux->waitForText("ENDED rc=0")) << tmux->captureJoined();
}

TEST_F(BrowseOnTerminal, AnEndingSignalWhileAListIsOpenRemovesItsCache) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        if (sig != SIGTERM) start();
        typeDate("01/01/2022", 7);
        typeDate("31/12/2022", FIRST_BUILDING_ROW);
        openList();
        pageDown();
        ASSERT_TRUE(fs::exists(terminal + "/Browse.tmp"));
        ASSERT_EQ(::kill(pid, sig), 0);
        EXPECT_TRUE(tmux->waitForText("ENDED rc=" + std::to_string(128 + sig))) << tmux->captureJoined();
        EXPECT_FALSE(fs::exists(terminal + "/Browse.tmp"));
        EXPECT_FALSE(fs::exists(terminal + "/WinPush.tmp"));
    }
}

}  // namespace
