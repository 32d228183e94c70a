// LSTCOBRA: the listing of receipts collected and returned between two dates
// for a range of buildings. Takes no arguments; always ends with exit code 0.
#include "input/keys.h"
#include "platform/system.h"
#include "report/listing.h"
#include "screen/console.h"
#include "session/session.h"
#include "tools/calculator.h"
#include "tools/calendar.h"

int main() {
    cursorOff();
    startSession();
    if (!session.rootDir.empty()) platform::changeDirectory(session.rootDir);
    calculatorPopup = showCalculator;
    calendarPopup = showCalendar;
    std::int16_t dataStatus = 0;
    openDataFiles(dataStatus);
    closeDataFiles(dataStatus);
    restoreTerminal();
    return 0;
}
