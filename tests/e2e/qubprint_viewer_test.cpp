// QUBPRINT's viewer on a real terminal: tmux on a private socket, 80x25,
// keys sent with send-keys and the screen read back with capture-pane.
#include <gtest/gtest.h>
#include "shell_capture.h"
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

class QubprintTerminal : public ::testing::Test {
protected:
    std::string dir, socket;

    void SetUp() override {
        char tmpl[] = "/tmp/qubprint_tmux_XXXXXX";
        dir = mkdtemp(tmpl);
        socket = "qubprint_e2e_" + std::to_string(getpid());
        std::string listing = "DEVICE PANTALLA\r\n";
        for (int p = 1; p <= 3; ++p) {
            listing += "PAGE 66 \r\n*@e\r\n 1 ,CAP\x80" "ALERA " + std::to_string(p) + ", 2 \r\n*q\r\n";
            for (int l = 1; l <= 40; ++l)
                listing += " 1 ,L" + std::to_string(l) + ", 0 \r\n 100 ,FAR" + std::to_string(l) + ", 1 \r\n";
        }
        std::ofstream(dir + "/qubprint.tmp", std::ios::binary) << listing;
    }

    void TearDown() override {
        tmux("kill-server");
        shellCapture("rm -rf " + shellQuote(dir));
    }

    std::string tmux(const std::string& args) {
        return shellCapture("tmux -u -L " + socket + " " + args + " 2>&1");
    }

