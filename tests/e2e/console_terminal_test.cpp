// The console on a real terminal: the key probe runs in tmux, keys are sent
// by tmux and the pane is read back with capture-pane.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <vector>

#include "test_dirs.h"
#include "tmux_session.h"

namespace {

using testing_support::eventually;
using testing_support::readWholeFile;
using testing_support::shellQuote;
using testing_support::TempDir;
using testing_support::TmuxSession;

const std::string PROBE = std::string(LSTCOBRA_BIN_DIR) + "/keyprobe";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

int readPid(const std::string& path) {
    std::ifstream in(path);
    int pid = 0;
    in >> pid;
    return pid;
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    }
    TempDir dir;
};

// --- Keys --------------------------------------------------------------------

class KeyProbe : public Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        if (IsSkipped()) return;
        log = dir.file("keys.log");
        session = std::make_unique<TmuxSession>(shellQuote(PROBE) + " keys " + shellQuote(log));
        ASSERT_TRUE(session->waitForText("READY"));
    }
    // Sends one key and returns the code the probe logged for it.
    std::string codeOf(const std::string& key, bool literal = false) {
        std::size_t before = lines(readWholeFile(log)).size();
        if (literal) session->sendLiteral(key);
        else session->sendKey(key);
        std::vector<std::string> got;
        eventually([&] {
            got = lines(readWholeFile(log));
            return got.size() > before;
        });
        return got.size() > before ? got[before] : std::string("(nothing)");
    }
    std::string log;
    std::unique_ptr<TmuxSession> session;
};

std::string hexCode(unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", code);
    return buf;
}

TEST_F(KeyProbe, FunctionKeysWithEachModifier) {
    struct Modifier {
        const char* prefix;
        unsigned f1to10, f11f12;
    } modifiers[] = {{"", 0, 0}, {"S-", 0x1900, 0x0200}, {"C-", 0x2300, 0x0400}, {"M-", 0x2D00, 0x0600}};
    for (const Modifier& m : modifiers) {
        for (int k = 1; k <= 12; ++k) {
            unsigned base = k <= 10 ? 0x3B00 + 0x100 * (k - 1) : 0x8500 + 0x100 * (k - 11);
            unsigned expected = base + (k <= 10 ? m.f1to10 : m.f11f12);
            std::string key = std::string(m.prefix) + "F" + std::to_string(k);
            EXPECT_EQ(codeOf(key), hexCode(expected)) << key;
        }
    }
}

TEST_F(KeyProbe, CursorKeysAndTheirCtrlForms) {
    const std::pair<const char*, unsigned> cases[] = {
        {"Up", 0x4800},      {"Down", 0x5000},     {"Left", 0x4B00},    {"Right", 0x4D00},
        {"Home", 0x4700},    {"End", 0x4F00},      {"PPage", 0x4900},   {"NPage", 0x5100},
        {"IC", 0x5200},      {"DC", 0x5300},       {"C-Home", 0x7700},  {"C-Left", 0x7300},
        {"C-Right", 0x7400}, {"C-End", 0x4F00},    {"BTab", 0x0F00},    {"Tab", 0x09},
        {"Enter", 0x0D},     {"BSpace", 0x08},     {"C-c", 0x03},       {"C-v", 0x16},
        {"C-y", 0x19},       {"Escape", 0x1B},     {"Space", 0x20},
    };
    for (auto& c : cases) EXPECT_EQ(codeOf(c.first), hexCode(c.second)) << c.first;
}

TEST_F(KeyProbe, AltLettersAndCharacters) {
    const std::pair<const char*, unsigned> cases[] = {
        {"M-x", 0x2D00}, {"M-c", 0x2E00}, {"M-f", 0x2100}, {"M-a", 0x1E00}, {"M-z", 0x2C00},
        {"M-q", 0x1000}, {"M-X", 0x2D00}, {"M-e", 0xD5},    // Alt+E: the euro sign
        {"a", 0x61},     {"Z", 0x5A},
    };
    for (auto& c : cases) EXPECT_EQ(codeOf(c.first), hexCode(c.second)) << c.first;
    EXPECT_EQ(codeOf("\xc3\xa7", true), "87");      // ç
    EXPECT_EQ(codeOf("\xc3\x91", true), "a5");      // Ñ
    EXPECT_EQ(codeOf("\xe2\x82\xac", true), "d5");  // €
}

