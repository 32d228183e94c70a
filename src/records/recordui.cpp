#include "records/recordui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "input/console_input.h"
#include "input/keys.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"
#include "records/access.h"
#include "records/datafiles.h"
#include "screen/console.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "text/module_texts.h"

bool recordMessagesOnStderr = false;
std::string recordMessagesProgram;
int lockWaitLimitMs = -1;
bool lockWaitGivenUp = false;
bool lockWaitGivenUpByUser = false;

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

// The wait going on: whether its message is up and when it began.
struct RecordWait {
    bool active = false;
    bool messageShown = false;
    std::int64_t startMs = 0;
};
RecordWait recordWait;

// Takes everything typed so far off the input (keys and clicks meant for
// nothing while a wait goes on); true when Escape or Ctrl+C was among it.
bool giveUpTyped() {
    bool giveUp = false;
    InputEvent event;
    while (readInputEvent(event, 0)) {
        if (event.kind == EVENT_KEY && (event.character == KC_ESCAPE || event.character == KC_CTRL_C)) giveUp = true;
    }
    return giveUp;
}

void giveUpWait(bool byUser) {
    lockWaitGivenUp = true;
    lockWaitGivenUpByUser = byUser;
}

}  // namespace

void showRecordMessage(const std::string& text, int row) {
    if (recordMessagesOnStderr) {
        const std::string program = recordMessagesProgram.empty() ? std::string() : recordMessagesProgram + ": ";
        std::fprintf(stderr, "%s%s\n", program.c_str(), platform::cp850ToUtf8(text).c_str());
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

namespace {

// One call of a wait: the message (for the screen, and for stderr in a
// program without the console) at the first call, the keys, the limit.
bool waitGoesOn(const std::string& onScreen, const std::string& onStderr, int pauseMs) {
    if (!recordWait.active) {
        recordWait = RecordWait{};
        recordWait.active = true;
        lockWaitGivenUp = lockWaitGivenUpByUser = false;
        recordWait.startMs = platform::steadyMilliseconds();
    }
    if (lockWaitLimitMs == 0) {
        // No wait at all: the operation fails as it stands.
        giveUpWait(false);
        return false;
    }
    if (!recordWait.messageShown) {
        recordWait.messageShown = true;
        showRecordMessage(recordMessagesOnStderr ? onStderr : onScreen + " " + moduleText(TEXT_LOCK_WAIT_ESCAPE), 24);
    }
    const bool watchKeys = !recordMessagesOnStderr;
    for (int left = std::max(pauseMs, 0);;) {
        if (watchKeys && giveUpTyped()) {
            giveUpWait(true);
            return false;
        }
        int slice = std::min(left, RECORD_WAIT_POLL_MS);
        if (lockWaitLimitMs >= 0) {
            const std::int64_t remaining = recordWait.startMs + lockWaitLimitMs - platform::steadyMilliseconds();
            if (remaining <= 0) {
                giveUpWait(false);
                return false;
            }
            slice = static_cast<int>(std::min<std::int64_t>(slice, remaining));
        }
        if (slice <= 0) return true;
        platform::sleepMilliseconds(slice);
        left -= slice;
    }
}

}  // namespace

bool recordWaitGoesOn(const std::string& file, std::int16_t status, int pauseMs) {
    giveListingTurnBack();
    // Said once on stderr, with what a person reading the log needs: the
    // file and why it is waited for.
    return waitGoesOn(lockWaitMessage(),
                      file.empty() ? lockWaitMessage()
                                   : lockWaitMessage() + " " + platform::shownPath(file) + " (" +
                                         std::to_string(status) + "): " + recordStatusCause(status),
                      pauseMs);
}

bool listingTurnWaitGoesOn(int waitedMs) {
    if (waitedMs < 0) {
        endRecordWait();
        return false;
    }
    // A short wait for a turn goes by without a message.
    if (!recordWait.active && waitedMs < LISTING_TURN_QUIET_MS) return true;
    return waitGoesOn(moduleText(TEXT_LISTING_TURN_WAIT), moduleText(TEXT_LISTING_TURN_WAIT), 0);
}

namespace {
platform::Turn listingTurn;
}  // namespace

platform::TurnStatus takeListingTurn(const std::string& lineHostPath) {
    return platform::takeTurn(listingTurn, lineHostPath, platform::processorsAvailable(), listingTurnWaitGoesOn);
}

void giveListingTurnBack() { platform::giveTurnBack(listingTurn); }

void endRecordWait() {
    if (!recordWait.active) return;
    const bool shown = recordWait.messageShown;
    recordWait = RecordWait{};
    if (recordMessagesOnStderr || !shown) return;
    // What was typed while the message was up is dropped with it.
    giveUpTyped();
    removeRecordMessage();
}
