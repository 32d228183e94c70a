// The form: the tables loaded from the form definition file
// (FORMS\<module>.KVF) and the form input engine that runs one screen of it.
#pragma once
#include <cstddef>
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
    int line = 0;                  // where it begins in the form file (messages)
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

// --- Limits of a form file and its load -------------------------------------
// A file that asks for more is refused as not valid (it would only be a
// broken file: a screen of the console holds far less).
constexpr std::int16_t FORM_MAX_SCREENS = 99;
constexpr std::int16_t FORM_MAX_FIELDS = 200;
constexpr std::int16_t FORM_MAX_BROWSES = 99;
constexpr std::int16_t FORM_MAX_FIELD_WIDTH = 2000;
// A label longer than the widest console could not be shown.
constexpr std::size_t FORM_MAX_LABEL_LENGTH = 99;
// Bytes of the form file read at most.
constexpr std::size_t FORM_MAX_FILE_SIZE = 1 << 20;

// Statuses of loadFormFile.
constexpr std::int16_t FORM_LOADED = 0;
constexpr std::int16_t FORM_FILE_UNREADABLE = 1;
constexpr std::int16_t FORM_FILE_INVALID = 2;

// rootDir + "FORMS\" + MODULE_NAME + ".KVF"
std::string formFilePath();
// Reads a form file's text (named `fileName` in the message) into the tables,
// translating its texts, without the module's start values. The tables are
// changed only when the whole text is valid.
void parseFormText(const std::string& text, const std::string& fileName, std::int16_t& status,
                   std::string* message);
// Once the data files are open: whether every browse list names an open
// data file and a key that file has; otherwise false, and *message names the
// form file and the browse record's line, as loadFormFile does.
bool checkBrowseKeys(std::string* message);
// The module's start values of the first four fields of screen 1.
void setFormStartValues();
// Empties the tables and the engine's state (tests).
void resetForms();

// --- The console's size ------------------------------------------------------
// The form is laid out for a console of at least 80 x 25.
constexpr std::int16_t FORM_MIN_ROWS = 25;
constexpr std::int16_t FORM_MIN_COLUMNS = 80;
// Installed at start-up: while the terminal is smaller than the form, it
// shows the message in the session's language instead, and then the form,
// and whatever window is open over it, come back as they were.
void requireFormConsoleSize();

// The F4 list, installed at start-up (browseList of forms/browse.h); until
// one is installed F4 only goes back to editing.
using FormBrowseProcedure = void (*)(std::int16_t list, std::int16_t& error);
extern FormBrowseProcedure formBrowse;
// What a pick does to the form (applyBrowsePick of forms/browse.h).
using FormBrowsePickProcedure = void (*)(std::int16_t list, std::int16_t screen, std::int16_t field);
extern FormBrowsePickProcedure formBrowsePick;