TEST_F(KeyProbe, MouseReleasesArriveAsClicks) {
    // SGR mouse reports, as a terminal sends them while reporting is on
    EXPECT_EQ(codeOf("\x1b[<0;10;5M\x1b[<0;10;5m", true), hexCode(10 * 256 + 64 + 5));
    EXPECT_EQ(codeOf("\x1b[<2;10;5M\x1b[<2;10;5m", true), hexCode(10 * 256 + 128 + 5));
}

TEST_F(KeyProbe, AltWithKeypadKeysComposesACharacter) {
    // Alt+End, Alt+Right, Alt+centre (keypad 1, 6, 5 with Num Lock off), as
    // xterm reports them: the character 165 once no more digits come
    EXPECT_EQ(codeOf("\x1b[1;3F\x1b[1;3C\x1b[1;3E", true), "a5");
    EXPECT_EQ(codeOf("b"), "62");  // and input goes on normally
}

TEST_F(KeyProbe, PastedTextArrivesAsCtrlV) {
    EXPECT_EQ(codeOf("\x1b[200~12,50\x1b[201~", true), "16");
}

// --- Screen --------------------------------------------------------------------

class ScreenProbe : public Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        if (IsSkipped()) return;
        // the shell notes the terminal's modes before and after the probe
        std::string d = shellQuote(dir.path());
        std::string cmd = "ulimit -c 0; stty -g > " + d + "/before; " + shellQuote(PROBE) + " screen " + d +
                          "; echo EXIT=$?; stty -g > " + d + "/after; echo DONE; sleep 60";
        session = std::make_unique<TmuxSession>(cmd);
        ASSERT_TRUE(session->waitForText("BASE LINE 12"));
    }
    bool terminalModesRestored() {
        return eventually([&] {
                   std::string a = readWholeFile(dir.file("after"));
                   return !a.empty();
               }) &&
               readWholeFile(dir.file("before")) == readWholeFile(dir.file("after"));
    }
    // For a loop of cases with a probe each: the case at index 0 has the
    // probe SetUp started; each next one removes the files the case before
    // left and starts a new probe.
    void startCase(std::size_t index) {
        if (index == 0) return;
        for (const char* name : {"screen.pid", "child.pid", "after"}) std::remove(dir.file(name).c_str());
        SetUp();
    }
    // The process id the probe notes at its start; 0 when it never does.
    int probePid() {
        int pid = 0;
        eventually([&] { return (pid = readPid(dir.file("screen.pid"))) > 0; });
        return pid;
    }
    std::unique_ptr<TmuxSession> session;
};

TEST_F(ScreenProbe, AccentsAndBoxCharactersShow) {
    auto screen = session->capture();
    ASSERT_GE(screen.size(), 4u);
    EXPECT_EQ(screen[3], "ADRE\xc3\x87" "A P\xc3\x80GINA \xc3\x91 \xe2\x82\xac "
                         "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"
                         "\xe2\x94\x82\xe2\x95\x91");
}

TEST_F(ScreenProbe, ColoursInTheConsolesOwnOrder) {
    std::string colours = session->captureJoined(true);
    // PC colour numbers onto the terminal's: blue and red swap, and so do
    // cyan and brown; 8 to 15 are the bright ones
    const char* foregrounds[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                   "90", "94", "92", "96", "91", "95", "93", "97"};
    for (int c = 0; c < 16; ++c) {
        std::string label = std::string("F") + "0123456789ABCDEF"[c];
        std::size_t at = colours.find(label);
        ASSERT_NE(at, std::string::npos) << label;
        std::size_t sgr = colours.rfind("\x1b[", at);
        std::string before = colours.substr(0, at);
        // the last colour switched on before the label
        std::size_t fg = before.rfind(std::string("\x1b[") + foregrounds[c] + "m");
        if (c == 7) continue;  // light grey is the colour already in force
        ASSERT_NE(fg, std::string::npos) << label;
        EXPECT_GE(fg + 8, sgr) << label;
    }
    const char* backgrounds[16] = {"40", "44", "42", "46", "41", "45", "43", "47",
                                   "100", "104", "102", "106", "101", "105", "103", "107"};
    for (int c = 1; c < 16; ++c) {
        std::string label = std::string("B") + "0123456789ABCDEF"[c];
        std::size_t at = colours.find(label);
        ASSERT_NE(at, std::string::npos) << label;
        std::string seq = std::string("\x1b[") + backgrounds[c] + "m";
        std::size_t bg = colours.rfind(seq, at);
        ASSERT_NE(bg, std::string::npos) << label;
        EXPECT_EQ(bg + seq.size(), at) << label;
    }
}

