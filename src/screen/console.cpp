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
    // The device's size last taken (0 while unknown).
    int deviceRows = 0, deviceColumns = 0;
    // The smallest size the program is drawn for (0: none), the notice shown
    // while the device is smaller, and whether it is smaller now.
    int minimumRows = 0, minimumColumns = 0;
    std::string notice;
    unsigned char noticeAttribute = 7, noticeBlankAttribute = 7;
    bool tooSmall = false;
    bool shownAgain = false;
};

ConsoleState con;
// The largest size presented (setConsoleSizeLimit); kept when a test starts
// a fresh in-memory console.
int limitRows = MAX_CONSOLE_ROWS, limitColumns = MAX_CONSOLE_COLUMNS;

int clampSize(int v, int maxValue) { return v < 1 ? 1 : (v > maxValue ? maxValue : v); }

void resetModel(int rows, int columns) {
    con.rows = clampSize(rows, limitRows);
    con.columns = clampSize(columns, limitColumns);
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

// Whether the backend's display is ours now (not while a child program has
// the device).
bool showing() { return con.backend != nullptr && !con.suspended; }

// Whether the cells written reach the display now (not while the notice of a
// device too small stands there instead).
bool displaying() { return showing() && !con.tooSmall; }

void showCell(int row, int column) {
    const ConsoleCell& cell = cellAt(row, column);
    con.backend->cell(row, column, cell.character, cell.attribute);
}

// Shows what changed unless a batch of writes is in progress. Over the
// notice the cursor stays hidden.
void settle() {
    if (!showing() || con.batchDepth > 0) return;
    if (con.tooSmall) con.backend->cursor(1, 1, false, con.cursorPercent);
    else con.backend->cursor(con.row, con.column, con.cursorShown, con.cursorPercent);
    con.backend->refresh();
}

void drawAll() {
    if (!displaying()) return;
    for (int r = 1; r <= con.rows; ++r)
        for (int c = 1; c <= con.columns; ++c) showCell(r, c);
}

// The notice laid out word by word in lines of the width (a word longer
// than a line is cut).
std::vector<std::string> noticeLines(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        while (line.size() > width) {
            lines.push_back(line.substr(0, width));
            line.erase(0, width);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The notice alone on the device, centred; the screen model is not touched.
void drawNotice() {
    if (!showing()) return;
    const int rows = con.deviceRows, columns = con.deviceColumns;
    const std::vector<std::string> lines = noticeLines(con.notice, static_cast<std::size_t>(columns));
    const int top = std::max(1, (rows - static_cast<int>(lines.size())) / 2 + 1);
    for (int r = 1; r <= rows; ++r) {
        const int k = r - top;
        const std::string* line =
            k >= 0 && k < static_cast<int>(lines.size()) ? &lines[static_cast<std::size_t>(k)] : nullptr;
        const int from = line ? (columns - static_cast<int>(line->size())) / 2 + 1 : columns + 1;
        for (int c = 1; c <= columns; ++c) {
            const bool inText = line && c >= from && c < from + static_cast<int>(line->size());
            const unsigned char ch = inText ? static_cast<unsigned char>((*line)[static_cast<std::size_t>(c - from)]) : ' ';
            con.backend->cell(r, c, ch, inText ? con.noticeAttribute : con.noticeBlankAttribute);
        }
    }
}

bool deviceTooSmall(int rows, int columns) {
    return con.minimumRows > 0 && con.minimumColumns > 0 && (rows < con.minimumRows || columns < con.minimumColumns);
}

// The model takes a new size; the cells that still fit are kept.
void resizeModel(int rows, int columns) {
    const int newRows = clampSize(rows, limitRows), newColumns = clampSize(columns, limitColumns);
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
}

// The device's size now, taken when it changed (or, with noted, whenever a
// change was reported: the device may have lost what it showed). A device
// at least as large as the smallest size gives the model its size and shows
// it all again; a smaller one keeps the model as it is (never below the
// smallest size), so that everything comes back as it was, and shows only
// the notice meanwhile.
void followDeviceSize(bool noted = false) {
    if (!showing()) return;
    int rows = 0, columns = 0;
    con.backend->size(rows, columns);
    if (rows <= 0 || columns <= 0) return;
    if (!noted && rows == con.deviceRows && columns == con.deviceColumns) return;
    con.deviceRows = rows;
    con.deviceColumns = columns;
    const bool small = deviceTooSmall(rows, columns);
    if (small) resizeModel(std::max(con.rows, con.minimumRows), std::max(con.columns, con.minimumColumns));
    else resizeModel(rows, columns);
    if (con.tooSmall && !small) con.shownAgain = true;
    con.tooSmall = small;
    con.backend->resize(rows, columns);
    if (small) drawNotice();
    else drawAll();
    settle();
    if (!small && consoleResized) consoleResized();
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
        con.deviceRows = rows;
        con.deviceColumns = columns;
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
    if (displaying()) con.backend->cell(con.row, con.column, cell.character, cell.attribute);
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
    if (displaying())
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
bool takeConsoleShownAgain() {
    const bool again = con.shownAgain;
    con.shownAgain = false;
    return again;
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
    // The child may have left anything on the device, at any size.
    followDeviceSize(true);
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
    if (showing() && con.backend->takeSizeChange()) followDeviceSize(true);
    settle();
}

void setConsoleMinimumSize(std::int16_t rows, std::int16_t columns, const std::string& notice,
                           unsigned char noticeAttribute, unsigned char blankAttribute) {
    ensureStarted();
    const bool none = rows <= 0 || columns <= 0;
    con.minimumRows = none ? 0 : std::min<int>(rows, MAX_CONSOLE_ROWS);
    con.minimumColumns = none ? 0 : std::min<int>(columns, MAX_CONSOLE_COLUMNS);
    con.notice = notice;
    con.noticeAttribute = noticeAttribute;
    con.noticeBlankAttribute = blankAttribute;
    followDeviceSize(true);
}

void setConsoleSizeLimit(std::int16_t rows, std::int16_t columns) {
    limitRows = std::clamp<int>(rows, 1, MAX_TERMINAL_ROWS);
    limitColumns = std::clamp<int>(columns, 1, MAX_TERMINAL_COLUMNS);
    if (con.backend == nullptr) return;
    // The model follows the device at once, within the new limit.
    if (showing()) followDeviceSize(true);
    else resizeModel(con.rows, con.columns);
}

bool consoleTooSmall() {
    ensureStarted();
    return con.tooSmall;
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
