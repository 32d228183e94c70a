#include "records/recordui.h"

#include <cstdio>
#include <cstdlib>

#include "input/keys.h"
#include "platform/codepage.h"
#include "screen/console.h"
#include "screen/message.h"
#include "screen/screen.h"

bool recordMessagesOnStderr = false;

namespace {
int boxesShown = 0;
}

void showRecordMessage(const std::string& text, int row) {
    if (recordMessagesOnStderr) {
        std::fprintf(stderr, "%s\n", platform::cp850ToUtf8(text).c_str());
        return;
    }
    if (showMessageBox(static_cast<std::int16_t>(row), text)) ++boxesShown;
    flushConsole();
}

void removeRecordMessage() {
    if (recordMessagesOnStderr || boxesShown == 0) return;
    --boxesShown;
    popWindow();
    flushConsole();
}

void waitForKeyAfterBell() {
    if (recordMessagesOnStderr) return;
    beep();
    pendingKeys.clear();
    for (;;) {
        KeyCode code = 0;
        std::int16_t button = 0, row = 0, column = 0;
        pollKey(code, button, row, column);
        if (code == 0 && button == 0) break;
    }
    waitKey();
}

void endProgramWithTerminalRestored() {
    if (recordMessagesOnStderr) std::exit(1);
    restoreTerminal();
    std::exit(0);
}
