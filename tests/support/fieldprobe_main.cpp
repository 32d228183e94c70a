// A small program for the end-to-end tests of the field editor on a real
// terminal.
//
//   fieldprobe   hides the cursor (as the module does at its start), shows
//                "READY" and edits a 20-character field at row 5, column 10
//                with the exit keys Escape, Enter and F1. After each edit row
//                10 shows "CODE <hex> POS <position> TEXT [<text>]"; the next
//                edit starts at once; Escape ends it.
#include <cstdio>
#include <string>

#include "input/console_input.h"
#include "input/field_editor.h"
#include "input/keys.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "session/session.h"

int main() {
    const int table[5][2] = {{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j) session.colourTable[i][j] = static_cast<std::int16_t>(table[i][j]);
    cursorOff();
    setColour("n");
    clearScreen();
    locate(1, 1);
    print("READY");
    setEditKeys("ea", "1b,d,3b00");
    std::string text(20, ' ');
    std::int16_t position = 1;
    for (;;) {
        std::int16_t row = 5, column = 10, width = 0;
        KeyCode code = 0;
        editField(row, column, width, text, position, code);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(static_cast<std::uint16_t>(code)));
        locate(10, 1);
        print("CODE " + std::string(hex) + " POS " + std::to_string(position) + " TEXT [" + text + "]   ");
        if (code == KC_ESCAPE) break;
    }
    restoreTerminal();
    std::printf("BYE\n");
    return 0;
}
