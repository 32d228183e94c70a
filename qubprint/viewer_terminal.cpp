// The viewer on the module's console (screen/console.h, input/keys.h): the
// same terminal handling as the module, its colours, keys, and the terminal
// given back at the end and on every ending signal; the terminal's whole
// size, followed at once when it changes.
#include "viewer_terminal.h"

#include <algorithm>
#include <cstdint>

#include "input/field_editor.h"
#include "input/keys.h"
#include "messages.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "text/module_texts.h"
#include "viewer.h"

namespace qubprint {

namespace {

// The smallest terminal the viewer is drawn for, as the module's forms.
constexpr std::int16_t VIEWER_MIN_ROWS = 25;
constexpr std::int16_t VIEWER_MIN_COLUMNS = 80;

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

// Long work's progress: the viewer drawn with its status line, and the keys
// typed meanwhile looked at: Escape (or Ctrl+C) stops the work, others are
// dropped.
bool showProgress(Viewer& v) {
    static CellGrid grid;
    if (screenRows() != v.rows || screenColumns() != v.cols) resizeViewer(v, screenRows(), screenColumns());
    renderViewer(v, grid);
    draw(grid);
    bool stop = false;
    for (;;) {
        KeyCode code = 0;
        std::int16_t button = 0, row = 0, column = 0;
        pollKey(code, button, row, column);
        if (code == 0 && button == 0) break;
        if (code == KC_ESCAPE || code == KC_CTRL_C) stop = true;
    }
    return !stop;
}

// The viewer on the screen now, for a size change that comes while it waits
// for a key: it is laid out for the new size and drawn at once. Not while a
// prompt's answer is edited (the field editor keeps its own place on the
// status line; the viewer is laid out anew once the answer is given).
Viewer* shownViewer = nullptr;
CellGrid* shownGrid = nullptr;
bool editingPrompt = false;

void redrawAfterResize() {
    if (shownViewer == nullptr || shownGrid == nullptr || editingPrompt) return;
    resizeViewer(*shownViewer, screenRows(), screenColumns());
    renderViewer(*shownViewer, *shownGrid);
    draw(*shownGrid);
}

bool isTypingCharacter(KeyCode code) { return (code >= 32 && code <= 126) || (code >= 128 && code <= 254); }

// A prompt's answer edited with the module's field editor on the status
// line, after the question. The proposed answer is shown whole; a first
// typed character replaces it, a first editing key edits it. Enter hands the
// answer to the viewer, Escape cancels.
void editPrompt(Viewer& v, CellGrid& grid) {
    std::string label = promptLabel(v);
    int start = 2 + static_cast<int>(label.size());           // the field's first column
    int width = std::max(8, v.cols - start);                  // the last column stays free
    std::size_t length = static_cast<std::size_t>(width - 1);
    // A proposal longer than the line goes on over the lines above.
    if (v.input.size() + 1 > length) length = std::min<std::size_t>(v.input.size() + 16, 500);
    int lines = static_cast<int>(length / static_cast<std::size_t>(width)) + 1;
    std::string text = v.input.substr(0, length);
    text.resize(length, ' ');
    renderViewer(v, grid);
    draw(grid);

    std::int16_t position = static_cast<std::int16_t>(std::min(v.input.size(), length) + 1);
    // The first key: its effect on a proposed value.
    KeyCode first = waitKey();
    if (isTypingCharacter(first)) {
        text.assign(length, ' ');
        position = 1;
        pendingKeys += static_cast<char>(first);
    } else if (first == KC_HOME) {
        position = 1;
    } else if (first == KC_LEFT) {
        position = static_cast<std::int16_t>(std::max(1, position - 1));
    } else if (first > 0 && first < 256) {
        pendingKeys += static_cast<char>(first);  // Enter, Escape, Backspace, Ctrl+Y...: the editor's
    }
    std::int16_t row = static_cast<std::int16_t>(std::max(1, v.rows - lines + 1));
    std::int16_t column = static_cast<std::int16_t>(start);
    std::int16_t w = static_cast<std::int16_t>(width);
    KeyCode code = 0;
    setEditKeys("+ea", "d,1b");
    setColour("u");
    editingPrompt = true;
    editField(row, column, w, text, position, code);
    editingPrompt = false;
    setEditKeys("-", "");
    cursorOff();
    std::size_t end = text.find_last_not_of(' ');
    v.input = end == std::string::npos ? std::string() : text.substr(0, end + 1);
    viewerKey(v, code == KC_ENTER ? KC_ENTER : KC_ESCAPE);
}

}  // namespace

int runTerminalViewer(PrintDocument& doc, const std::string& tempDir,
                      const int normal[2], const int status[2]) {
    if (!consoleIsTerminal()) return 1;
    cursorOff();
    // The viewer saves no windows: it takes the terminal's whole size, so
    // that a listing line of 136 columns shows whole on a wide terminal.
    // Below 80 x 25 it shows the module's notice until the terminal grows.
    setConsoleSizeLimit(MAX_TERMINAL_ROWS, MAX_TERMINAL_COLUMNS);
    const unsigned char normalAttr = static_cast<unsigned char>((normal[0] & 15) | ((normal[1] & 15) << 4));
    const unsigned char statusAttr = static_cast<unsigned char>((status[0] & 15) | ((status[1] & 15) << 4));
    setConsoleMinimumSize(VIEWER_MIN_ROWS, VIEWER_MIN_COLUMNS, moduleText(TEXT_SCREEN_TOO_SMALL), statusAttr,
                          normalAttr);
    Viewer v;
    startViewer(v, doc, tempDir, screenRows(), screenColumns());
    v.normalAttr = normalAttr;
    v.statusAttr = statusAttr;
    v.progressHook = showProgress;
    CellGrid grid;
    shownViewer = &v;
    shownGrid = &grid;
    const ConsoleResizeProcedure previousResized = consoleResized;
    consoleResized = redrawAfterResize;
    while (!v.finished) {
        if (screenRows() != v.rows || screenColumns() != v.cols) resizeViewer(v, screenRows(), screenColumns());
        renderViewer(v, grid);
        draw(grid);
        if (v.actionPending) {
            runPendingAction(v);
            continue;
        }
        if (!promptLabel(v).empty()) {
            editPrompt(v, grid);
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
    consoleResized = previousResized;
    shownViewer = nullptr;
    shownGrid = nullptr;
    setConsoleColours(7, 0);
    clearScreen();
    cursorOn();
    restoreTerminal();
    return 0;
}

}  // namespace qubprint
