// The field editor on real terminals: its cursor must be visible (a cursor
// hidden at the program's start comes back) and show the insert mode by its
// shape where the terminal has shapes, under tmux with the terminal types
// the module meets; what it writes is also read straight from a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tmux_session.h"

namespace {

using testing_support::eventually;
using testing_support::shellQuote;
using testing_support::TmuxSession;

const std::string PROBE = std::string(LSTCOBRA_BIN_DIR) + "/fieldprobe";
const char* const TERMINAL_TYPES[] = {"tmux-256color", "screen", "xterm-256color"};

TEST(FieldEditorInTmux, CursorIsShownOnEveryTerminalType) {
    if (!testing_support::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    for (const char* term : TERMINAL_TYPES) {
        SCOPED_TRACE(term);
        TmuxSession tmux("TERM=" + std::string(term) + " " + shellQuote(PROBE) + "; echo EXIT=$?; sleep 60");
        ASSERT_TRUE(tmux.waitForText("READY"));
        auto cursorIs = [&](const std::string& expected) {
            std::string got;
            bool ok = eventually([&] {
                got = tmux.display("#{cursor_flag},#{cursor_x},#{cursor_y}");
                return got == expected;
            });
            EXPECT_TRUE(ok) << "cursor (visible,x,y) " << got << ", expected " << expected;
        };
        // The field is at row 5, column 10 (tmux counts from 0).
        cursorIs("1,9,4");
        tmux.sendLiteral("abc");
        cursorIs("1,12,4");
        tmux.sendKey("IC");  // Insert
        tmux.sendKey("Home");
        tmux.sendLiteral("x");
        cursorIs("1,10,4");
        tmux.sendKey("Enter");
        EXPECT_TRUE(tmux.waitForText("CODE d POS 2 TEXT [xabc "));
        cursorIs("1,10,4");  // the next edit shows it again
        // A click (SGR mouse report: press and release) on the field's
        // fourth cell moves the cursor there; a click elsewhere ends the
        // edit with -(column x 100 + row).
        tmux.sendLiteral("\x1b[<0;13;5M\x1b[<0;13;5m");
        cursorIs("1,12,4");
        tmux.sendLiteral("\x1b[<0;30;12M\x1b[<0;30;12m");
        EXPECT_TRUE(tmux.waitForText("CODE f43c POS 4 TEXT [xabc "));
        tmux.sendKey("Escape");
        EXPECT_TRUE(tmux.waitForText("EXIT=0"));
        EXPECT_NE(tmux.captureJoined().find("BYE"), std::string::npos);
    }
}

TEST(FieldEditorInTmux, ClipboardCopyEmptyAndPaste) {
    if (!testing_support::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession tmux(shellQuote(PROBE) + "; echo EXIT=$?; sleep 60");
    ASSERT_TRUE(tmux.waitForText("READY"));
    tmux.sendLiteral("  ADRE\xc3\x87" "A 12");
    tmux.sendKey("C-c");  // copies the text without its blanks
    EXPECT_TRUE(eventually([&] { return tmux.pasteBuffer() == "ADRE\xc3\x87" "A 12"; }));
    tmux.sendKey("C-y");  // empties the field
    tmux.sendKey("Enter");
    EXPECT_TRUE(tmux.waitForText("CODE d POS 1 TEXT [" + std::string(20, ' ') + "]"));
    tmux.sendKey("Right");
    tmux.sendLiteral("\x1b[200~ 12,50\r\n\x1b[201~");  // a bracketed paste arrives as Ctrl+V
    tmux.sendKey("Enter");
    EXPECT_TRUE(tmux.waitForText("CODE d POS 2 TEXT [ 12,50"));
    tmux.sendKey("Escape");
    EXPECT_TRUE(tmux.waitForText("EXIT=0"));
}

// The probe on a pseudo-terminal of its own, its output read as it comes.
class ProbeOnPty {
public:
    explicit ProbeOnPty(const std::string& term) {
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            setenv("TERM", term.c_str(), 1);
            execl(PROBE.c_str(), PROBE.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ProbeOnPty() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }
    void type(const std::string& bytes) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        (void)n;
    }
    // Reads until `text` has come (and the output then rests), or time is up.
    std::string readUntil(const std::string& text, int timeoutMs = 5000) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            struct pollfd p {master_, POLLIN, 0};
            int wait = got.find(text) != std::string::npos ? 100 : 50;
            if (poll(&p, 1, wait) <= 0) {
                if (got.find(text) != std::string::npos) break;
                continue;
            }
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
};

TEST(FieldEditorOnPty, CursorShapeTellsInsertFromOverwrite) {
    struct Case {
        const char* term;
        bool shapes;  // the terminal has DECSCUSR cursor shapes
    } cases[] = {{"xterm-256color", true}, {"tmux-256color", true}, {"screen", false}};
    const std::string SHOW = "\x1b[?25h", HIDE = "\x1b[?25l";
    const std::string BLOCK = "\x1b[2 q", UNDERLINE = "\x1b[4 q";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        ProbeOnPty probe(c.term);
        ASSERT_TRUE(probe.started());
        std::string start = probe.readUntil("READY");
        ASSERT_NE(start.find("READY"), std::string::npos);
        // Hidden at the start, shown again for the field.
        std::size_t hidden = start.rfind(HIDE);
        ASSERT_NE(hidden, std::string::npos);
        EXPECT_NE(start.find(SHOW, hidden), std::string::npos) << "cursor not shown again";
        EXPECT_EQ(start.find("\x1b[34l", hidden), std::string::npos) << "asked as a \"very visible\" cursor";
        if (c.shapes) {
            EXPECT_NE(start.find(BLOCK), std::string::npos) << "overwrite: a block";
        } else {
            EXPECT_EQ(start.find(" q"), std::string::npos) << "no shapes asked of this terminal";
        }

        probe.type("\x1b[2~");  // Insert
        probe.type("Z");
        std::string insert = probe.readUntil("Z");
        if (c.shapes) {
            EXPECT_NE(insert.find(UNDERLINE), std::string::npos) << "insert: a smaller shape";
        } else {
            EXPECT_EQ(insert.find(" q"), std::string::npos);
        }
        // Hidden while the key is handled, shown again for the next one.
        std::size_t hiddenAgain = insert.rfind(HIDE);
        EXPECT_TRUE(hiddenAgain == std::string::npos ||
                    (insert.rfind(SHOW) != std::string::npos && insert.rfind(SHOW) > hiddenAgain))
            << "the cursor is left hidden";
        probe.type("\x1b[2~");
        probe.type("Y");
        std::string overwrite = probe.readUntil("Y");
        if (c.shapes) {
            EXPECT_NE(overwrite.find(BLOCK), std::string::npos);
        }
    }
}

}  // namespace
