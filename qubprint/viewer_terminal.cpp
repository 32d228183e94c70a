// The viewer on the module's console (screen/console.h, input/keys.h): the
// same terminal handling as the module, its colours, keys, and the terminal
// given back at the end and on SIGINT, SIGTERM and SIGHUP.
#include "viewer_terminal.h"

#include <cstdint>

#include "input/keys.h"
#include "messages.h"
#include "screen/console.h"
#include "viewer.h"

namespace qubprint {

namespace {

// Shows the grid: one print per run of cells of the same colours.
void draw(const CellGrid& g) {
    for (int r = 0; r < g.rows; ++r) {
        int c = 0;
        while (c < g.cols) {
            unsigned char attr = g.at(r, c).attr;
            std::string run;
            int start = c;
            while (c < g.cols && g.at(r, c).attr == attr) run += static_cast<char>(g.at(r, c++).ch);
            setConsoleColours(attr & 15, (attr >> 4) & 15);
            locate(static_cast<std::int16_t>(r + 1), static_cast<std::int16_t>(start + 1));
            print(run);
        }
    }
    flushConsole();
}

}  // namespace

int runTerminalViewer(PrintDocument& doc, const std::string& tempDir,
                      const int normal[2], const int status[2]) {
    if (!consoleIsTerminal()) return 1;
    cursorOff();
    Viewer v;
    startViewer(v, doc, tempDir, screenRows(), screenColumns());
    v.normalAttr = static_cast<unsigned char>((normal[0] & 15) | ((normal[1] & 15) << 4));
    v.statusAttr = static_cast<unsigned char>((status[0] & 15) | ((status[1] & 15) << 4));
    CellGrid grid;
    while (!v.finished) {
        if (screenRows() != v.rows || screenColumns() != v.cols) resizeViewer(v, screenRows(), screenColumns());
        renderViewer(v, grid);
        draw(grid);
        if (v.actionPending) {
            runPendingAction(v);
            continue;
        }
        // While the page index is still being built, look at the keys without
        // waiting and build it in between; afterwards wait for a key.
        KeyCode code = 0;
        std::int16_t button = 0, row = 0, column = 0;
        pollKey(code, button, row, column);
        if (code == 0 && button == 0) {
            if (!doc.scanComplete) {
                viewerIdle(v);
                continue;
            }
            code = waitKey();
        }
        if (button != 0) continue;  // mouse clicks do nothing here
        int key = static_cast<std::uint16_t>(code);
        if (key == KC_END && !doc.scanComplete && v.prompt == PROMPT_NONE) {
            // The rest of the page index is built first: say so meanwhile.
            v.status = message(MSG_WORKING);
            renderViewer(v, grid);
            draw(grid);
        }
        viewerKey(v, key);
    }
    setConsoleColours(7, 0);
    clearScreen();
    cursorOn();
    restoreTerminal();
    return 0;
}

}  // namespace qubprint
