// The calendar and calculator pop-ups on a real terminal: a probe edits one
// field in tmux, the hot keys open the pop-ups over it and their results are
// typed into the field.
#include <gtest/gtest.h>

#include <memory>

#include "test_dirs.h"
#include "tmux_session.h"

namespace {

using testing_support::readWholeFile;
using testing_support::shellQuote;
using testing_support::TempDir;
using testing_support::TmuxSession;

// The probe binary is looked up in the build's binary directory, named by the LSTCOBRA_BIN_DIR
// definition.
const std::string PROBE = std::string(LSTCOBRA_BIN_DIR) + "/popupprobe";

class Popups : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing_support::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    }
    // The probe gets the temporary directory as its argument. When it ends, the shell prints its
    // exit status as EXIT=<code> and then sleeps, so the pane stays open and can still be read.
    void start(int columns = 80, int rows = 25) {
        tmux = std::make_unique<TmuxSession>(
            shellQuote(PROBE) + " " + shellQuote(dir.path()) + "; echo EXIT=$?; sleep 60", columns, rows);
        ASSERT_TRUE(tmux->waitForText("READY"));
    }
    // Rows are counted from 1. The size check keeps a short capture from being indexed past its
    // end while the screen is still being drawn.
    bool rowHas(int row, const std::string& text) {
        return tmux->waitFor([&](const std::string&) {
            const std::vector<std::string> rows = tmux->capture();
            return rows.size() >= static_cast<std::size_t>(row) && rows[row - 1].find(text) != std::string::npos;
        });
    }
    // The probe's working directory, where the calculator keeps its tape in QUBCALC.TMP.
    TempDir dir;
    std::unique_ptr<TmuxSession> tmux;
};

TEST_F(Popups, CalendarDateTypedIntoTheField) {
    start();
    tmux->sendKey("M-c");
    ASSERT_TRUE(tmux->waitForText("DL DT DC DJ DV DS DG"));
    EXPECT_TRUE(rowHas(1, " 2024 "));
    tmux->sendKey("Right");
    // The calendar opens on the 15th, as the third test shows, so two steps right reach the 17th
    // before F types it.
    tmux->sendKey("Right");
    tmux->sendLiteral("F");
    ASSERT_TRUE(rowHas(5, "17/3/2024"));
    EXPECT_EQ(tmux->captureJoined().find("DL DT"), std::string::npos);  // the calendar is gone
    tmux->sendKey("Enter");
    // The field is 10 characters wide and padded with blanks, so "17/3/2024" takes nine of them
    // plus one blank.
    EXPECT_TRUE(tmux->waitForText("CODE d TEXT [17/3/2024 ]"));
    // Escape in the calendar types nothing.
    tmux->sendKey("M-c");
    ASSERT_TRUE(tmux->waitForText("DL DT DC DJ DV DS DG"));
    tmux->sendKey("Escape");
    ASSERT_TRUE(tmux->waitFor([](const std::string& s) { return s.find("DL DT") == std::string::npos; }));
    tmux->sendKey("Enter");
    EXPECT_TRUE(tmux->waitForText("CODE d TEXT [          ]"));
    tmux->sendKey("Escape");
    EXPECT_TRUE(tmux->waitForText("EXIT=0"));
}

TEST_F(Popups, CalculatorResultTypedAndItsTapeKept) {
    start();
    tmux->sendKey("M-x");
    // The box's bottom-left corner on row 25 shows the calculator has been drawn down to the last
    // row of the 25-row screen.
    ASSERT_TRUE(rowHas(25, "\u2514\u2500\u2500"));
    tmux->sendLiteral("5+3=");
    ASSERT_TRUE(rowHas(22, "8"));
    EXPECT_TRUE(rowHas(20, "5 +"));
    EXPECT_TRUE(rowHas(21, "3 ="));
    tmux->sendLiteral("F");
    // F types the result in hundredths, so the 8 shown becomes 800 in the field.
    ASSERT_TRUE(rowHas(5, "800"));
    tmux->sendKey("Enter");
    EXPECT_TRUE(tmux->waitForText("CODE d TEXT [800       ]"));
    // The kept tape records the F key that typed the result.
    EXPECT_NE(readWholeFile(dir.file("QUBCALC.TMP")).find("\"F\""), std::string::npos);

    // Opened again, it shows the same tape and display.
    const std::vector<std::string> first = [&] {
        tmux->sendKey("M-x");
        EXPECT_TRUE(rowHas(20, "5 +"));
        return tmux->capture();
    }();
    // The capture is 0-based, so indexes 21 and 23 are screen rows 22 and 24, and both still show
    // the 8.
    EXPECT_NE(first[21].find("8"), std::string::npos);
    EXPECT_NE(first[23].find("8"), std::string::npos);
    tmux->sendKey("Escape");
    ASSERT_TRUE(tmux->waitFor([](const std::string& s) { return s.find("5 +") == std::string::npos; }));
    // Escape closed the reopened calculator without typing, so the field stays blank.
    tmux->sendKey("Enter");
    EXPECT_TRUE(tmux->waitForText("CODE d TEXT [          ]"));
    tmux->sendKey("Escape");
    EXPECT_TRUE(tmux->waitForText("EXIT=0"));
}

TEST_F(Popups, CalendarInsideTheCalculatorAndBack) {
    start();
    tmux->sendKey("M-x");
    ASSERT_TRUE(rowHas(25, "\u2514\u2500\u2500"));
    tmux->sendKey("M-c");
    ASSERT_TRUE(tmux->waitForText("DL DT DC DJ DV DS DG"));
    // The calculator is already open under the calendar, so this key must not stack a second one.
    tmux->sendKey("M-x");  // no second calculator
    tmux->sendLiteral("F");
    // The date went into the calculator as 15 / 3 / 2024.
    ASSERT_TRUE(tmux->waitFor([](const std::string& s) { return s.find("DL DT") == std::string::npos; }));
    EXPECT_TRUE(rowHas(21, "15 /"));
    EXPECT_TRUE(rowHas(22, "3 /"));
    EXPECT_TRUE(rowHas(24, "2.024"));  // the default thousands character
    tmux->sendLiteral("=F");
    // 15 / 3 / 2024 = 0.002470355731225 to 15 decimals, typed in hundredths
    // and cut to the field's 10 characters.
    ASSERT_TRUE(rowHas(5, "0.24703557"));
    tmux->sendKey("Escape");
    EXPECT_TRUE(tmux->waitForText("EXIT=0"));
}

TEST_F(Popups, RefusedOnASmallTerminal) {
    // One column short of 80, so neither pop-up may open and the typed 7 goes straight into the
    // field.
    start(79, 25);
    tmux->sendKey("M-c");
    tmux->sendKey("M-x");
    tmux->sendLiteral("7");
    ASSERT_TRUE(rowHas(5, "7"));
    const std::string screen = tmux->captureJoined();
    EXPECT_EQ(screen.find("DL DT"), std::string::npos);
    EXPECT_EQ(screen.find("\u2514"), std::string::npos);
    tmux->sendKey("Enter");
    EXPECT_TRUE(tmux->waitForText("CODE d TEXT [7         ]"));
    tmux->sendKey("Escape");
    EXPECT_TRUE(tmux->waitForText("EXIT=0"));
}

}  // namespace
