// lstcobra on a real terminal (tmux) while another terminal bulk-loads one of
// its data files (qubrec load, holding the whole file until its input ends):
// at start-up and in a listing the lock message is up at once with the way
// out, Escape gives the wait up (the module ends, or the listing fails with
// the file's message and no print program), keys typed meanwhile are not
// replayed into the form. And the ending signals that reach the module while
// QUBPRINT has the terminal: QUBPRINT ends first, the terminal is given back.
// And a listing that waits for its turn among the listings of the machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/turns.h"
#include "record_files.h"
#include "report_fixture.h"
#include "shell_capture.h"
#include "test_dirs.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::eventually;
using testing_support::readWholeFile;
using testing_support::TmuxSession;

const std::string BIN = LSTCOBRA_BIN_DIR;
const std::string LOCK_MESSAGE = "FITXER BLOQUEJAT. ESPEREU UN MOMENT. ESC DEIXA D'ESPERAR.";

// The process ids whose parent is pid.
std::vector<int> childrenOf(int pid) {
    std::vector<int> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // pid (comm) state ppid ...: the name may hold blanks and brackets.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid && state != 'Z')
            children.push_back(std::stoi(name));
    }
    return children;
}

class LockWaitOnTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
        root = dir.path() + "/r";
        terminal = dir.path() + "/t";
        exe = dir.path() + "/exe";
        testing_support::copyDemoInstallation(root, terminal, exe);
        const std::pair<const char*, std::string> files[] = {
            {"FinquesV", testing_support::buildingRecord(1, "C/ Nou, 1")},
            {"DepartaV", testing_support::unitRecord(1, 1, "Pere", "1r")},
            {"CobramV", testing_support::collectionRecord(1, 1, "20240105", "20240110", 1000, 'C') +
                            testing_support::collectionRecord(1, 1, "20240205", "20240210", 1000, 'C')},
        };
        for (const auto& [name, raw] : files) {
            const std::string data = root + "/DADES/" + name + ".dat";
            const std::string rawPath = dir.write(std::string(name) + ".raw", raw);
            int rc = -1;
            shellCapture(shellQuote(BIN + "/qubrec") + " create " + shellQuote(data) + " " +
                             shellQuote(root + "/ddf/" + name + ".xdf") + " 2>&1",
                         &rc);
            ASSERT_EQ(rc, 0) << name;
            shellCapture(shellQuote(BIN + "/qubrec") + " load " + shellQuote(data) + " " + shellQuote(rawPath) +
                             " 2>&1",
                         &rc);
            ASSERT_EQ(rc, 0) << name;
        }
        dir.write("t/VurnTerm.ini", "[Sistema]\r\nData=20240315\r\nSortida=PANTALLA\r\nIdioma=CAT\r\n");
        // A stand-in print program that notes that it ran.
        dir.write("exe/QUBPRINT", "#!/bin/sh\ntouch \"$QUBTMP/printed\"\n");
        fs::permissions(exe + "/QUBPRINT", fs::perms::owner_all);
        collections = root + "/DADES/CobramV.dat";
    }

    // Runs the module in a fresh pane (print programs from qubexe); its
    // process id goes to the file pid. At its end the pane shows its exit
    // code and whether the terminal is in canonical mode again.
    void start(const std::string& qubexe) {
        tmux.reset();
        fs::remove(dir.path() + "/pid");
        const std::string module = "echo $$ > " + shellQuote(dir.path() + "/pid") +
                                   "; exec env " + moduleEnv + " QUBROOT=" + shellQuote(root + "/") +
                                   " QUBTMP=" + shellQuote(terminal + "/") + " QUBEXE=" + shellQuote(qubexe) + " " +
                                   shellQuote(BIN + "/lstcobra");
        tmux = std::make_unique<TmuxSession>("sh -c " + shellQuote(module) +
                                             "; echo ENDED rc=$?; stty -a | tr ' ' '\\n' | grep -x -- '-\\?icanon'; "
                                             "sleep 120");
        ASSERT_TRUE(eventually([&] { return fs::exists(dir.path() + "/pid"); }, 10000));
        ASSERT_TRUE(eventually([&] { return !readWholeFile(dir.path() + "/pid").empty(); }));
        pid = std::stoi(readWholeFile(dir.path() + "/pid"));
    }

    // Another terminal's bulk load of the collections file, holding it.
    void holdCollections() {
        load = std::make_unique<ChildProcess>(std::vector<std::string>{BIN + "/qubrec", "load", collections}, true);
        ASSERT_EQ(testing_support::waitUntilFileHeld(collections), 85);
    }

    bool cursorOnRow(int r) {
        return eventually([&] { return tmux->display("#{cursor_y}") == std::to_string(r); });
    }
    void typeField(const std::string& value, int nextRow) {
        tmux->sendKey("C-y");
        tmux->sendLiteral(value);
        tmux->sendKey("Enter");
        ASSERT_TRUE(cursorOnRow(nextRow)) << tmux->captureJoined();
    }
    // The whole of 2024 for buildings 1 to 999, confirmed.
    void confirmListing() {
        typeField("01/01/2024", 7);
        typeField("31/12/2024", 10);
        tmux->sendKey("Enter");
        ASSERT_TRUE(cursorOnRow(12)) << tmux->captureJoined();
        tmux->sendKey("Enter");
        ASSERT_TRUE(tmux->waitForText("Voleu fer el llistat?")) << tmux->captureJoined();
        tmux->sendKey("S");
        tmux->sendKey("Enter");
    }

    testing_support::TempDir dir;
    std::string root, terminal, exe, collections;
    std::string moduleEnv;  // more of the module's environment, NAME=value
    std::unique_ptr<TmuxSession> tmux;
    std::unique_ptr<ChildProcess> load;
    pid_t pid = 0;
};

