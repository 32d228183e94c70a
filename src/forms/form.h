// The form: the tables loaded from the form definition file
// (FORMS\<module>.KVF) and the form input engine that runs one screen of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "input/keys.h"

// Field flags.
constexpr std::int16_t FIELD_START_BLANK = 1;
constexpr std::int16_t FIELD_HIDDEN = 2;
constexpr std::int16_t FIELD_DISPLAY_ONLY = 4;
constexpr std::int16_t FIELD_CURSOR_AT_END = 8;
// Field types (any other value is plain text).
constexpr std::int16_t FIELD_TYPE_DATE = 1;
constexpr std::int16_t FIELD_TYPE_NUMBER = 2;

struct FormField {
    std::int16_t row = 0;
    std::int16_t column = 0;       // of the label; the field follows the label
    std::string label;             // translated
    std::int16_t width = 0;
    std::int16_t lineWidth = 0;    // 0: one line
    std::int16_t extraWidth = 0;
    std::int16_t flags = 0;
    std::int16_t type = 0;
    std::int16_t browseList = 0;   // 0: none
    std::string choiceList;        // translated
    std::string value;             // always width characters
};

struct FormScreen {
    std::string exitKeys;          // key list text of setEditKeys
    std::int16_t fieldCount = 0;
    std::int16_t nextScreen = 0;   // 0: none
    std::int16_t top = 0, left = 0, bottom = 0, right = 0;  // top 0: no window
    std::vector<FormField> fields; // index 1 .. field maximum (0 unused)
};

struct BrowseDef {
    std::int16_t dataFile = 0;     // 0: a list without a data file
    std::int16_t keyNumber = 0;
    std::int16_t top = 0, left = 0, bottom = 0, right = 0;
    std::int16_t searchScreen = 0; // 0: none
    std::string title;             // translated
    std::int16_t chainedList = 0;  // 0: none
};

// Index 1 .. count; entry 0 is never filled.
extern std::vector<FormScreen> formScreens;
extern std::int16_t formFieldMaximum;
extern std::vector<BrowseDef> browseDefs;

// The screen most recently left with PgUp or PgDn, or 0.
extern std::int16_t lastLeftScreen;

// What the module adds to the engine, installed at start-up (the engine
// calls upward only through these).
// checkReportForm: -1 = edit the screen again.
using FormCheckProcedure = std::int16_t (*)(std::int16_t screen, KeyCode code);
extern FormCheckProcedure formCheck;

// Fills the tables from the form file and sets the module's start values.
// status 0: loaded; otherwise *message says what was wrong in the session's
// language (file name and line).
void loadFormFile(std::int16_t& status, std::string* message);

KeyCode runForm(std::int16_t& screen, std::int16_t leaveOnPgUp, std::int16_t leaveOnPgDn,
                KeyCode& code);
void drawFormScreen(std::int16_t screen);
void showFieldValue(std::int16_t screen, std::int16_t field);
std::int16_t storeFieldValue(std::int16_t screen, const std::string& text, std::int16_t field,
                             KeyCode code);
