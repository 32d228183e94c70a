// listingprobe: the module's listing steps on the console, without the form:
// draws a stand-in for the form, writes the listing of the given range,
// hands the terminal to the print program and, when it ends, shows the
// result under the stand-in (which must be on the screen again).
//   listingprobe FROM TO FIRST-BUILDING LAST-BUILDING
#include <string>

#include "input/keys.h"
#include "platform/system.h"
#include "report/collections.h"
#include "report/listing.h"
#include "screen/console.h"
#include "session/session.h"
#include "text/dates.h"
#include "text/packed.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    startSession();
    if (!session.rootDir.empty()) platform::changeDirectory(session.rootDir);
    std::int16_t status = 0;
    openDataFiles(status);
    reportParams.dateFrom = parseDate(argv[1]);
    reportParams.dateTo = parseDate(argv[2]);
    reportParams.buildingFrom = packDottedCode(std::string("0") + argv[3]);
    reportParams.buildingTo = packDottedCode(std::string("0") + argv[4]);

    clearScreen();
    locate(5, 10);
    print("FORMULARI DE PROVA");
    flushConsole();
    std::string message;
    ListingResult result = produceListing(PRINT_PROGRAM_ON_CONSOLE, &message);
    locate(7, 10);
    print("RESULTAT " + std::to_string(static_cast<int>(result)) + " " + message);
    flushConsole();
    waitKey();
    closeDataFiles(status);
    restoreTerminal();
    return 0;
}