TEST_F(ScreenProbe, APushedThenPoppedWindowRestoresTheScreen) {
    std::string before = session->captureJoined();
    session->sendKey("p");
    ASSERT_TRUE(session->waitForText("POPUP WINDOW"));
    std::string shown = session->captureJoined();
    EXPECT_NE(shown.find("\xe2\x95\x94\xe2\x95\x90"), std::string::npos);  // ╔═
    session->sendKey("o");
    EXPECT_TRUE(session->waitFor([&](const std::string& s) { return s == before; }));
}

TEST_F(ScreenProbe, AMessageBoxShows) {
    session->sendKey("m");
    ASSERT_TRUE(session->waitForText("MESSAGE BOX TEXT"));
    auto screen = session->capture();
    ASSERT_GE(screen.size(), 12u);
    // rows 9 to 11, centred on column 41
    EXPECT_NE(screen[8].find("\xe2\x94\x8c"), std::string::npos);
    EXPECT_NE(screen[9].find("MESSAGE BOX TEXT"), std::string::npos);
}

TEST_F(ScreenProbe, AfterAChildProgramTheScreenShowsAgain) {
    std::string before = session->captureJoined();
    session->sendKey("c");
    ASSERT_TRUE(session->waitForText("CHILD OUTPUT"));
    EXPECT_EQ(session->captureJoined().find("BASE LINE 12"), std::string::npos);
    EXPECT_TRUE(session->waitFor([&](const std::string& s) { return s == before; }, 8000));
    // and keys still work
    session->sendKey("p");
    EXPECT_TRUE(session->waitForText("POPUP WINDOW"));
}

TEST_F(ScreenProbe, CopiedTextIsOfferedToTheTerminalsClipboard) {
    session->sendKey("y");
    EXPECT_TRUE(eventually([&] { return session->pasteBuffer() == "ADRE\xc3\x87" "A 12,50 \xe2\x82\xac"; }));
}

TEST_F(ScreenProbe, PastedTextReachesTheClipboard) {
    session->sendLiteral("\x1b[200~caf\xc3\xa9 \xe2\x82\xac\x1b[201~");
    EXPECT_TRUE(session->waitForText("PASTED [caf\xc3\xa9 \xe2\x82\xac]"));
}

TEST_F(ScreenProbe, TheTerminalIsUsableAfterANormalEnd) {
    session->sendKey("q");
    ASSERT_TRUE(session->waitForText("DONE"));
    std::string text = session->captureJoined();
    EXPECT_NE(text.find("BYE"), std::string::npos);
    EXPECT_NE(text.find("EXIT=0"), std::string::npos);
    EXPECT_EQ(text.find("BASE LINE"), std::string::npos);  // the normal screen is back
    EXPECT_TRUE(terminalModesRestored());
}

// The pane's modes the programs change: alternate screen, cursor shown,
// mouse reporting (any, standard, button, SGR).
const char PANE_MODES[] =
    "#{alternate_on}#{cursor_flag}#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}#{mouse_sgr_flag}";
const char NORMAL_MODES[] = "010000";

