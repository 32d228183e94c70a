// A small program for the end-to-end tests of the calendar and calculator
// pop-ups on a real terminal.
//
//   popupprobe DIR [YYYYMMDD]   installs the pop-ups as the module does, with
//                DIR as the temporary and terminal directory and the date
//                (default 20240315) as the session date; shows "READY" and
//                edits a 10-character field at row 5, column 10 with the exit
//                keys Escape and Enter. After each edit row 10 shows
//                "CODE <hex> TEXT [<text>]" and the field starts blank again;
//                Escape ends it.
#include <cstdio>
#include <string>

#include "input/field_editor.h"
#include "input/keys.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/packed.h"
#include "tools/calculator.h"
#include "tools/calendar.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: popupprobe DIR [YYYYMMDD]\n");
        return 2;
    }
    session.tempDir = std::string(argv[1]) + "/";
    session.terminalDir = session.tempDir;
    session.rootDir = session.tempDir;
    session.sessionDate = packDigits(argc > 2 ? argv[2] : "20240315");
    const int table[5][2] = {{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j) session.colourTable[i][j] = static_cast<std::int16_t>(table[i][j]);
    calculatorPopup = showCalculator;
    calendarPopup = showCalendar;
    cursorOff();
    setColour("n");
    clearScreen();
    locate(1, 1);
    print("READY");
    for (;;) {
        setEditKeys("ea", "1b,d");
        std::string text(10, ' ');
        std::int16_t row = 5, column = 10, width = 0, position = 1;
        KeyCode code = 0;
        editField(row, column, width, text, position, code);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(static_cast<std::uint16_t>(code)));
        locate(10, 1);
        print("CODE " + std::string(hex) + " TEXT [" + text + "]   ");
        if (code == KC_ESCAPE) break;
    }
    restoreTerminal();
    std::printf("BYE\n");
    return 0;
}
