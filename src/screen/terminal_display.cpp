// The console drawn on a real terminal with ncursesw.
#include "screen/terminal_display.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include "platform/codepage.h"

namespace {

SCREEN* cursesScreen = nullptr;
bool started = false;
bool suspended = false;
int colourCount = 0;
bool hasMouse = false;
bool hasCursorShapes = false;  // DECSCUSR (terminfo Ss)
bool hasClipboard = false;     // OSC 52 (terminfo Ms)
std::string cursorShapeReset;  // DECSCUSR 0: the terminal's default shape
int shownCursorShape = -1;
int shownVisibility = -1;

// Console colour numbers in PC order onto the terminal's ANSI order, which
// swaps blue and red (and cyan and brown).
constexpr short ANSI_OF_PC[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                 COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void writeAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// A terminfo string, or empty when the terminal has none.
std::string capability(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::string();
    return s;
}

void chooseLocale() {
    std::setlocale(LC_ALL, "");
    const char* cs = nl_langinfo(CODESET);
    if (cs == nullptr || std::strcmp(cs, "UTF-8") != 0) {
        // The console shows box drawing and accents: it needs a UTF-8 locale.
        if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
    }
}

short pairOf(int attribute) {
    int fg = attribute & 15, bg = (attribute >> 4) & 15;
    if (colourCount >= 16) return static_cast<short>(1 + fg + 16 * bg);
    return static_cast<short>(1 + (fg & 7) + 8 * (bg & 7));
}

void definePairs() {
    if (!has_colors()) return;
    start_color();
    colourCount = COLORS;
    if (colourCount >= 16 && COLOR_PAIRS > 256) {
        for (int bg = 0; bg < 16; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                init_pair(static_cast<short>(1 + fg + 16 * bg),
                          static_cast<short>(ANSI_OF_PC[fg & 7] + (fg & 8)),
                          static_cast<short>(ANSI_OF_PC[bg & 7] + (bg & 8)));
    } else {
        colourCount = 8;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg)
                if (1 + fg + 8 * bg < COLOR_PAIRS)
                    init_pair(static_cast<short>(1 + fg + 8 * bg), ANSI_OF_PC[fg], ANSI_OF_PC[bg]);
    }
}

}  // namespace

bool terminalDisplayStart() {
    if (started) return true;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return false;
    chooseLocale();
    saveTerminalModesForSignals();
    cursesScreen = newterm(nullptr, stdout, stdin);
    if (cursesScreen == nullptr) return false;
    set_term(cursesScreen);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    typeahead(-1);
    definePairs();
    hasMouse = !capability("kmous").empty();
    hasCursorShapes = !capability("Ss").empty();
    hasClipboard = !capability("Ms").empty();
    // The terminal's own default shape (DECSCUSR 0) at the end, not the
    // steady block many descriptions give as "Se", which would replace the
    // shape the user chose.
    cursorShapeReset = hasCursorShapes ? "\x1b[0 q" : "";
    started = true;
    suspended = false;
    shownCursorShape = shownVisibility = -1;
    // What a signal handler writes to give the terminal back: leave the
    // alternate screen, show the cursor, normal colours, no mouse, no paste
    // brackets, normal cursor keys.
    std::string reset = "\x1b[?1000l\x1b[?1006l\x1b[?2004l" + cursorShapeReset;
    reset += capability("sgr0");
    reset += capability("cnorm");
    reset += capability("rmkx");
    reset += capability("rmcup");
    installTerminalSignalHandlers(reset);
    return true;
}

void terminalDisplaySize(int& rowCount, int& columnCount) {
    rowCount = columnCount = 0;
    struct winsize ws {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rowCount = ws.ws_row;
        columnCount = ws.ws_col;
    } else if (started) {
        rowCount = LINES;
        columnCount = COLS;
    }
}

void terminalDisplayResize(int rowCount, int columnCount) {
    if (!started) return;
    resizeterm(rowCount, columnCount);
    erase();
    clearok(curscr, TRUE);
}

void terminalDisplayCell(int row, int column, unsigned char character, unsigned char attribute) {
    if (!started) return;
    wchar_t wc[2] = {static_cast<wchar_t>(platform::cp850GlyphToUnicode(character)), L'\0'};
    if (character == 0) wc[0] = L' ';
    attr_t attrs = A_NORMAL;
    if (colourCount < 16 && colourCount > 0 && (attribute & 8)) attrs |= A_BOLD;
    cchar_t cc;
    setcchar(&cc, wc, attrs, colourCount > 0 ? pairOf(attribute) : 0, nullptr);
    mvadd_wch(row - 1, column - 1, &cc);
}

void terminalDisplayCursor(int row, int column, bool visible, int size) {
    if (!started) return;
    move(row - 1, column - 1);
    // Always the normal visible cursor: the "very visible" one does not show
    // a hidden cursor again on every terminal (on tmux and screen it only
    // stops the blinking). The size is told by the shape instead: a steady
    // block for a full-height cursor, a steady underline for a smaller one
    // such as insert mode's half height (DECSCUSR, where the terminal has it).
    int visibility = visible ? 1 : 0;
    if (visibility != shownVisibility) {
        curs_set(visibility);
        shownVisibility = visibility;
    }
    int shape = size > 50 ? 2 : 4;
    if (visible && hasCursorShapes && shape != shownCursorShape) {
        refresh();
        writeAll("\x1b[" + std::to_string(shape) + " q");
        shownCursorShape = shape;
    }
}

void terminalDisplayRefresh() {
    if (started && !suspended) refresh();
}

void terminalDisplayTouchAll() {
    if (!started) return;
    clearok(curscr, TRUE);
    shownCursorShape = shownVisibility = -1;
}

void terminalDisplayBell() {
    if (!started) return;
    refresh();
    writeAll("\a");
}

void terminalDisplayWrite(const std::string& bytes) {
    if (!started || suspended) return;
    refresh();
    writeAll(bytes);
}

void terminalDisplaySuspend() {
    if (!started || suspended) return;
    refresh();
    writeAll(cursorShapeReset);
    endwin();
    suspended = true;
}

void terminalDisplayResume() {
    if (!started || !suspended) return;
    suspended = false;
    reset_prog_mode();
    refresh();
}

void terminalDisplayStop() {
    if (!started) return;
    if (!suspended) {
        refresh();
        writeAll(cursorShapeReset);
        curs_set(1);
        endwin();
    }
    removeTerminalSignalHandlers();
    delscreen(cursesScreen);
    cursesScreen = nullptr;
    started = false;
    suspended = false;
}

bool terminalDisplayHasMouse() { return started && hasMouse; }
bool terminalDisplayHasClipboard() { return started && hasClipboard; }
