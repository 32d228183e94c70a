/*
 * beginPopup saves the field editor's key state before pushing the pop-up's exit keys and colour
 * and hiding the cursor; endPopup undoes these steps in reverse order.
 */
#include "tools/popup.h"

#include "input/field_editor.h"
#include "screen/console.h"
#include "screen/screen.h"

bool popupFits() { return screenRows() >= POPUP_MIN_ROWS && screenColumns() >= POPUP_MIN_COLUMNS; }

EditKeysState beginPopup(const std::string& editKeyCommands, const std::string& keyList) {
    EditKeysState state = currentEditKeysState();
    setEditKeys(editKeyCommands, keyList);
    setColour("+n");
    cursorOff();
    return state;
}

void endPopup(const EditKeysState& state) {
    cursorOn();
    setColour("-");
    setEditKeys("-", "");
    restoreEditKeysState(state);
}
