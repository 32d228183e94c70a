#include "tools/popup.h"

#include "input/field_editor.h"
#include "screen/console.h"

bool popupFits() { return screenRows() >= POPUP_MIN_ROWS && screenColumns() >= POPUP_MIN_COLUMNS; }

EditKeysState currentEditKeysState() {
    EditKeysState s;
    s.keys = exitKeys;
    s.results = exitResults;
    s.savedKeys = savedExitKeys;
    s.savedResults = savedExitResults;
    s.savedCount = savedEditKeysCount;
    return s;
}

void restoreEditKeysState(const EditKeysState& s) {
    exitKeys = s.keys;
    exitResults = s.results;
    savedExitKeys = s.savedKeys;
    savedExitResults = s.savedResults;
    savedEditKeysCount = s.savedCount;
}
