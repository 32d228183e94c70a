// Any key sequence typed into the calculator (on the in-memory console): it
// must never hang or crash, and what it shows and returns must stay within
// its box and its masks.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "input/keys.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "session/session.h"
#include "tools/calculator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        useMemoryConsole(25, 80);
        // The box's window is saved in WinPush.tmp of a directory of its own.
        static char dir[] = "/tmp/lstcobra-calc-fuzz-XXXXXX";
        if (!mkdtemp(dir)) return 0;
        session.tempDir = std::string(dir) + "/";
        started = true;
    }
    resetScreenState();
    CalculatorState state;
    if (!openCalculatorBox(state)) return 0;
    for (std::size_t i = 0; i < size && !state.closed; ++i) {
        KeyCode key = data[i];
        // A few bytes stand for the keys without a character.
        if (key == 0x01) key = KC_LEFT;
        else if (key == 0x02) key = KC_RIGHT;
        else if (key == 0x04) key = KC_ALT_F;
        calculatorKey(state, key);
        drawCalculatorDisplay(state);
        if (state.boxColumn < 1 || state.boxColumn > CALCULATOR_LAST_COLUMN) __builtin_trap();
        if (state.firstTapeSlot < 2 || state.firstTapeSlot > 23) __builtin_trap();
        if (state.decimals < 0 || state.decimals > CALCULATOR_MAX_DECIMALS) __builtin_trap();
    }
    calculatorResult(state);
    closeCalculatorBox();
    return 0;
}
