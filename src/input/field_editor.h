// The field editor: edits one fixed-length text field in place and returns
// the key that ended the editing. Three program-wide settings shape it: the
// exit-key table (with its one save slot), the masked display and the
// choice list; setEditKeys and setChoiceList change them.
#pragma once
#include <cstdint>
#include <string>

#include "input/keys.h"

// Exit keys: 2-byte key codes, low byte first, entries at byte offsets 0, 2,
// 4, ...; exitResults holds the code returned for the entry at the same offset.
extern std::string exitKeys;
extern std::string exitResults;
// The one save slot of setEditKeys "+" and "-".
extern std::string savedExitKeys;
extern std::string savedExitResults;
extern std::int16_t savedEditKeysCount;  // 0 or 1
// 0: the text is shown; otherwise the field shows this character instead.
extern std::int16_t maskChar;
// "|code,text|code,text..." or empty for an ordinary text field.
extern std::string choiceList;

// Runs the command letters (A add, D delete, E empty, + save, - restore,
// H hide, V visible; case-insensitive, others ignored) with the key list
// ("4800,5000,1b,4f00=d").
void setEditKeys(const std::string& commands, const std::string& keyList);
void setChoiceList(const std::string& list);
// Whether one of the items of a key list returns code (its own code, or the
// result given after "=").
bool returnedByKeyList(const std::string& keyList, KeyCode code);

// Edits text in place (its length never changes) at row and column of the
// current window (0: the cursor's), width characters a line (0: one line).
// position is 1-based; code receives the key that ended the editing.
void editField(std::int16_t& row, std::int16_t& column, std::int16_t& width, std::string& text,
               std::int16_t& position, KeyCode& code);

// The exit keys together with the one save slot. A pop-up or a list that
// opens while a field is being edited finds the slot already used by the
// field's own save; its "+" and "-" alone would leave the field with the
// keys from before the field, so it keeps the whole state and puts it back
// as it found it.
struct EditKeysState {
    std::string keys, results, savedKeys, savedResults;
    std::int16_t savedCount = 0;
};
EditKeysState currentEditKeysState();
void restoreEditKeysState(const EditKeysState& state);

// Back to the state at program start (tests).
void resetFieldEditor();
