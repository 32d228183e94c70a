// The viewer's terminal front end on ncursesw.
#include "viewer_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <map>

#include "platform/codepage.h"
#include "viewer.h"

namespace qubprint {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int sig) { stopSignal = sig; }

void installSignals(struct sigaction* saved) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a pending key wait ends at once
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) sigaction(signals[i], &sa, &saved[i]);
}

void restoreSignals(const struct sigaction* saved) {
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) sigaction(signals[i], &saved[i], nullptr);
}

// Console colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey, 8-15 the bright ones) in curses numbering.
short cursesColour(int console) {
    static const short base[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    short c = base[console & 7];
    if ((console & 8) && COLORS >= 16) c = static_cast<short>(c + 8);
    return c;
}

struct Painter {
    std::map<unsigned char, short> pairs;
    bool colour = false;
    attr_t attrFor(unsigned char attr, short* pair) {
        *pair = 0;
        if (!colour) return (attr & 0x70) ? A_REVERSE : A_NORMAL;
        auto it = pairs.find(attr);
        if (it == pairs.end()) {
            short n = static_cast<short>(pairs.size() + 1);
            if (n >= COLOR_PAIRS) return A_NORMAL;
            init_pair(n, cursesColour(attr & 15), cursesColour((attr >> 4) & 7));
            it = pairs.emplace(attr, n).first;
        }
        *pair = it->second;
        return ((attr & 8) && COLORS < 16) ? A_BOLD : A_NORMAL;
    }
};

void draw(const CellGrid& g, Painter& painter) {
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.cols; ++c) {
            const Cell& cell = g.at(r, c);
            short pair = 0;
            attr_t a = painter.attrFor(cell.attr, &pair);
            wchar_t text[2] = {static_cast<wchar_t>(cell.ch < 32 ? U' ' : cell.ch), 0};
            cchar_t cc;
            setcchar(&cc, text, a, pair, nullptr);
            mvadd_wch(r, c, &cc);
        }
    }
    refresh();
}

// A key from curses in the suite's key codes; -1 for keys the viewer ignores.
int suiteKey(int kind, wint_t ch) {
    if (kind == KEY_CODE_YES) {
        switch (ch) {
        case KEY_PPAGE: return KEY_CODE_PGUP;
        case KEY_NPAGE: return KEY_CODE_PGDN;
        case KEY_HOME: case KEY_FIND: case KEY_A1: return KEY_CODE_HOME;
        case KEY_END: case KEY_SELECT: case KEY_C1: return KEY_CODE_END;
        case KEY_UP: return KEY_CODE_UP;
        case KEY_DOWN: return KEY_CODE_DOWN;
        case KEY_LEFT: return KEY_CODE_LEFT;
        case KEY_RIGHT: return KEY_CODE_RIGHT;
        case KEY_BACKSPACE: return KEY_CODE_BACKSPACE;
        case KEY_ENTER: return KEY_CODE_ENTER;
        default: return -1;
        }
    }
    if (ch == 27) return KEY_CODE_ESCAPE;
    if (ch == 8 || ch == 127) return KEY_CODE_BACKSPACE;
    if (ch == 10 || ch == 13) return KEY_CODE_ENTER;
    if (ch < 32) return -1;
    return platform::unicodeToCp850(static_cast<char32_t>(ch));
}

}  // namespace

int runTerminalViewer(PrintDocument& doc, const std::string& tempDir,
                      const int normal[2], const int status[2]) {
    if (!isatty(0) || !isatty(1)) return 1;
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) return 1;
    struct sigaction saved[3];
    stopSignal = 0;
    installSignals(saved);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    Painter painter;
    if (has_colors()) {
        start_color();
        painter.colour = true;
    }
    Viewer v;
    startViewer(v, doc, tempDir, LINES, COLS);
    v.normalAttr = static_cast<unsigned char>((normal[0] & 15) | ((normal[1] & 15) << 4));
    v.statusAttr = static_cast<unsigned char>((status[0] & 15) | ((status[1] & 15) << 4));
    CellGrid grid;
    while (!v.finished && !stopSignal) {
        renderViewer(v, grid);
        draw(grid, painter);
        if (v.actionPending) {
            runPendingAction(v);
            continue;
        }
        // While the page index is still being built, look for keys without
        // waiting and build it in between; afterwards wait for a key.
        timeout(doc.scanComplete ? 500 : 0);
        wint_t ch = 0;
        int kind = get_wch(&ch);
        if (kind == ERR) {
            viewerIdle(v);
            continue;
        }
        if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
            resizeViewer(v, LINES, COLS);
            continue;
        }
        int key = suiteKey(kind, ch);
        if (key >= 0) viewerKey(v, key);
    }
    curs_set(1);
    endwin();
    delscreen(screen);
    restoreSignals(saved);
    return stopSignal ? 128 + stopSignal : 0;
}

}  // namespace qubprint
