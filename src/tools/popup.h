// What the calendar and the calculator share as pop-ups opened from inside
// any key wait: the smallest console they are drawn on, and the field
// editor's exit-key state put back whole when they close.
#pragma once
#include <cstdint>
#include <string>

constexpr std::int16_t POPUP_MIN_ROWS = 25;
constexpr std::int16_t POPUP_MIN_COLUMNS = 80;

// Whether the console is large enough for the pop-ups' windows.
bool popupFits();

// The field editor's exit keys together with its one save slot. A pop-up
// that opens while a field is being edited finds the slot already used by
// the field's own save; its "+" and "-" alone would leave the field with the
// keys from before the field, so the pop-up keeps the whole state and puts
// it back as it found it.
struct EditKeysState {
    std::string keys, results, savedKeys, savedResults;
    std::int16_t savedCount = 0;
};
EditKeysState currentEditKeysState();
void restoreEditKeysState(const EditKeysState& state);
