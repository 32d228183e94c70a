// QUBPRINT's own texts, in the session's language (code page 850).
#pragma once
#include <string>

namespace qubprint {

enum MessageId {
    MSG_PAGE,            // "Pàgina"
    MSG_OF,              // "de"
    MSG_KEYS,            // key hints of the status line, "|" between them, most useful first
    MSG_PROMPT_PDF,
    MSG_PROMPT_TEXT,
    MSG_PROMPT_SHEET,    // asks the spreadsheet's file name (.xlsx or .csv)
    MSG_SHEET_NAME,      // the worksheets' name (a number follows from the second on)
    MSG_TOTAL_WORD,      // a row that starts with it is a totals row (bold)
    MSG_PROMPT_PRINTER,
    MSG_SAVED,           // followed by the file name
    MSG_PRINTED,         // followed by the printer name
    MSG_CANNOT_WRITE,    // followed by the file name
    MSG_PDF_FAILED,
    MSG_NO_SPOOLER,
    MSG_SPOOLER_FAILED,  // followed by the printer name
    MSG_MISSING_FILE,    // followed by the file name
    MSG_UNREADABLE_FILE, // followed by the file name
    MSG_EMPTY,
    MSG_SKIPPED,         // preceded by a count
    MSG_NO_DEVICE,
    MSG_DEFAULT_PRINTER,
    MSG_WORKING,
    MSG_NO_TERMINAL,
    MSG_REPLACE,         // preceded by the file name; asks Yes/No
    MSG_YES_LETTER,      // the key that answers Yes to MSG_REPLACE
    MSG_NO_LETTER,       // the key that answers No
    MSG_PROMPT_FIND,     // asks the text to find forwards
    MSG_PROMPT_FIND_BACK,
    MSG_NOT_FOUND,       // followed by the text
    MSG_PROMPT_GOTO,
    MSG_NO_SUCH_PAGE,    // followed by the number
    MSG_PROGRESS,        // followed by "n de m"
    MSG_ESC_CANCELS,
    MSG_CANCELLED,
    MSG_NO_FONT,
    MSG_HELP_TITLE,
    MSG_VIEWER_KEYS,     // the viewer's keys, one per line ("\n" between them)
    MSG_HELP_CLOSE,      // status line while the help is shown
    MSG_HELP,            // --help: usage, what it does, exit codes
    MSG_UNKNOWN_ARGUMENT, // followed by the argument
    MSG_COUNT
};

// 0 Catalan, 1 Spanish, 2 Galician-Portuguese, 3 Aranese.
void setMessageLanguage(int language);
const std::string& message(MessageId id);

}  // namespace qubprint