// Every signal whose default action ends the program gives the terminal
// back first (modes, normal screen, cursor, no mouse reporting), removes the
// window-save file of an open window, and the program still ends as the
// signal says.
TEST_F(ScreenProbe, TheTerminalIsUsableAfterEveryEndingSignal) {
    const std::pair<int, const char*> signals[] = {
        {SIGTERM, "EXIT=143"}, {SIGINT, "EXIT=130"},  {SIGHUP, "EXIT=129"},  {SIGQUIT, "EXIT=131"},
        {SIGPIPE, "EXIT=141"}, {SIGALRM, "EXIT=142"}, {SIGUSR1, "EXIT=138"}, {SIGUSR2, "EXIT=140"},
        {SIGXCPU, "EXIT=152"}};
    for (std::size_t i = 0; i < std::size(signals); ++i) {
        const auto& s = signals[i];
        startCase(i);
        const int pid = probePid();
        ASSERT_GT(pid, 0) << s.second;
        session->sendKey("p");
        ASSERT_TRUE(session->waitForText("POPUP WINDOW")) << s.second;
        ASSERT_TRUE(eventually([&] { return std::ifstream(dir.file("WinPush.tmp")).good(); })) << s.second;
        ASSERT_NE(session->display(PANE_MODES), NORMAL_MODES);
        ::kill(pid, s.first);
        ASSERT_TRUE(session->waitForText("DONE")) << s.second;
        std::string text = session->captureJoined();
        EXPECT_NE(text.find(s.second), std::string::npos) << text;
        EXPECT_EQ(text.find("BASE LINE"), std::string::npos) << s.second;
        EXPECT_TRUE(terminalModesRestored()) << s.second;
        EXPECT_EQ(session->display(PANE_MODES), NORMAL_MODES) << s.second;
        EXPECT_FALSE(std::ifstream(dir.file("WinPush.tmp")).good()) << s.second;
    }
}

// An ending signal while a child program has the terminal: the child gets
// it too and ends, then the program gives the terminal back and ends; no
// child is left running.
TEST_F(ScreenProbe, AnEndingSignalDuringAChildEndsTheChildFirst) {
    const std::pair<int, const char*> signals[] = {{SIGTERM, "EXIT=143"}, {SIGINT, "EXIT=130"},
                                                   {SIGHUP, "EXIT=129"},  {SIGQUIT, "EXIT=131"},
                                                   {SIGPIPE, "EXIT=141"}, {SIGUSR2, "EXIT=140"}};
    for (std::size_t i = 0; i < std::size(signals); ++i) {
        const auto& s = signals[i];
        startCase(i);
        const int pid = probePid();
        ASSERT_GT(pid, 0) << s.second;
        session->sendKey("l");
        ASSERT_TRUE(session->waitForText("LONG CHILD")) << s.second;
        int child = 0;
        ASSERT_TRUE(eventually([&] { return (child = readPid(dir.file("child.pid"))) > 0; }));
        ::kill(pid, s.first);
        ASSERT_TRUE(session->waitForText("DONE")) << s.second;
        EXPECT_NE(session->captureJoined().find(s.second), std::string::npos) << session->captureJoined();
        EXPECT_TRUE(eventually([&] { return ::kill(child, 0) != 0; })) << "the child is still running";
        EXPECT_TRUE(terminalModesRestored()) << s.second;
        EXPECT_EQ(session->display(PANE_MODES), NORMAL_MODES) << s.second;
    }
}

// The end puts back the terminal's own cursor shape (DECSCUSR 0), not a
// steady block of the program's choosing.
TEST_F(ScreenProbe, TheEndPutsBackTheTerminalsDefaultCursorShape) {
    const std::string bytes = dir.file("pane.out");
    session->pipeOutput(bytes);
    session->sendKey("q");
    ASSERT_TRUE(session->waitForText("DONE"));
    std::string out;
    ASSERT_TRUE(eventually([&] { return (out = readWholeFile(bytes)).find("DONE") != std::string::npos; }));
    EXPECT_NE(out.find("\x1b[0 q"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[2 q"), std::string::npos);
}

TEST_F(ScreenProbe, AResizedTerminalIsFollowed) {
    session->resize(100, 30);
    session->sendKey("m");  // the message box is placed by the screen's size
    ASSERT_TRUE(session->waitForText("MESSAGE BOX TEXT"));
    session->resize(60, 20);
    session->sendKey("p");  // still fits
    EXPECT_TRUE(session->waitForText("POPUP WINDOW"));
    session->sendKey("q");
    EXPECT_TRUE(session->waitForText("DONE"));
}

}  // namespace
