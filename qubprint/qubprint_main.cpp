// QUBPRINT, the suite's print program. Started by a module with no
// arguments after it has closed the print file: reads tempDir + "qubprint.tmp"
// and, by the device named in its first record, shows the listing on the
// terminal, saves it as PDF or text, or sends it to a printer.
//
// Exit codes: 0 done; 1 the print file is missing or unreadable, or there is
// no terminal for the viewer; 2 the output could not be written; 3 no print
// spooler; 4 the spooler refused the job; 5 invalid arguments (--help tells
// what it does).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "layout.h"
#include "messages.h"
#include "output.h"
#include "sheet.h"
#include "input/keys.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"
#include "screen/console.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "session/session.h"
#include "viewer.h"
#include "viewer_terminal.h"

using namespace qubprint;

namespace {

void say(const std::string& cp850) {
    std::string text = platform::cp850ToUtf8(cp850) + "\n";
    std::fputs(("QUBPRINT: " + text).c_str(), stderr);
}

// A failure the user must see: on standard error and, when QUBPRINT runs on
// a terminal (started by a module), in a message box until a key is pressed,
// since the module draws its form again right afterwards.
void tellUser(const std::string& cp850) {
    say(cp850);
    if (!isatty(0) || !isatty(1) || !consoleIsTerminal()) return;
    cursorOff();
    setColour("n");
    if (showMessageBox(12, cp850)) {
        waitKey();
        popWindow();
    }
    restoreTerminal();
}

void reportSkipped(const PrintDocument& doc) {
    if (doc.skippedRecords > 0) say(std::to_string(doc.skippedRecords) + message(MSG_SKIPPED));
}

int outputFailure(int rc, const std::string& what) {
    switch (rc) {
    case OUTPUT_NO_SPOOLER: tellUser(message(MSG_NO_SPOOLER)); return 3;
    case OUTPUT_SPOOLER_FAILED: tellUser(message(MSG_SPOOLER_FAILED) + what); return 4;
    case OUTPUT_PDF_FAILED: tellUser(message(MSG_PDF_FAILED)); return 2;
    case OUTPUT_NO_FONT: tellUser(message(MSG_NO_FONT)); return 2;
    default: tellUser(message(MSG_CANNOT_WRITE) + platform::shownPath(what)); return 2;
    }
}

// A file written for the module (DEVICE naming a .pdf, .txt, .xlsx or .csv) shows its
// progress in a message box on the module's terminal a few times a second,
// since a long listing takes a while.
struct BoxProgress {
    bool started = false;  // the terminal taken (only once there is something to show)
    bool shown = false;
    std::int64_t last = 0;
};

bool showBoxProgress(long pagesWritten, void* context) {
    BoxProgress& p = *static_cast<BoxProgress*>(context);
    std::int64_t now = platform::steadyMilliseconds();
    if (now - p.last < PROGRESS_INTERVAL_MS) return true;
    p.last = now;
    if (!p.started) {
        if (!consoleIsTerminal()) return true;
        p.started = true;
        cursorOff();
        setColour("n");
    }
    if (p.shown) popWindow();
    p.shown = showMessageBox(12, message(MSG_PROGRESS) + std::to_string(pagesWritten));
    flushConsole();
    return true;
}

// Not a PDF: text or a spreadsheet, as the file name ends.
int writeFileOutput(PrintDocument& doc, bool pdf, const std::string& path, long* pages) {
    BoxProgress progress;
    progress.last = platform::steadyMilliseconds();
    OutputProgress procedure = isatty(0) && isatty(1) ? showBoxProgress : nullptr;
    DeviceKind kind = pdf ? DEVICE_PDF : deviceKind(path);
    int rc = kind == DEVICE_PDF    ? writePdfFile(doc, path, pages, procedure, &progress)
             : kind == DEVICE_TEXT ? writeTextFile(doc, path, pages, procedure, &progress)
                                   : writeSheetFile(doc, path, kind == DEVICE_CSV ? SHEET_CSV : SHEET_XLSX, pages,
                                                    procedure, &progress);
    if (progress.shown) popWindow();
    if (progress.started) restoreTerminal();
    return rc;
}

int showOnTerminal(PrintDocument& doc) {
    const int normal[2] = {session.colourTable[1][0], session.colourTable[1][1]};
    const int status[2] = {session.colourTable[2][0], session.colourTable[2][1]};
    return runTerminalViewer(doc, session.tempDir, normal, status);
}

}  // namespace

int main(int argc, char** argv) {
    startSession();
    setMessageLanguage(sessionLanguage());
    // Started by a module without arguments; --help says what it does.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(platform::cp850ToUtf8(message(MSG_HELP)).c_str(), stdout);
            return 0;
        }
        say(message(MSG_UNKNOWN_ARGUMENT) + platform::utf8ToCp850(a));
        std::fputs(platform::cp850ToUtf8(message(MSG_HELP)).c_str(), stderr);
        return 5;
    }
    const std::string printFile = session.tempDir + PRINT_FILE_NAME;

    PrintDocument doc;
    int open = openPrintDocument(doc, printFile);
    if (open != OPEN_OK) {
        tellUser(message(open == OPEN_MISSING ? MSG_MISSING_FILE : MSG_UNREADABLE_FILE) + platform::shownPath(printFile));
        return 1;
    }
    if (!doc.deviceFound) say(message(MSG_NO_DEVICE));
    std::string device = doc.device;
    long pages = 0;
    int rc = OUTPUT_OK;
    switch (deviceKind(device)) {
    case DEVICE_SCREEN: {
        int viewer = showOnTerminal(doc);
        if (viewer == 1) say(message(MSG_NO_TERMINAL));
        return viewer;
    }
    case DEVICE_PDF:
    case DEVICE_TEXT:
    case DEVICE_XLSX:
    case DEVICE_CSV: {
        std::string path = resolveOutputPath(device, session.tempDir);
        rc = writeFileOutput(doc, deviceKind(device) == DEVICE_PDF, path, &pages);
        reportSkipped(doc);
        if (rc != OUTPUT_OK) return outputFailure(rc, path);
        if (pages == 0) say(message(MSG_EMPTY));
        return 0;
    }
    case DEVICE_PRINTER: {
        int spoolerExit = 0;
        rc = printListing(doc, device, session.tempDir, &spoolerExit);
        reportSkipped(doc);
        if (rc == OUTPUT_NOTHING_TO_PRINT) {
            say(message(MSG_EMPTY));
            return 0;
        }
        if (rc != OUTPUT_OK) return outputFailure(rc, normalisedDevice(device));
        return 0;
    }
    }
    return 0;
}