// At start-up: the message is there at once instead of a blank screen.
// Escape ends the module cleanly; keys typed during a wait that ends are
// not typed into the form.
TEST_F(LockWaitOnTerminal, AtStartUpTheWaitIsShownAndEscapeEndsTheModule) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "the load ends");
        holdCollections();
        start(exe + "/");
        ASSERT_TRUE(tmux->waitForText(LOCK_MESSAGE, 10000)) << tmux->captureJoined();
        tmux->sendLiteral("3112");
        tmux->sendKey("Tab");
        if (escape) {
            tmux->sendKey("Escape");
            ASSERT_TRUE(tmux->waitForText("ENDED rc=0", 10000)) << tmux->captureJoined();
            EXPECT_TRUE(tmux->waitForText("\nicanon")) << tmux->captureJoined();
            EXPECT_EQ(tmux->captureJoined().find("NO ES POT ACCEDIR"), std::string::npos);
            load.reset();
        } else {
            load->kill();
            ASSERT_TRUE(tmux->waitForText("Data inicial", 20000)) << tmux->captureJoined();
            ASSERT_TRUE(cursorOnRow(5)) << tmux->captureJoined();
            const std::string screen = tmux->captureJoined();
            EXPECT_EQ(screen.find(LOCK_MESSAGE), std::string::npos) << screen;
            EXPECT_NE(screen.find("15/3/2024"), std::string::npos) << screen;
            EXPECT_EQ(screen.find("3112"), std::string::npos) << screen;
            tmux->sendKey("Escape");
            EXPECT_TRUE(tmux->waitForText("ENDED rc=0", 10000)) << tmux->captureJoined();
        }
    }
}

// In a listing: the message with the way out, Escape fails the listing as
// a failed read does (the file and status 85, no print program), and the
// form is back for another listing, which runs once the load has ended.
TEST_F(LockWaitOnTerminal, InAListingEscapeFailsItWithTheFilesMessage) {
    start(exe + "/");
    ASSERT_TRUE(tmux->waitForText("Data inicial", 10000)) << tmux->captureJoined();
    holdCollections();
    confirmListing();
    ASSERT_TRUE(tmux->waitForText(LOCK_MESSAGE, 10000)) << tmux->captureJoined();
    tmux->sendLiteral("x");
    tmux->sendKey("Escape");
    ASSERT_TRUE(tmux->waitForText("DADES/CobramV (85)", 10000)) << tmux->captureJoined();
    EXPECT_NE(tmux->captureJoined().find("NO ES POT ACCEDIR AL FITXER"), std::string::npos);
    EXPECT_EQ(tmux->captureJoined().find(LOCK_MESSAGE), std::string::npos);
    EXPECT_FALSE(fs::exists(terminal + "/printed"));
    tmux->sendKey("Enter");  // the message's key
    ASSERT_TRUE(eventually([&] { return tmux->captureJoined().find("(85)") == std::string::npos; }))
        << tmux->captureJoined();

    load->kill();
    ASSERT_TRUE(cursorOnRow(5)) << tmux->captureJoined();
    confirmListing();
    ASSERT_TRUE(eventually([&] { return fs::exists(terminal + "/printed"); }, 20000)) << tmux->captureJoined();
    EXPECT_NE(readWholeFile(terminal + "/qubprint.tmp").find("TOTAL"), std::string::npos);
    ASSERT_TRUE(cursorOnRow(5)) << tmux->captureJoined();
    tmux->sendKey("Escape");
    EXPECT_TRUE(tmux->waitForText("ENDED rc=0", 10000)) << tmux->captureJoined();
}

