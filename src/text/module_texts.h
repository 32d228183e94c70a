// The module's own fixed texts in the four languages, one row a text. Screens
// and messages that need a fixed text add a row here instead of writing the
// translations where they use them.
#pragma once
#include <string>

enum ModuleTextId {
    // The listing (rows follow in the table in this order).
    TEXT_PRINT_FILE_NOT_WRITTEN,  // followed by the print file's name
    TEXT_PRINT_PROGRAM_FAILED,    // followed by the program's name
    // The form.
    TEXT_FORM_FILE_UNREADABLE,    // followed by the form file's name
    TEXT_FORM_FILE_FAULT,         // followed by the form file's name
    TEXT_FORM_LINE,               // followed by the line number
    TEXT_FORM_ENDS_EARLY,
    TEXT_FORM_NUMBER_EXPECTED,
    TEXT_FORM_NO_SCREENS,
    TEXT_FORM_TOO_MANY_SCREENS,
    TEXT_FORM_BAD_FIELD_MAXIMUM,
    TEXT_FORM_BAD_FIELD_COUNT,     // too many fields for the field maximum, or none
    TEXT_FORM_FIRST_SCREEN_FIELDS, // screen 1 holds fewer than four fields
    TEXT_FORM_NO_CONFIRMATION,     // no screen 2 with its one-character field
    TEXT_FORM_BAD_NEXT_SCREEN,
    TEXT_FORM_BAD_BROWSE_LIST,
    TEXT_FORM_BAD_WINDOW,
    TEXT_FORM_BAD_FIELD_PLACE,
    TEXT_FORM_TOO_MANY_BROWSES,
    TEXT_SCREEN_TOO_SMALL,
    // Browse lists.
    TEXT_BROWSE_CACHE_NOT_WRITTEN,  // followed by the list cache's name
    // Calendar and calculator.
    MODULE_TEXT_COUNT
};

// The text in the session's language.
const std::string& moduleText(ModuleTextId id);
// The text in the given language (Language of session/session.h).
const std::string& moduleText(ModuleTextId id, int language);
