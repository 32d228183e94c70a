#include "records/recordui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "input/keys.h"
#include "platform/codepage.h"
#include "screen/console.h"
#include "screen/message.h"
#include "screen/screen.h"

bool recordMessagesOnStderr = false;

namespace {

// One message on the screen: a message box (its window pushed), or, when
// the box could not be pushed (no usable window-save file), the text
// written straight on the screen over the rows kept here.
struct ShownMessage {
    bool boxPushed = false;
    int firstRow = 0;
    std::vector<std::vector<ConsoleCell>> savedRows;
};
std::vector<ShownMessage> shownMessages;

// The text on the row the box's first text line would take, in lines of
// the screen's width, over what is kept to be put back afterwards.
void writeWithoutBox(ShownMessage& shown, const std::string& text, int row) {
    const int columns = screenColumns();
    const int rows = screenRows();
    if (columns < 1 || rows < 1) return;
    const int lines = std::max(1, (static_cast<int>(text.size()) + columns - 1) / columns);
    shown.firstRow = std::clamp(row - 2, 1, std::max(1, rows - lines + 1));
    setColour("+rh");
    for (int k = 0; k < lines && shown.firstRow + k <= rows; ++k) {
        const auto r = static_cast<std::int16_t>(shown.firstRow + k);
        std::vector<ConsoleCell> saved;
        for (int c = 1; c <= columns; ++c) saved.push_back(readCell(r, static_cast<std::int16_t>(c)));
        shown.savedRows.push_back(std::move(saved));
        std::string line = text.substr(static_cast<std::size_t>(k * columns), static_cast<std::size_t>(columns));
        line.resize(static_cast<std::size_t>(columns), ' ');
        locate(r, 1);
        print(line);
    }
    setColour("-");
}

void putRowsBack(const ShownMessage& shown) {
    for (std::size_t k = 0; k < shown.savedRows.size(); ++k) {
        const auto r = static_cast<std::int16_t>(shown.firstRow + static_cast<int>(k));
        for (std::size_t c = 0; c < shown.savedRows[k].size(); ++c) {
            const ConsoleCell cell = shown.savedRows[k][c];
            locate(r, static_cast<std::int16_t>(c + 1));
            setConsoleColours(cell.attribute & 15, cell.attribute >> 4);
            print(std::string(1, static_cast<char>(cell.character)));
        }
    }
}

}  // namespace

void showRecordMessage(const std::string& text, int row) {
    if (recordMessagesOnStderr) {
        std::fprintf(stderr, "%s\n", platform::cp850ToUtf8(text).c_str());
        return;
    }
    ShownMessage shown;
    shown.boxPushed = showMessageBox(static_cast<std::int16_t>(row), text);
    if (!shown.boxPushed) writeWithoutBox(shown, text, row);
    shownMessages.push_back(std::move(shown));
    flushConsole();
}

void removeRecordMessage() {
    if (recordMessagesOnStderr || shownMessages.empty()) return;
    const ShownMessage shown = std::move(shownMessages.back());
    shownMessages.pop_back();
    if (shown.boxPushed) {
        popWindow();
    } else {
        const std::int16_t foreground = consoleForeground(), background = consoleBackground();
        const std::int16_t row = cursorRow(), column = cursorColumn();
        putRowsBack(shown);
        setConsoleColours(foreground, background);
        locate(row, column);
    }
    flushConsole();
}

void waitForKeyAfterBell() {
    if (recordMessagesOnStderr) return;
    beep();
    dropTypedKeys();
    waitKey();
}

void endProgramWithTerminalRestored() {
    if (recordMessagesOnStderr) std::exit(1);
    restoreTerminal();
    std::exit(0);
}
