// The module's own fixed texts in the four languages, one row a text. Screens
// and messages that need a fixed text add a row here instead of writing the
// translations where they use them.
#pragma once
#include <string>

enum ModuleTextId {
    // Record files (rows follow in the table in this order).
    TEXT_FILE_NOT_ACCESSIBLE,     // followed by the file's path and the status
    TEXT_FILE_LOCKED_WAIT,
    // The listing.
    TEXT_PRINT_FILE_NOT_WRITTEN,  // followed by the print file's name
    TEXT_PRINT_PROGRAM_FAILED,    // followed by the program's name
    // The form.
    // Browse lists.
    // Calendar and calculator.
    TEXT_CALENDAR_WEEKDAYS,  // the calendar's weekday header, Monday first
    MODULE_TEXT_COUNT
};

// The text in the session's language.
const std::string& moduleText(ModuleTextId id);
// The text in the given language (Language of session/session.h).
const std::string& moduleText(ModuleTextId id, int language);
