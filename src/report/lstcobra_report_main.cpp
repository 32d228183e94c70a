// lstcobra-report: the collections listing without the form, for scripted
// and scheduled listings. Same installation and session environment as the
// module (QUBROOT, QUBEXE, QUBTMP...); writes the print file exactly as the
// module does and, with --print, starts the print program on it.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"
#include "print/printfile.h"
#include "records/recordui.h"
#include "report/collections.h"
#include "report/listing.h"
#include "session/session.h"
#include "text/dates.h"
#include "text/module_texts.h"
#include "text/packed.h"

namespace {

// Texts for the terminal: the module's code page 850 texts in UTF-8.
void put(FILE* to, const std::string& cp850) { std::fputs(platform::cp850ToUtf8(cp850).c_str(), to); }

int refuse(const std::string& why) {
    put(stderr, "lstcobra-report: " + why + "\n" + moduleText(TEXT_REPORT_TRY_HELP) + "\n");
    return 2;
}

// Whole seconds from 0 to a day, as typed; -1 for anything else.
int waitSeconds(const std::string& text) {
    if (text.empty() || text.size() > 5) return -1;
    int seconds = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        seconds = seconds * 10 + (c - '0');
    }
    return seconds <= 86400 ? seconds : -1;
}

bool validBuildingCode(const std::string& code) {
    if (code.empty() || code.size() > 4) return false;
    for (char c : code)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The session first: every text below is in its language (Catalan
    // without one).
    startSession();
    std::string from, to, first, last;
    bool print = false;
    int wait = -1;  // as the module: until the file is free
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = platform::utf8ToCp850(argv[++i]);
            return true;
        };
        if (a == "--help" || a == "-h") {
            put(stdout, moduleText(TEXT_REPORT_USAGE));
            return 0;
        } else if (a == "--print") {
            print = true;
        } else if (a == "--wait") {
            std::string seconds;
            if (!value(seconds)) return refuse(a + moduleText(TEXT_REPORT_NEEDS_SECONDS));
            wait = waitSeconds(seconds);
            if (wait < 0) return refuse("'" + seconds + "'" + moduleText(TEXT_REPORT_INVALID_SECONDS));
        } else if (a == "--from" || a == "--to") {
            if (!value(a == "--from" ? from : to)) return refuse(a + moduleText(TEXT_REPORT_NEEDS_DATE));
        } else if (a == "--first-building" || a == "--last-building") {
            if (!value(a == "--first-building" ? first : last)) return refuse(a + moduleText(TEXT_REPORT_NEEDS_CODE));
        } else {
            return refuse(moduleText(TEXT_REPORT_UNKNOWN_ARGUMENT) + "'" + platform::utf8ToCp850(a) + "'");
        }
    }
    if (from.empty() || to.empty()) return refuse(moduleText(TEXT_REPORT_BOTH_DATES));
    if (first.empty() || last.empty()) return refuse(moduleText(TEXT_REPORT_BOTH_BUILDINGS));

    if (!session.rootDir.empty()) platform::changeDirectory(session.rootDir);

    if (isInvalidDateText(from)) return refuse("'" + from + "'" + moduleText(TEXT_REPORT_INVALID_DATE));
    if (isInvalidDateText(to)) return refuse("'" + to + "'" + moduleText(TEXT_REPORT_INVALID_DATE));
    if (!validBuildingCode(first)) return refuse("'" + first + "'" + moduleText(TEXT_REPORT_INVALID_CODE));
    if (!validBuildingCode(last)) return refuse("'" + last + "'" + moduleText(TEXT_REPORT_INVALID_CODE));

    ReportParams params;
    params.dateFrom = parseDate(from);
    params.dateTo = parseDate(to);
    params.buildingFrom = packDottedCode("0" + first);
    params.buildingTo = packDottedCode("0" + last);
    if (params.dateFrom > params.dateTo) return refuse(moduleText(TEXT_REPORT_DATES_INVERTED));
    if (params.buildingFrom > params.buildingTo) return refuse(moduleText(TEXT_REPORT_BUILDINGS_INVERTED));
    reportParams = params;

    recordMessagesOnStderr = true;
    recordMessagesProgram = "lstcobra-report";
    lockWaitLimitMs = wait < 0 ? -1 : wait * 1000;
    std::string message;
    // A settings file that is there but cannot be read is a broken terminal.
    if (!settingsFilesReadable(&message)) {
        put(stderr, "lstcobra-report: " + message + "\n");
        return 1;
    }

    std::int16_t dataStatus = 0;
    openDataFiles(dataStatus);
    ListingResult result = produceListing(print ? PRINT_PROGRAM_PLAIN : PRINT_PROGRAM_NONE, &message);
    closeDataFiles(dataStatus);
    if (result != LISTING_DONE) {
        put(stderr, "lstcobra-report: " + message + "\n");
        return result == LISTING_PRINTER_FAILED ? 3 : 1;
    }
    // What was done, on one line: receipts, pages and where the listing is.
    put(stdout, "lstcobra-report: " + std::to_string(reportState.receipts) + moduleText(TEXT_REPORT_RECEIPTS) +
                    ", " + std::to_string(reportState.page) + moduleText(TEXT_REPORT_PAGES) +
                    moduleText(TEXT_REPORT_WRITTEN_TO) +
                    platform::shownPath(printFilePath()) + "\n");
    return 0;
}
