// What the calendar and the calculator share as pop-ups opened from inside
// any key wait: the smallest console they are drawn on, and the field
// editor's exit-key state put back whole when they close.
#pragma once
#include <cstdint>
#include <string>

#include "input/field_editor.h"

constexpr std::int16_t POPUP_MIN_ROWS = 25;
constexpr std::int16_t POPUP_MIN_COLUMNS = 80;

// Whether the console is large enough for the pop-ups' windows.
bool popupFits();

// A pop-up's start: the field editor's state kept, the pop-up's own exit
// keys and colour pushed, the cursor hidden. The state returned goes to
// endPopup when the pop-up closes.
EditKeysState beginPopup(const std::string& editKeyCommands, const std::string& keyList);
// A pop-up's end: the cursor shown again, the colour and exit keys popped
// and the field editor's state put back as beginPopup found it.
void endPopup(const EditKeysState& state);
