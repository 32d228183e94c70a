// A fixture for screen tests: an in-memory console of the given size, the
// session's default colour table, a temporary directory as the session's
// tempDir (for WinPush.tmp) and the screen and key state of program start.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "console_print.h"
#include "input/console_input.h"
#include "input/keys.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "session/session.h"
#include "test_dirs.h"

namespace testing_support {

inline void setDefaultColourTable() {
    const int table[5][2] = {{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j) session.colourTable[i][j] = static_cast<std::int16_t>(table[i][j]);
}

class MemoryScreen : public ::testing::Test {
protected:
    void startScreen(std::int16_t rows, std::int16_t columns) {
        useMemoryConsole(rows, columns);
        resetScreenState();
        resetKeyInput();
        setDefaultColourTable();
        session.tempDir = dir.path() + "\\";
    }
    void SetUp() override { startScreen(25, 80); }
    void TearDown() override {
        resetScreenState();
        resetKeyInput();
    }
    std::string winPushPath() const { return dir.file("WinPush.tmp"); }
    // The text of a screen row from column `from`, `count` characters.
    static std::string rowText(int row, int from = 1, int count = -1) {
        std::string line = screenText()[static_cast<std::size_t>(row - 1)];
        return count < 0 ? line.substr(static_cast<std::size_t>(from - 1))
                         : line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
    }
    // Fills the screen with a pattern of characters and colours that differs
    // from cell to cell.
    static void fillPattern() {
        for (int r = 1; r <= screenRows(); ++r) {
            locate(static_cast<std::int16_t>(r), 1);
            for (int c = 1; c <= screenColumns(); ++c) {
                setConsoleColours(static_cast<std::int16_t>((r + c) % 16), static_cast<std::int16_t>(r % 8));
                print(std::string(1, static_cast<char>(33 + (r * 7 + c) % 90)));
            }
        }
    }
    TempDir dir;
};

}  // namespace testing_support