// SIGQUIT or SIGPIPE to the module while QUBPRINT shows the listing:
// QUBPRINT ends first, then the module as the signal says, with the
// terminal in canonical mode again.
TEST_F(LockWaitOnTerminal, AnEndingSignalWithQubprintOnLeavesNoProcess) {
    for (int sig : {SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(sig);
        start(BIN + "/");
        ASSERT_TRUE(tmux->waitForText("Data inicial", 10000)) << tmux->captureJoined();
        confirmListing();
        std::vector<int> children;
        ASSERT_TRUE(eventually([&] { return !(children = childrenOf(pid)).empty(); }, 10000));
        ASSERT_TRUE(tmux->waitForText("C/ Nou, 1", 10000)) << tmux->captureJoined();  // QUBPRINT's page
        ASSERT_EQ(::kill(pid, sig), 0);
        EXPECT_TRUE(tmux->waitForText("ENDED rc=" + std::to_string(128 + sig), 10000)) << tmux->captureJoined();
        EXPECT_TRUE(tmux->waitForText("\nicanon")) << tmux->captureJoined();
        for (int child : children) {
            const bool gone = eventually([&] { return ::kill(child, 0) != 0; }, 5000);
            EXPECT_TRUE(gone) << "QUBPRINT " << child << " is still running";
            if (!gone) ::kill(child, SIGKILL);
        }
    }
}

}  // namespace

// A listing while the other listings of the machine hold every place: the
// wait is shown with its way out; Escape gives it up and the form is back
// with nothing written; a place that comes free lets the next one go on.
TEST_F(LockWaitOnTerminal, AListingWaitsForItsTurnUntilEscapeOrAPlaceComesFree) {
    const std::string line = dir.path() + "/line";
    std::vector<platform::Turn> others(static_cast<std::size_t>(platform::processorsAvailable()));
    for (auto& turn : others)
        ASSERT_EQ(platform::takeTurn(turn, line, static_cast<int>(others.size()), [](int) { return true; }),
                  platform::TURN_TAKEN);
    moduleEnv = "LSTCOBRA_LISTING_LINE=" + shellQuote(line);
    start(exe + "/");
    ASSERT_TRUE(tmux->waitForText("Data inicial", 10000)) << tmux->captureJoined();
    confirmListing();
    ASSERT_TRUE(tmux->waitForText("ALTRES LLISTATS EN CURS. ESPEREU UN MOMENT.", 10000)) << tmux->captureJoined();
    EXPECT_TRUE(tmux->waitForText("ESC DEIXA D'ESPERAR.")) << tmux->captureJoined();
    tmux->sendLiteral("x");
    tmux->sendKey("Escape");
    ASSERT_TRUE(eventually([&] { return tmux->captureJoined().find("ALTRES LLISTATS") == std::string::npos; }))
        << tmux->captureJoined();
    ASSERT_TRUE(cursorOnRow(5)) << tmux->captureJoined();
    EXPECT_FALSE(fs::exists(terminal + "/printed"));
    EXPECT_FALSE(fs::exists(terminal + "/qubprint.tmp"));
    EXPECT_EQ(tmux->captureJoined().find("NO ES POT"), std::string::npos) << tmux->captureJoined();

    confirmListing();
    ASSERT_TRUE(tmux->waitForText("ALTRES LLISTATS EN CURS.", 10000)) << tmux->captureJoined();
    platform::giveTurnBack(others.front());
    ASSERT_TRUE(eventually([&] { return fs::exists(terminal + "/printed"); }, 20000)) << tmux->captureJoined();
    EXPECT_NE(readWholeFile(terminal + "/qubprint.tmp").find("TOTAL"), std::string::npos);
    ASSERT_TRUE(cursorOnRow(5)) << tmux->captureJoined();
    EXPECT_EQ(tmux->captureJoined().find("ALTRES LLISTATS"), std::string::npos) << tmux->captureJoined();
    tmux->sendKey("Escape");
    EXPECT_TRUE(tmux->waitForText("ENDED rc=0", 10000)) << tmux->captureJoined();
}
