// The console's screen model: every cell written is kept here (so a cell
// reads back exactly as written, and the screen can be shown again after a
// child program), and mirrored to the terminal when there is one.
#include "screen/console.h"

#include <algorithm>
#include <cstdlib>

#include "platform/system.h"
#include "screen/console_backend.h"
#include "screen/console_internal.h"

namespace {

struct ConsoleState {
    const ConsoleBackend* backend = nullptr;  // none until the console starts
    int rows = 0, columns = 0;
    std::vector<ConsoleCell> cells;
    int row = 1, column = 1;
    int foreground = 7, background = 0;
    bool cursorShown = true;
    int cursorPercent = DEFAULT_CURSOR_SIZE;
    int bells = 0;
    int batchDepth = 0;
    bool suspended = false;
};

ConsoleState con;

int clampSize(int v, int maxValue) { return v < 1 ? 1 : (v > maxValue ? maxValue : v); }

void resetModel(int rows, int columns) {
    con.rows = clampSize(rows, MAX_CONSOLE_ROWS);
    con.columns = clampSize(columns, MAX_CONSOLE_COLUMNS);
    con.cells.assign(static_cast<std::size_t>(con.rows * con.columns), ConsoleCell{' ', 7});
    con.row = con.column = 1;
    con.foreground = 7;
    con.background = 0;
    con.cursorShown = true;
    con.cursorPercent = DEFAULT_CURSOR_SIZE;
}

ConsoleCell& cellAt(int row, int column) {
    return con.cells[static_cast<std::size_t>((row - 1) * con.columns + (column - 1))];
}

unsigned char currentAttribute() { return static_cast<unsigned char>(con.foreground + 16 * con.background); }

// Whether the backend's display shows what is written now (not while a
// child program has the device).
bool showing() { return con.backend != nullptr && !con.suspended; }

void showCell(int row, int column) {
    const ConsoleCell& cell = cellAt(row, column);
    con.backend->cell(row, column, cell.character, cell.attribute);
}

// Shows what changed unless a batch of writes is in progress.
void settle() {
    if (!showing() || con.batchDepth > 0) return;
    con.backend->cursor(con.row, con.column, con.cursorShown, con.cursorPercent);
    con.backend->refresh();
}

void drawAll() {
    if (!showing()) return;
    for (int r = 1; r <= con.rows; ++r)
        for (int c = 1; c <= con.columns; ++c) showCell(r, c);
}

// The device's size now, taken into the model when it changed: the cells
// that still fit are kept.
void followDeviceSize() {
    if (!showing()) return;
    int rows = 0, columns = 0;
    con.backend->size(rows, columns);
    if (rows <= 0 || columns <= 0) return;
    int newRows = clampSize(rows, MAX_CONSOLE_ROWS), newColumns = clampSize(columns, MAX_CONSOLE_COLUMNS);
    if (newRows == con.rows && newColumns == con.columns) return;
    std::vector<ConsoleCell> cells(static_cast<std::size_t>(newRows * newColumns), ConsoleCell{' ', 7});
    for (int r = 1; r <= std::min(newRows, con.rows); ++r)
        for (int c = 1; c <= std::min(newColumns, con.columns); ++c)
            cells[static_cast<std::size_t>((r - 1) * newColumns + (c - 1))] = cellAt(r, c);
    con.cells.swap(cells);
    con.rows = newRows;
    con.columns = newColumns;
    con.row = std::min(con.row, con.rows);
    con.column = std::min(con.column, con.columns);
    con.backend->resize(rows, columns);
    drawAll();
    settle();
    if (consoleResized) consoleResized();
}

void atExitRestore() { restoreTerminal(); }

// The first call chooses the backend: the terminal when it can start, the
// in-memory console otherwise.
void ensureStarted() {
    if (con.backend != nullptr) return;
    if (terminalConsoleBackend.start()) {
        con.backend = &terminalConsoleBackend;
        int rows = 0, columns = 0;
        con.backend->size(rows, columns);
        resetModel(rows > 0 ? rows : 25, columns > 0 ? columns : 80);
        std::atexit(atExitRestore);
        drawAll();
        settle();
    } else {
        con.backend = &memoryConsoleBackend;
        resetModel(25, 80);
    }
}

void writeCell(unsigned char ch) {
    ConsoleCell cell{ch, currentAttribute()};
    cellAt(con.row, con.column) = cell;
    if (showing()) con.backend->cell(con.row, con.column, cell.character, cell.attribute);
    // The cursor advances; after the last column it goes to the next row,
    // and stays on the last cell of the screen.
    if (con.column < con.columns) {
        ++con.column;
    } else if (con.row < con.rows) {
        con.column = 1;
        ++con.row;
    }
}

void scrollCells(int top, int left, int bottom, int right, int lines) {
    unsigned char attr = currentAttribute();
    int height = bottom - top + 1;
    if (lines >= height || -lines >= height) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) cellAt(r, c) = ConsoleCell{' ', attr};
    } else if (lines > 0) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                cellAt(r, c) = (r + lines <= bottom) ? cellAt(r + lines, c) : ConsoleCell{' ', attr};
    } else {
        int n = -lines;
        for (int r = bottom; r >= top; --r)
            for (int c = left; c <= right; ++c)
                cellAt(r, c) = (r - n >= top) ? cellAt(r - n, c) : ConsoleCell{' ', attr};
    }
    if (showing())
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) showCell(r, c);
}

}  // namespace