    // Starts a shell line in an 80x25 window: QUBPRINT, then what the shell
    // sees after it (exit code, terminal modes).
    void start(const std::string& extraEnv = "", int columns = 80, int rows = 25) {
        std::string program = shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/QUBPRINT");
        std::string inner = "sh -c \"echo \\$\\$ > " + dir + "/pid; exec env QUBTMP=" + dir + " " + extraEnv + " " + program + "\"";
        std::string line = "ulimit -c 0; printf 'BEFORE\\n'; " + inner +
                           "; echo ENDED rc=$?; stty -a | tr ' ' '\\n' | grep -x -- '-\\?icanon'; sleep 120";
        tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
             shellQuote("env LANG=C.UTF-8 TERM=screen sh -c " + shellQuote(line)));
    }

    std::string screen() { return tmux("capture-pane -p -t 0"); }
    // One row of the screen (from 1), or empty.
    std::string screenRow(int row) {
        const std::string s = screen();
        std::size_t at = 0;
        for (int r = 1; r < row && at != std::string::npos; ++r) {
            at = s.find('\n', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos) return std::string();
        return s.substr(at, s.find('\n', at) - at);
    }
    // Whether the row starts with the word (capture-pane drops the blanks
    // at the end of a row).
    static bool startsWithWord(const std::string& row, const std::string& word) {
        return row.rfind(word, 0) == 0 && (row.size() == word.size() || row[word.size()] == ' ');
    }
    // Polls until the screen holds the condition (or 10 seconds pass).
    bool waitUntil(const std::function<bool()>& ok) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            if (ok()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Pages whose lines are the listing's whole width: "L<n>" at column 1 and
    // "EDGE<n>" ending at column 135, as a receipt's amount does.
    void writeWideListing() {
        std::string listing = "DEVICE PANTALLA\r\n";
        for (int p = 1; p <= 3; ++p) {
            listing += "PAGE 0 \r\n*q\r\n";  // pages taller than any screen
            for (int l = 1; l <= 120; ++l) {
                std::string edge = "EDGE" + std::to_string(p * 1000 + l);
                edge.insert(0, 10 - edge.size(), '0');
                listing += " 1 ,L" + std::to_string(l) + ", 0 \r\n 126 ," + edge + ", 1 \r\n";
            }
        }
        std::ofstream(dir + "/qubprint.tmp", std::ios::binary | std::ios::trunc) << listing;
    }

    // Polls the screen until it holds the text (or 10 seconds pass).
    bool waitFor(const std::string& text) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Polls until the screen's first row starts with the text.
    bool waitForTop(const std::string& text) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            if (screen().compare(0, text.size(), text) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void keys(const std::string& k) { tmux("send-keys -t 0 " + k); }

    // QUBPRINT's process, once its shell line has started it.
    pid_t programPid() {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            std::ifstream in(dir + "/pid");
            long pid = 0;
            if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }

    // A slow machine: the program runs 2 ms in every 50 (stopped and
    // continued by signals), so that a save that takes a fraction of a second
    // lasts seconds and its progress and cancelling can be seen.
    struct Throttle {
        std::atomic<bool> on{true};
        std::thread thread;
        explicit Throttle(pid_t pid) {
            thread = std::thread([this, pid] {
                while (on) {
                    kill(pid, SIGCONT);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    if (!on) break;
                    kill(pid, SIGSTOP);
                    std::this_thread::sleep_for(std::chrono::milliseconds(48));
                }
                kill(pid, SIGCONT);
            });
        }
        ~Throttle() {
            on = false;
            thread.join();
        }
    };
};

}  // namespace

TEST_F(QubprintTerminal, PagesScrollsSavesAndRestoresTheTerminal) {
    start();
    ASSERT_TRUE(waitFor("Pàgina 1 de 3")) << screen();
    EXPECT_TRUE(waitFor("CAPÇALERA 1")) << screen();
    keys("NPage");
    ASSERT_TRUE(waitFor("Pàgina 2 de 3")) << screen();
    EXPECT_TRUE(waitFor("CAPÇALERA 2"));
    keys("End");
    ASSERT_TRUE(waitFor("Pàgina 3 de 3")) << screen();
    keys("Home");
    ASSERT_TRUE(waitFor("Pàgina 1 de 3")) << screen();
    // Column 100 is off an 80-column screen until it is scrolled sideways.
    EXPECT_EQ(screen().find("FAR1"), std::string::npos);
    keys("Right");
    keys("Right");
    keys("Right");
    ASSERT_TRUE(waitFor("FAR1")) << screen();
    EXPECT_TRUE(waitFor("\u2190" "31"));
    keys("Left");
    keys("Left");
    keys("Left");
    ASSERT_TRUE(waitForTop("CAPÇALERA 1")) << screen();
    keys("Down");
    keys("Down");
    ASSERT_TRUE(waitForTop("L1\nL2\n")) << screen();  // the heading scrolled away
    // Save as PDF under the proposed name.
    keys("p");
    ASSERT_TRUE(waitFor("Desa com a PDF: " + dir + "/qubprint.pdf_")) << screen();
    keys("Enter");
    ASSERT_TRUE(waitFor("Desat: " + dir + "/qubprint.pdf")) << screen();
    EXPECT_NE(shellCapture("pdfinfo " + shellQuote(dir + "/qubprint.pdf")).find("Pages:           3"), std::string::npos);
    keys("Escape");
    ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
    EXPECT_TRUE(waitFor("\nicanon")) << screen();  // canonical mode back, not "-icanon"
    std::string after = screen();
    EXPECT_NE(after.find("BEFORE"), std::string::npos) << after;
    EXPECT_EQ(after.find("Pàgina"), std::string::npos) << after;  // the listing has gone
}

TEST_F(QubprintTerminal, PrintingKeepsTheSpoolersWordsOffTheScreen) {
    // A stand-in spooler that talks as lp does: the request id on standard
    // output, a refusal on standard error.
    std::string bin = dir + "/bin";
    shellCapture("mkdir " + shellQuote(bin));
    std::ofstream(bin + "/lp") << "#!/bin/sh\nfor a; do p=$a; done\n"
                                  "if [ \"$2\" = BROKEN ]; then echo 'lp: no such printer' >&2; "
                                  "echo 'second line' >&2; exit 1; fi\n"
                                  "echo \"request id is $2-1 (1 file(s))\"\nexit 0\n";
    shellCapture("chmod +x " + shellQuote(bin + "/lp"));
    start("PATH=" + bin + ":/usr/bin:/bin");
    ASSERT_TRUE(waitFor("Pàgina 1 de 3")) << screen();
    keys("i");
    ASSERT_TRUE(waitFor("Impressora: _")) << screen();
    keys("laser Enter");
    ASSERT_TRUE(waitFor("Enviat a la impressora laser")) << screen();
    keys("i");
    ASSERT_TRUE(waitFor("Impressora: _")) << screen();
    keys("BROKEN Enter");
    ASSERT_TRUE(waitFor("La impressora ha refusat la feina: BROKEN: lp: no such printer")) << screen();
    // The page is as it was drawn: nothing of the spooler's anywhere else.
    std::string shown = screen();
    EXPECT_EQ(shown.rfind("CAPÇALERA 1\n\nL1\nL2\n", 0), 0u) << shown;
    EXPECT_EQ(shown.find("request id"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("second line"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("lp: no such printer"), shown.rfind("lp: no such printer")) << shown;
    keys("Escape");
    ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
    // The job files went away with the job.
    EXPECT_EQ(shellCapture("ls " + shellQuote(dir) + " | grep -c qubprint-lp"), "0\n");
}

// Every signal whose default action ends the viewer gives the terminal back
// first: modes, the normal screen, the cursor, no mouse reporting.
TEST_F(QubprintTerminal, EndingSignalsRestoreTheTerminal) {
    const std::pair<int, const char*> signals[] = {
        {SIGTERM, "ENDED rc=143"}, {SIGINT, "ENDED rc=130"},  {SIGHUP, "ENDED rc=129"},
        {SIGQUIT, "ENDED rc=131"}, {SIGPIPE, "ENDED rc=141"}, {SIGALRM, "ENDED rc=142"},
        {SIGUSR1, "ENDED rc=138"}, {SIGUSR2, "ENDED rc=140"}, {SIGXCPU, "ENDED rc=152"}};
    bool first = true;
    for (const auto& s : signals) {
        if (!first) {
            // The window of the previous signal goes, with its server.
            tmux("kill-server");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        first = false;
        std::remove((dir + "/pid").c_str());
        start();
        ASSERT_TRUE(waitFor("Pàgina 1 de 3")) << screen();
        std::string pidText;
        std::getline(std::ifstream(dir + "/pid"), pidText);
        pid_t pid = static_cast<pid_t>(std::atol(pidText.c_str()));
        ASSERT_GT(pid, 1);
        ASSERT_EQ(kill(pid, s.first), 0);
        ASSERT_TRUE(waitFor(s.second)) << s.second << "\n" << screen();
        EXPECT_TRUE(waitFor("\nicanon")) << screen();
        std::string after = screen();
        EXPECT_EQ(after.find("Pàgina"), std::string::npos) << after;
        std::string modes = tmux("display-message -p -t 0 '#{alternate_on}#{cursor_flag}#{mouse_any_flag}"
                                 "#{mouse_standard_flag}#{mouse_button_flag}#{mouse_sgr_flag}'");
        EXPECT_EQ(modes, "010000\n") << s.second;
    }
}

TEST_F(QubprintTerminal, FailureIsShownInAMessageBoxUntilAKey) {
    std::string listing = "DEVICElaser\r\nPAGE 66 \r\n 1 ,A, 1 \r\n";
    std::ofstream(dir + "/qubprint.tmp", std::ios::binary) << listing;
    start("PATH=" + dir + "/nowhere");
    ASSERT_TRUE(waitFor("No hi ha cap servei d'impressió (lp)")) << screen();
    EXPECT_EQ(screen().find("ENDED"), std::string::npos);
    keys("Enter");
    ASSERT_TRUE(waitFor("ENDED rc=3")) << screen();
    EXPECT_TRUE(waitFor("\nicanon")) << screen();
}

TEST_F(QubprintTerminal, FindsForwardsAndBackwardsAcrossPagesAndGoesToAPage) {
    std::string listing = "DEVICE PANTALLA\r\n";
    for (int p = 1; p <= 3; ++p) {
        listing += "PAGE 66 \r\n*@e\r\n 1 ,CAP\x80" "ALERA " + std::to_string(p) + ", 2 \r\n*q\r\n";
        for (int l = 1; l <= 40; ++l) listing += " 1 ,L" + std::to_string(l) + ", 1 \r\n";
        if (p == 3) listing += " 20 ,PLA\x80" "A MAJOR, 1 \r\n";
        if (p == 2) listing += " 30 ,GARC, 0 \r\n 0 ,IA, 1 \r\n";  // one word, two items
    }
    std::ofstream(dir + "/qubprint.tmp", std::ios::binary) << listing;
    start();
    ASSERT_TRUE(waitFor("Pàgina 1 de 3")) << screen();
    keys("/");
    ASSERT_TRUE(waitFor("Cerca: ")) << screen();
    keys("placa Enter");  // case and accents do not matter
    ASSERT_TRUE(waitFor("Pàgina 3 de 3")) << screen();
    EXPECT_TRUE(waitFor("PLAÇA MAJOR")) << screen();
    keys("?");
    ASSERT_TRUE(waitFor("Cerca enrere: ")) << screen();
    keys("capcalera Space 1 Enter");
    ASSERT_TRUE(waitFor("Pàgina 1 de 3")) << screen();
    EXPECT_TRUE(waitForTop("CAPÇALERA 1")) << screen();
    keys("/");
    ASSERT_TRUE(waitFor("Cerca: ")) << screen();
    keys("zzz Enter");
    ASSERT_TRUE(waitFor("No s'ha trobat: zzz")) << screen();
    keys("g");
    ASSERT_TRUE(waitFor("Ves a la pàgina: ")) << screen();
    keys("2 Enter");
    ASSERT_TRUE(waitFor("Pàgina 2 de 3")) << screen();
    EXPECT_TRUE(waitForTop("CAPÇALERA 2")) << screen();
    keys("C-g");
    ASSERT_TRUE(waitFor("Ves a la pàgina: ")) << screen();
    keys("3 Enter");
    ASSERT_TRUE(waitFor("Pàgina 3 de 3")) << screen();
    keys("?");
    ASSERT_TRUE(waitFor("Cerca enrere: ")) << screen();
    keys("garcia Enter");
    ASSERT_TRUE(waitFor("Pàgina 2 de 3")) << screen();
    EXPECT_TRUE(waitFor("GARCIA")) << screen();
    keys("C-c");  // ends as Escape does
    ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
    EXPECT_TRUE(waitFor("\nicanon")) << screen();
}

TEST_F(QubprintTerminal, SavePromptIsEditedAndALongSaveShowsProgressAndCanBeCancelled) {
    // Long enough for a PDF to take seconds on the slowed program.
    std::string listing = "DEVICE PANTALLA\r\n";
    for (int p = 1; p <= 12000; ++p) {
        listing += "PAGE 66 \r\n 1 ,PAGINA " + std::to_string(p) + ", 1 \r\n";
        for (int l = 1; l <= 20; ++l)
            listing += " 1 ,REBUT " + std::to_string(p * 100 + l) + " CARRER MAJOR 12 TITULAR, 1 \r\n";
    }
    std::ofstream(dir + "/qubprint.tmp", std::ios::binary) << listing;
    std::ofstream(dir + "/llarg.pdf") << "the earlier file";
    start();
    ASSERT_TRUE(waitFor("Pàgina 1 de")) << screen();

    // The proposal is shown whole; the first typed character replaces it;
    // Home and End move within the answer (typing overwrites).
    keys("p");
    ASSERT_TRUE(waitFor("Desa com a PDF: " + dir + "/qubprint.pdf")) << screen();
    keys("n");
    ASSERT_TRUE(waitFor("Desa com a PDF: n\n")) << screen();  // the rest blanked
    keys("ou.pdf");
    keys("Home");
    keys("x");
    keys("End");
    ASSERT_TRUE(waitFor("Desa com a PDF: xou.pdf")) << screen();
    keys("Escape");
    ASSERT_TRUE(waitFor("F1:Ajuda")) << screen();

    // A long save over an existing file: progress, then Escape.
    keys("p");
    ASSERT_TRUE(waitFor("Desa com a PDF: " + dir + "/qubprint.pdf")) << screen();
    keys("llarg.pdf Enter");
    ASSERT_TRUE(waitFor("ja existeix. El substitueixo? (S/N)")) << screen();
    pid_t pid = programPid();
    ASSERT_GT(pid, 0);
    Throttle slow(pid);
    keys("s");
    ASSERT_TRUE(waitFor("Desant... pàgina ")) << screen();
    EXPECT_TRUE(waitFor("Esc: cancel·la")) << screen();
    keys("Escape");
    ASSERT_TRUE(waitFor("Cancel·lat: no s'ha desat res")) << screen();
    std::ifstream earlier(dir + "/llarg.pdf");
    std::string kept;
    std::getline(earlier, kept);
    EXPECT_EQ(kept, "the earlier file");
    // Nothing half-written is left beside it.
    EXPECT_EQ(shellCapture("ls -A " + shellQuote(dir) + " | grep -c qubprint-"), "0\n");
    keys("Escape");
    ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
}

TEST_F(QubprintTerminal, ALongPdfForTheModuleShowsItsProgressOnTheTerminal) {
    std::string listing = "DEVICEgran.pdf\r\n";
    for (int p = 1; p <= 12000; ++p) {
        listing += "PAGE 66 \r\n 1 ,PAGINA " + std::to_string(p) + ", 1 \r\n";
        for (int l = 1; l <= 20; ++l)
            listing += " 1 ,REBUT " + std::to_string(p * 100 + l) + " CARRER MAJOR 12 TITULAR, 1 \r\n";
    }
    std::ofstream(dir + "/qubprint.tmp", std::ios::binary) << listing;
    start();
    pid_t pid = programPid();
    ASSERT_GT(pid, 0);
    Throttle slow(pid);
    ASSERT_TRUE(waitFor("Desant... pàgina ")) << screen();
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limit && screen().find("ENDED") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
    EXPECT_EQ(screen().find("Desant"), std::string::npos) << screen();  // the box has gone
    EXPECT_NE(shellCapture("pdfinfo " + shellQuote(dir + "/gran.pdf")).find("Pages:           12000"),
              std::string::npos);
}

// The viewer takes the terminal's whole size: from 136 columns on, a whole
// listing line (columns 1 to 135) shows without scrolling sideways.
TEST_F(QubprintTerminal, TheWholeLineShowsOnATerminalWideEnough) {
    writeWideListing();
    const struct {
        int columns, rows;
        bool whole;
    } cases[] = {{80, 25, false}, {132, 40, false}, {136, 30, true}, {200, 60, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        // A server of its own for each size: a new session on the socket of a
        // server still going down would go down with it.
        tmux("kill-server");
        socket = "qubprint_e2e_" + std::to_string(getpid()) + "_" + std::to_string(c.columns);
        start("", c.columns, c.rows);
        ASSERT_TRUE(waitFor("Pàgina 1 de 3")) << screen();
        const std::string first = screenRow(1);
        EXPECT_TRUE(startsWithWord(first, "L1")) << first;
        EXPECT_EQ(first.find("00EDGE1001") != std::string::npos, c.whole) << first;
        // The status line is the terminal's last row.
        EXPECT_NE(screenRow(c.rows).find("Pàgina 1 de 3"), std::string::npos) << screen();
        if (!c.whole) {
            keys("Right");
            keys("Right");
            keys("Right");
            keys("Right");
            keys("Right");
            keys("Right");
            EXPECT_TRUE(waitUntil([&] { return screenRow(1).find("00EDGE1001") != std::string::npos; })) << screen();
        }
        keys("Escape");
        ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
    }
}

// A size change is drawn at once, without a key: the first line and column
// shown stay in view, and the status line is on the new last row.
TEST_F(QubprintTerminal, AResizeIsRedrawnAtOnceKeepingTheTopLine) {
    writeWideListing();
    start("", 200, 60);
    ASSERT_TRUE(waitFor("Pàgina 1 de 3")) << screen();
    keys("Down");
    keys("Down");
    ASSERT_TRUE(waitUntil([&] { return startsWithWord(screenRow(1), "L3"); })) << screen();
    const struct {
        int columns, rows;
        const char* edge;  // what shows of the line's end
    } sizes[] = {{132, 40, "00EDGE1"}, {80, 25, ""}, {200, 60, "00EDGE1003"}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.columns);
        tmux("resize-window -t 0 -x " + std::to_string(size.columns) + " -y " + std::to_string(size.rows));
        // tmux keeps the old screen's lower rows in view until the viewer draws
        // again, status line included: wait for the whole new screen.
        EXPECT_TRUE(waitUntil([&] {
            return screenRow(size.rows).find("Pàgina 1 de 3") != std::string::npos &&
                   startsWithWord(screenRow(1), "L3");
        })) << screen();
        EXPECT_TRUE(startsWithWord(screenRow(1), "L3")) << screen();
        EXPECT_NE(screenRow(1).find(size.edge), std::string::npos) << screen();
        EXPECT_EQ(screenRow(size.rows - 1).find("Pàgina"), std::string::npos) << screen();
    }
    keys("Escape");
    ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
}

// Below 80 x 25 the viewer shows the module's notice until the terminal
// grows, and then the listing again.
TEST_F(QubprintTerminal, ATerminalTooSmallShowsTheNoticeUntilItGrows) {
    start("", 70, 20);
    ASSERT_TRUE(waitFor("LA FINESTRA HA DE TENIR COM A M")) << screen();
    tmux("resize-window -t 0 -x 80 -y 25");
    ASSERT_TRUE(waitFor("Pàgina 1 de 3")) << screen();
    EXPECT_EQ(screen().find("LA FINESTRA HA DE TENIR"), std::string::npos) << screen();
    keys("Escape");
    ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
}
