// The help viewer on a real terminal of 80 and of 120 columns: the key probe
// runs in tmux in a directory with AJUDA/TEST.HLP, written in records of 80
// bytes as every help file is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_dirs.h"
#include "tmux_session.h"

namespace {

using testing_support::shellQuote;
using testing_support::TempDir;
using testing_support::TmuxSession;

const std::string PROBE = std::string(LSTCOBRA_BIN_DIR) + "/keyprobe";

std::string helpFile(int lines) {
    std::string bytes;
    for (int k = 1; k <= lines; ++k) {
        std::string record = "LINE " + std::string(k < 10 ? "0" : "") + std::to_string(k);
        record.resize(80, ' ');
        bytes += record;
    }
    return bytes;
}

// The help line numbers on the 17 interior rows (5 to 21), 0 for none.
std::vector<int> shownLines(TmuxSession& tmux) {
    std::vector<std::string> screen = tmux.capture();
    std::vector<int> out;
    // Capture rows 4 to 20 count from 0, so they are screen rows 5 to 21; rows missing from a
    // short capture count as empty.
    for (std::size_t r = 4; r <= 20; ++r) {
        std::string text = r < screen.size() ? screen[r] : std::string();
        std::size_t at = text.find("LINE ");
        // A row with "BASE LINE" is read as no help line, so that text is never taken for a
        // number.
        if (text.find("BASE LINE") != std::string::npos) at = std::string::npos;
        out.push_back(at == std::string::npos ? 0 : std::stoi(text.substr(at + 5, 2)));
    }
    return out;
}

std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int k = first; k <= last; ++k) v.push_back(k);
    return v;
}

TEST(HelpOnTerminal, LinesInOrderOnNarrowAndWideTerminals) {
    if (!testing_support::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    for (int columns : {80, 120}) {
        SCOPED_TRACE(columns);
        TempDir dir;
        dir.write("AJUDA/TEST.HLP", helpFile(40));
        TmuxSession tmux("cd " + shellQuote(dir.path()) + " && " + shellQuote(PROBE) + " screen " +
                             shellQuote(dir.path()),
                         columns, 25);
        ASSERT_TRUE(tmux.waitForText("READY"));
        tmux.sendKey("h");
        // Waiting for the page's last line keeps the capture from racing the redraw.
        ASSERT_TRUE(tmux.waitForText("LINE 17"));
        EXPECT_EQ(shownLines(tmux), range(1, 17));
        tmux.sendKey("PageDown");
        // PageDown moves a whole page of 17 lines, so 18 to 34 are shown.
        ASSERT_TRUE(tmux.waitForText("LINE 34"));
        EXPECT_EQ(shownLines(tmux), range(18, 34));
        tmux.sendKey("End");
        ASSERT_TRUE(tmux.waitForText("LINE 40"));
        // End shows the last 17 of the 40 lines, from 40 - 17 + 1 = 24 to 40.
        EXPECT_EQ(shownLines(tmux), range(24, 40));
        tmux.sendKey("Escape");
        EXPECT_TRUE(tmux.waitFor([](const std::string& s) { return s.find("LINE 40") == std::string::npos; }));
        tmux.sendKey("q");
    }
}

}  // namespace
