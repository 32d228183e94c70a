// LSTCOBRA: the listing of receipts collected and returned between two dates
// for a range of buildings. Takes no arguments; always ends with exit code 0.
#include <string>

#include "forms/form.h"
#include "input/keys.h"
#include "platform/system.h"
#include "records/recordui.h"
#include "report/browse_hooks.h"
#include "report/listing.h"
#include "report/report_form.h"
#include "screen/console.h"
#include "session/session.h"
#include "tools/calculator.h"
#include "tools/calendar.h"

int main() {
    cursorOff();
    startSession();
    if (!session.rootDir.empty()) platform::changeDirectory(session.rootDir);

    std::string message;
    if (!settingsFilesReadable(&message)) {
        // A settings file that is there but cannot be read (a FIFO, a
        // directory...) is a broken terminal: the user reads which one.
        showRecordMessage(message, 12);
        waitForKeyAfterBell();
        removeRecordMessage();
        endProgramWithTerminalRestored();
    }

    std::int16_t formStatus = FORM_LOADED;
    loadFormFile(formStatus, &message);
    if (formStatus != FORM_LOADED) {
        // Without its form the module cannot do its work: the user reads
        // why, and the data files are left alone.
        showRecordMessage(message, 12);
        waitForKeyAfterBell();
        removeRecordMessage();
        endProgramWithTerminalRestored();
    }
    formCheck = checkReportForm;
    requireFormConsoleSize();
    installBrowseHooks();
    calculatorPopup = showCalculator;
    calendarPopup = showCalendar;

    std::int16_t dataStatus = 0;
    openDataFiles(dataStatus);
    if (!checkBrowseKeys(&message)) {
        // A list over a key its file lacks would only show nothing: the form
        // file is named instead, as for its other faults.
        showRecordMessage(message, 12);
        waitForKeyAfterBell();
        removeRecordMessage();
        closeDataFiles(dataStatus);
        endProgramWithTerminalRestored();
    }
    runReportLoop();
    closeDataFiles(dataStatus);
    restoreTerminal();
    return 0;
}
