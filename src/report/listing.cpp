#include "report/listing.h"

#include <cerrno>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/turns.h"
#include "print/printfile.h"
#include "records/datafiles.h"
#include "records/recordmanager.h"
#include "records/recordui.h"
#include "records/serverwait.h"
#include "report/collections.h"
#include "screen/console.h"
#include "session/session.h"
#include "session/settings.h"
#include "text/module_texts.h"

namespace {

std::string failureText(ListingResult result) {
    switch (result) {
        case LISTING_NOT_CREATED:
        case LISTING_INCOMPLETE: return moduleText(TEXT_PRINT_FILE_NOT_WRITTEN);
        case LISTING_PRINTER_FAILED: return moduleText(TEXT_PRINT_PROGRAM_FAILED);
        case LISTING_READ_FAILED:
        default: return std::string();
    }
}

// The status in brackets and its cause in words.
std::string withCause(int status, const std::string& cause) {
    return " (" + std::to_string(status) + "): " + cause;
}

// A program that could not be started: errno-style codes.
std::string startCause(int code) {
    switch (code) {
        case ENOENT: case ENOTDIR: return moduleText(TEXT_CAUSE_NOT_FOUND);
        case EACCES: case EPERM: return moduleText(TEXT_CAUSE_NO_PERMISSION);
        default: return moduleText(TEXT_CAUSE_NOT_A_PROGRAM);
    }
}

}  // namespace

bool settingsFilesReadable(std::string* message) {
    if (settingsFault.fileName.empty()) return true;
    if (message != nullptr)
        *message = moduleText(TEXT_SETTINGS_FILE_UNREADABLE) + platform::shownPath(settingsFault.fileName) +
                   withCause(settingsFault.status, fileStatusCause(settingsFault.status));
    return false;
}

void openDataFiles(std::int16_t& status) {
    // A data file on a database server that keeps the program waiting shows
    // it as a lock wait does, from the open on.
    installServerWait();
    openRecordFile(FILE_FINQUES, session.rootDir + "DADES\\FinquesV", BuildingRecord, RECORD_BUFFER_SIZE, status);
    openRecordFile(FILE_DEPARTA, session.rootDir + "DADES\\DepartaV", UnitRecord, RECORD_BUFFER_SIZE, status);
    openRecordFile(FILE_COBRAM, session.rootDir + "DADES\\CobramV", CollectionRecord, RECORD_BUFFER_SIZE, status);
}

void closeDataFiles(std::int16_t& status) {
    // Sequential files are opened and closed by each use: none is left open here.
    resetRecordFiles(status);
}

namespace {

// Where the listings of this machine stand in line, or empty for none.
std::string listingLinePath() {
    const std::string chosen = platform::getEnv("LSTCOBRA_LISTING_LINE");
    if (chosen == "off") return std::string();
    if (!chosen.empty()) return platform::hostPath(chosen);
    const std::string temp = platform::getEnv("TMPDIR");
    return platform::hostPath(temp.empty() ? "/tmp" : temp) + "/lstcobra-listings.line";
}

// The print file written whole from the data files.
ListingResult writeListing(std::string* message) {
    const std::string printFile = printFilePath();
    if (platform::FileStatus s = openPrintFile(session.outputDevice); s != platform::FILE_OK) {
        // An earlier listing may still be in the file: it must not be printed
        // as if it were this one. The open's failure is the one reported.
        static_cast<void>(closePrintFile());
        if (message) *message = failureText(LISTING_NOT_CREATED) + platform::shownPath(printFile) + withCause(s, fileStatusCause(s));
        return LISTING_NOT_CREATED;
    }
    selectCurrency("p");
    holdRecordPicture(true);
    runCollectionsReport();
    holdRecordPicture(false);
    selectCurrency("");
    const platform::FileStatus closed = closePrintFile();
    if (reportState.failedStatus != 0) {
        // What was written stays in the print file without totals; it is
        // not handed to the print program as a listing.
        if (message) *message = recordErrorMessage(reportState.failedFile, reportState.failedStatus);
        return LISTING_READ_FAILED;
    }
    if (closed != platform::FILE_OK) {
        if (message) *message = failureText(LISTING_INCOMPLETE) + platform::shownPath(printFile) + withCause(closed, fileStatusCause(closed));
        return LISTING_INCOMPLETE;
    }
    return LISTING_DONE;
}

}  // namespace

ListingResult produceListing(PrintProgramMode mode, std::string* message) {
    // Listings of the machine read their files in turn, as many at once as
    // it has processors: more at once would only share the processors, each
    // taking longer and all of them together doing less. A wait the user
    // gives up writes nothing; one that runs out of the program's limit
    // goes ahead without its turn. A wait for a held file or a server gives
    // the turn back (records/recordui.h).
    const std::string line = listingLinePath();
    if (!line.empty() && takeListingTurn(line) == platform::TURN_GIVEN_UP) {
        const bool byUser = lockWaitGivenUpByUser;
        lockWaitGivenUp = lockWaitGivenUpByUser = false;
        if (byUser) return LISTING_GIVEN_UP;
    }
    const ListingResult written = writeListing(message);
    giveListingTurnBack();
    if (written != LISTING_DONE) return written;
    if (mode == PRINT_PROGRAM_NONE) return LISTING_DONE;

    const std::string program = session.exeDir + "QUBPRINT";
    int exitCode = 0;
    int started = mode == PRINT_PROGRAM_ON_CONSOLE ? runProgramOnConsole({program}, &exitCode)
                                                   : platform::runProgram({program}, &exitCode);
    if (started != 0) {
        if (message) *message = failureText(LISTING_PRINTER_FAILED) + platform::shownPath(program) + withCause(started, startCause(started));
        return LISTING_PRINTER_FAILED;
    }
    return LISTING_DONE;
}
