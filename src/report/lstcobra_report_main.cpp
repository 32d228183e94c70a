// lstcobra-report: the collections listing without the form, for scripted
// and scheduled listings. Same installation and session environment as the
// module (QUBROOT, QUBEXE, QUBTMP...); writes the print file exactly as the
// module does and, with --print, starts the print program on it.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/system.h"
#include "records/recordui.h"
#include "report/collections.h"
#include "report/listing.h"
#include "session/session.h"
#include "text/dates.h"
#include "text/packed.h"

namespace {

const char USAGE[] =
    "usage: lstcobra-report --from DATE --to DATE --first-building CODE --last-building CODE [--print]\n"
    "\n"
    "Writes the listing of receipts collected and returned between the two\n"
    "collection dates (both included) for the buildings from the first code to\n"
    "the last one, into the terminal's print file (QUBTMP + qubprint.tmp), as\n"
    "the LSTCOBRA form does. With --print the print program (QUBEXE + QUBPRINT)\n"
    "is started on it afterwards.\n"
    "\n"
    "  DATE   as typed on the form: DDMMYY, DDMMYYYY or D/M/YYYY (also . or -)\n"
    "  CODE   a building code of up to 4 digits\n"
    "\n"
    "Exit codes: 0 done, 1 a data file or the print file could not be used,\n"
    "2 invalid arguments, 3 the print program could not be started.\n";

int refuse(const std::string& why) {
    std::fprintf(stderr, "lstcobra-report: %s\n", why.c_str());
    std::fprintf(stderr, "Try 'lstcobra-report --help'.\n");
    return 2;
}

bool validBuildingCode(const std::string& code) {
    if (code.empty() || code.size() > 4) return false;
    for (char c : code)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string from, to, first, last;
    bool print = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = platform::utf8ToCp850(argv[++i]);
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--print") {
            print = true;
        } else if (a == "--from") {
            if (!value(from)) return refuse("--from needs a date");
        } else if (a == "--to") {
            if (!value(to)) return refuse("--to needs a date");
        } else if (a == "--first-building") {
            if (!value(first)) return refuse("--first-building needs a building code");
        } else if (a == "--last-building") {
            if (!value(last)) return refuse("--last-building needs a building code");
        } else {
            return refuse("unknown argument '" + a + "'");
        }
    }
    if (from.empty() || to.empty()) return refuse("both --from and --to are needed");
    if (first.empty() || last.empty()) return refuse("both --first-building and --last-building are needed");

    startSession();
    if (!session.rootDir.empty()) platform::changeDirectory(session.rootDir);

    if (isInvalidDateText(from)) return refuse("'" + platform::cp850ToUtf8(from) + "' is not a valid date");
    if (isInvalidDateText(to)) return refuse("'" + platform::cp850ToUtf8(to) + "' is not a valid date");
    if (!validBuildingCode(first))
        return refuse("'" + platform::cp850ToUtf8(first) + "' is not a building code (up to 4 digits)");
    if (!validBuildingCode(last))
        return refuse("'" + platform::cp850ToUtf8(last) + "' is not a building code (up to 4 digits)");

    ReportParams params;
    params.dateFrom = parseDate(from);
    params.dateTo = parseDate(to);
    params.buildingFrom = packDottedCode("0" + first);
    params.buildingTo = packDottedCode("0" + last);
    if (params.dateFrom > params.dateTo) return refuse("the first date is after the last one");
    if (params.buildingFrom > params.buildingTo) return refuse("the first building is after the last one");
    reportParams = params;

    recordMessagesOnStderr = true;
    std::int16_t dataStatus = 0;
    openDataFiles(dataStatus);
    std::string message;
    ListingResult result = produceListing(print ? PRINT_PROGRAM_PLAIN : PRINT_PROGRAM_NONE, &message);
    closeDataFiles(dataStatus);
    if (result != LISTING_DONE) {
        std::fprintf(stderr, "lstcobra-report: %s\n", platform::cp850ToUtf8(message).c_str());
        return result == LISTING_PRINTER_FAILED ? 3 : 1;
    }
    return 0;
}