ConsoleResizeProcedure consoleResized = nullptr;

// --- Internal calls for the rest of the console ----------------------------
const ConsoleBackend& consoleBackend() {
    ensureStarted();
    return *con.backend;
}
void beginConsoleBatch() {
    ensureStarted();
    ++con.batchDepth;
}
void endConsoleBatch() {
    if (con.batchDepth > 0) --con.batchDepth;
    settle();
}

// --- Backend selection and terminal life -----------------------------------
void useMemoryConsole(std::int16_t rows, std::int16_t columns) {
    restoreTerminal();
    con = ConsoleState();
    con.backend = &memoryConsoleBackend;
    resetModel(rows, columns);
    con.backend->reset();
}

bool consoleIsTerminal() { return consoleBackend().isTerminal; }

void suspendConsole() {
    if (!showing()) return;
    con.backend->suspend();
    con.suspended = true;
}

void resumeConsole() {
    if (con.backend == nullptr || !con.suspended) return;
    con.suspended = false;
    con.backend->resume();
    drawAll();
    followDeviceSize();
    settle();
}

void restoreTerminal() {
    // The in-memory console has nothing to give back and keeps its cells.
    if (con.backend == nullptr || !con.backend->isTerminal) return;
    con.backend->stop();
    con.backend = nullptr;
    con.suspended = false;
}

int runProgramOnConsole(const std::vector<std::string>& argv, int* exitCode) {
    suspendConsole();
    int rc = platform::runProgram(argv, exitCode);
    resumeConsole();
    return rc;
}

// --- Output ------------------------------------------------------------------
std::int16_t screenRows() {
    ensureStarted();
    followDeviceSize();
    return static_cast<std::int16_t>(con.rows);
}

std::int16_t screenColumns() {
    ensureStarted();
    followDeviceSize();
    return static_cast<std::int16_t>(con.columns);
}

void locate(std::int16_t row, std::int16_t column) {
    ensureStarted();
    if (row >= 1 && row <= con.rows) con.row = row;
    if (column >= 1 && column <= con.columns) con.column = column;
    settle();
}

void print(const std::string& text) {
    ensureStarted();
    for (unsigned char ch : text) writeCell(ch);
    settle();
}

void printBlanks(std::int16_t n) {
    ensureStarted();
    for (int k = 0; k < n; ++k) writeCell(' ');
    settle();
}

void newLine() {
    ensureStarted();
    con.column = 1;
    if (con.row < con.rows) ++con.row;
    else scrollCells(1, 1, con.rows, con.columns, 1);
    settle();
}

void setConsoleColours(std::int16_t foreground, std::int16_t background) {
    ensureStarted();
    if (foreground >= 0 && foreground <= 15) con.foreground = foreground;
    if (background >= 0 && background <= 15) con.background = background;
}

std::int16_t consoleForeground() {
    ensureStarted();
    return static_cast<std::int16_t>(con.foreground);
}

std::int16_t consoleBackground() {
    ensureStarted();
    return static_cast<std::int16_t>(con.background);
}

std::int16_t cursorRow() {
    ensureStarted();
    return static_cast<std::int16_t>(con.row);
}

std::int16_t cursorColumn() {
    ensureStarted();
    return static_cast<std::int16_t>(con.column);
}

ConsoleCell readCell(std::int16_t row, std::int16_t column) {
    ensureStarted();
    if (row < 1 || row > con.rows || column < 1 || column > con.columns) return ConsoleCell{' ', 7};
    return cellAt(row, column);
}

void scrollRectangle(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right, std::int16_t lines) {
    ensureStarted();
    int t = std::clamp<int>(top, 1, con.rows), b = std::clamp<int>(bottom, 1, con.rows);
    int l = std::clamp<int>(left, 1, con.columns), r = std::clamp<int>(right, 1, con.columns);
    if (t > b) t = b;
    if (l > r) l = r;
    if (lines == 0) return;
    scrollCells(t, l, b, r, lines);
    settle();
}

void cursorOff() {
    ensureStarted();
    con.cursorShown = false;
    settle();
}

void cursorOn() { cursorOnWithSize(DEFAULT_CURSOR_SIZE); }

void cursorOnWithSize(std::int16_t percent) {
    ensureStarted();
    con.cursorShown = true;
    con.cursorPercent = std::clamp<int>(percent, 10, 99);
    settle();
}

bool cursorVisible() {
    ensureStarted();
    return con.cursorShown;
}

std::int16_t cursorSize() {
    ensureStarted();
    return static_cast<std::int16_t>(con.cursorPercent);
}

void clearScreen() {
    ensureStarted();
    followDeviceSize();
    scrollCells(1, 1, con.rows, con.columns, static_cast<int>(con.rows));
    con.row = con.column = 1;
    settle();
}

void beep() {
    ensureStarted();
    ++con.bells;
    if (showing()) con.backend->bell();
}

int bellCount() { return con.bells; }

void flushConsole() {
    ensureStarted();
    // A size change noted meanwhile (SIGWINCH) is followed here: the input
    // side flushes before each wait.
    if (showing() && con.backend->takeSizeChange()) followDeviceSize();
    settle();
}

std::vector<std::string> screenText() {
    ensureStarted();
    std::vector<std::string> out;
    for (int r = 1; r <= con.rows; ++r) {
        std::string line;
        for (int c = 1; c <= con.columns; ++c) line += static_cast<char>(cellAt(r, c).character);
        out.push_back(line);
    }
    return out;
}
