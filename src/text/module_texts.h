// The module's own fixed texts in the four languages, one row a text. Screens
// and messages that need a fixed text add a row here instead of writing the
// translations where they use them.
#pragma once
#include <string>
#include <vector>

enum ModuleTextId {
    // Causes of failures in words, after the status in brackets of every
    // message that names a file (recordManagerCause, fileStatusCause).
    TEXT_CAUSE_NOT_FOUND,
    TEXT_CAUSE_DISK_FULL,
    TEXT_CAUSE_NO_PERMISSION,
    TEXT_CAUSE_HELD,             // a file held by another process
    TEXT_CAUSE_RECORD_HELD,      // a record held by another process
    TEXT_CAUSE_NOT_A_RECORD_FILE,
    TEXT_CAUSE_IO_ERROR,
    TEXT_CAUSE_NOT_REGULAR,      // a FIFO, a device or a directory
    TEXT_CAUSE_DUPLICATE_KEY,
    TEXT_CAUSE_RECORD_MANAGER,   // any other status of the record manager
    TEXT_CAUSE_NOT_A_PROGRAM,    // the print program cannot be run
    // Causes of the record manager's statuses that only the data tool meets.
    TEXT_CAUSE_NOT_OPEN,
    TEXT_CAUSE_NO_SUCH_KEY,
    TEXT_CAUSE_INVALID_FILE_NAME,
    TEXT_CAUSE_SHORT_RECORD,
    TEXT_CAUSE_INVALID_KEY_COUNT,
    TEXT_CAUSE_KEY_OUTSIDE_RECORD,
    TEXT_CAUSE_INVALID_RECORD_LENGTH,
    TEXT_CAUSE_KEY_TOO_LONG,
    TEXT_CAUSE_NO_RECORD_THERE,
    TEXT_CAUSE_INVALID_COLLATING,
    TEXT_CAUSE_FILE_EXISTS,
    TEXT_CAUSE_READ_ONLY,        // a write to a file opened for reading only
    // qubrec: its usage and the fixed parts of its messages.
    TEXT_QUBREC_USAGE,
    TEXT_QUBREC_RECORD,            // followed by the record's number in the load
    TEXT_QUBREC_NOTHING_LOADED,
    TEXT_QUBREC_CANNOT_WRITE_OUTPUT,
    TEXT_QUBREC_NOT_A_DICTIONARY,
    TEXT_QUBREC_POSITION,          // followed by the record position of a lock
    TEXT_QUBREC_KEY_RANGE,         // {1}: the highest key number
    TEXT_QUBREC_POSITION_RANGE,    // {1}: the highest record position
    TEXT_QUBREC_SECONDS_RANGE,     // {1}: the longest hold in seconds
    TEXT_QUBREC_DATA_FILE_THERE,   // a link is not put over a data file
    TEXT_QUBREC_LINK_NAMES,        // what TABLE and SERVER may hold
    TEXT_QUBREC_TEMPORARY_FILE,    // followed by the cause
    TEXT_QUBREC_CANNOT_WRITE_TEMPORARY,
    TEXT_QUBREC_RECORD_OF,         // {1}: the record's number, {2}: the file it came from
    TEXT_QUBREC_READING,           // {1}: the file; the status follows
    TEXT_QUBREC_CREATING,          // {1}: the file; the status follows
    TEXT_QUBREC_LOADING,           // {1}: the file, not made; the status follows
    TEXT_QUBREC_COUNT_MISMATCH,    // {1} read from {2}, {3} loaded, {4} counted in {5}
    TEXT_QUBREC_HELP,              // qubrec --help: the commands, the link file, the exit codes
    TEXT_QUBREC_UNKNOWN_COMMAND,   // {1}: the command given
    TEXT_QUBREC_SERVER_SAYS,       // followed by the database server's own words
    TEXT_QUBREC_SERVER_SILENT,     // {1}: the seconds waited for an answer
    TEXT_QUBREC_READING_RECORDS,   // followed by the cause
    // Settings files (Sessio.ini, VurnTerm.ini, Vurn.ini).
    TEXT_SETTINGS_FILE_UNREADABLE,  // followed by the file's path and the status
    // lstcobra-report: its help, argument errors and the line of a listing done.
    TEXT_REPORT_USAGE,
    TEXT_REPORT_TRY_HELP,
    TEXT_REPORT_NEEDS_DATE,        // preceded by the option
    TEXT_REPORT_NEEDS_CODE,        // preceded by the option
    TEXT_REPORT_NEEDS_SECONDS,     // preceded by the option
    TEXT_REPORT_INVALID_SECONDS,   // preceded by the text given
    TEXT_REPORT_UNKNOWN_ARGUMENT,  // followed by the argument
    TEXT_REPORT_BOTH_DATES,
    TEXT_REPORT_BOTH_BUILDINGS,
    TEXT_REPORT_INVALID_DATE,      // preceded by the text given
    TEXT_REPORT_INVALID_CODE,      // preceded by the text given
    TEXT_REPORT_DATES_INVERTED,
    TEXT_REPORT_BUILDINGS_INVERTED,
    TEXT_REPORT_RECEIPTS,          // preceded by the count
    TEXT_REPORT_PAGES,             // preceded by the count
    TEXT_REPORT_WRITTEN_TO,        // followed by the print file's path
    // Record files (rows follow in the table in this order).
    TEXT_FILE_NOT_ACCESSIBLE,     // followed by the file's path and the status
    TEXT_FILE_LOCKED_WAIT,
    TEXT_LISTING_TURN_WAIT,       // a listing waits for others of the machine to end
    TEXT_LOCK_WAIT_ESCAPE,        // after the lock-wait message: how to give the wait up
    // The listing.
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
    TEXT_FORM_FIELD_OUTSIDE,       // a field or its label outside its screen or window
    TEXT_FORM_BAD_BROWSE_FILE,     // a browse list's data file is none of the module's
    TEXT_FORM_BAD_BROWSE_KEY,      // a browse list's key is not in its data file
    TEXT_SCREEN_TOO_SMALL,
    // Browse lists.
    TEXT_BROWSE_CACHE_NOT_WRITTEN,  // followed by the list cache's name
    // Windows (help, calendar, calculator, the confirmation) whose screen
    // cannot be saved: {1} the folder, {2} the status, {3} its cause.
    TEXT_WINDOW_NOT_SAVED,
    // Calendar and calculator.
    TEXT_CALENDAR_WEEKDAYS,  // the calendar's weekday header, Monday first
    MODULE_TEXT_COUNT
};

// The text in the session's language.
const std::string& moduleText(ModuleTextId id);
// The text in the given language (Language of session/session.h).
const std::string& moduleText(ModuleTextId id, int language);

// The text with each placeholder "{1}" to "{9}" replaced by the value of that
// number (the first value for "{1}"), so that every language places the
// numbers and names where its word order wants them. Values go in as they
// are: a "{2}" inside a value is not replaced again. A placeholder without a
// value stays as it is.
std::string fillText(const std::string& text, const std::vector<std::string>& values);

// The cause of a record manager status (recman.h) in words, in the session's
// language; a status it does not name is "an error of the record manager".
const std::string& recordManagerCause(int status);
// The cause of a file status (platform/files.h) in words, in the session's
// language.
const std::string& fileStatusCause(int status);
