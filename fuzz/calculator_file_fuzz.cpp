// Any bytes as QUBCALC.TMP: the state read must be one the calculator can
// show, and writing it and reading it back must give the same file.
#include <cmath>
#include <cstdint>
#include <string>

#include "text/mask.h"
#include "tools/calculator.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkNumber(double value, std::int16_t decimalFlag, std::int16_t decimals) {
    check(std::isfinite(value));
    check(decimalFlag == -1 || decimalFlag == 0);
    check(decimals >= 0 && decimals <= CALCULATOR_MAX_DECIMALS);
    const std::string mask = calculatorMask(decimalFlag, decimals);
    check(mask.size() == 22);
    check(formatWithMask(mask, value).size() == 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CalculatorState state;
    parseCalculatorText(state, text);
    check(state.boxColumn >= 1 && state.boxColumn <= CALCULATOR_LAST_COLUMN);
    check(state.firstTapeSlot >= 2 && state.firstTapeSlot <= 23);
    check(state.clearedFlag == -1 || state.clearedFlag == 0);
    check(state.entryFlag == -1 || state.entryFlag == 0);
    check(state.lastKey.size() <= 2);
    checkNumber(state.display, state.decimalFlag, state.decimals);
    check(std::isfinite(state.accumulator));
    for (int slot = 1; slot <= TAPE_SLOTS; ++slot)
        checkNumber(state.tape[slot].value, state.tape[slot].decimalFlag, state.tape[slot].decimals);

    const std::string written = calculatorText(state);
    CalculatorState again;
    parseCalculatorText(again, written);
    // A quote inside the last key cannot be written back as it was.
    if (state.lastKey.find('"') == std::string::npos) check(calculatorText(again) == written);
    calculatorResult(state);
    return 0;
}
