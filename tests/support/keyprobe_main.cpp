// A small program for the end-to-end tests of the console on a real
// terminal.
//
//   keyprobe keys LOGFILE     shows "READY", then appends the code of every
//                             key or click (waitKey) to LOGFILE, one
//                             hexadecimal code a line; Ctrl+Q ends it.
//   keyprobe screen TEMPDIR   draws colours, accents and frames, then
//                             reads keys: p pushes a window, o pops it,
//                             c runs a child program, l a long one
//                             (its process id in TEMPDIR/child.pid), h shows help
//                             (AJUDA\TEST.HLP), y copies a text to the
//                             clipboard, Ctrl+V shows the clipboard, q ends.
// Both write their process id to TEMPDIR/LOGFILE + ".pid" and print "BYE"
// on the normal screen when they end normally.
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "input/console_input.h"
#include "input/keys.h"
#include "screen/console.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "session/session.h"

namespace {

void writePid(const std::string& path) {
    std::ofstream out(path + ".pid");
    out << ::getpid() << "\n";
}

std::string hex(KeyCode code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(static_cast<std::uint16_t>(code)));
    return buf;
}

int runKeys(const std::string& logPath) {
    writePid(logPath);
    setConsoleColours(7, 0);
    clearScreen();
    cursorOn();
    locate(1, 1);
    print("READY");
    int count = 0;
    for (;;) {
        KeyCode code = waitKey();
        {
            std::ofstream log(logPath, std::ios::app);
            log << hex(code) << "\n";
        }
        ++count;
        locate(2, 1);
        print("KEYS " + std::to_string(count) + " LAST " + hex(code) + "      ");
        if (code == 0x11) break;
    }
    return 0;
}

void drawDemo() {
    setColour("n");
    clearScreen();
    locate(1, 1);
    print("READY");
    // the sixteen colours, each as a foreground on black and as a background
    for (int c = 0; c < 16; ++c) {
        locate(2, static_cast<std::int16_t>(1 + 3 * c));
        setConsoleColours(static_cast<std::int16_t>(c), 0);
        print("F" + std::string(1, "0123456789ABCDEF"[c]));
        locate(3, static_cast<std::int16_t>(1 + 3 * c));
        setConsoleColours(c == 0 ? 7 : 0, static_cast<std::int16_t>(c));
        print("B" + std::string(1, "0123456789ABCDEF"[c]));
    }
    setColour("n");
    locate(4, 1);
    // ADREÇA, PÀGINA, Ñ, the euro sign, box drawing
    print("ADRE\x80" "A P\xb7GINA \xa5 \xd5 \xda\xc4\xbf\xc9\xcd\xbb\xb3\xba");
    locate(6, 1);
    print("BASE LINE 6 ...................................................");
    locate(12, 1);
    print("BASE LINE 12 ..................................................");
}

int runScreen(const std::string& tempDir) {
    session.tempDir = tempDir + "\\";
    const int table[5][2] = {{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j) session.colourTable[i][j] = static_cast<std::int16_t>(table[i][j]);
    writePid(tempDir + "/screen");
    cursorOff();
    drawDemo();
    for (;;) {
        KeyCode code = waitKey();
        if (code == 'q') break;
        if (code == 'p') {
            setColour("+rh");
            pushWindow(5, 10, 14, 50);
            drawWindowFrame(FRAME_DOUBLE);
            locateInWindow(2, 3);
            print("POPUP WINDOW");
        } else if (code == 'o') {
            popWindow();
            setColour("-");
        } else if (code == 'm') {
            showMessageBox(12, "MESSAGE BOX TEXT");
        } else if (code == 'c') {
            int exitCode = 0;
            if (runProgramOnConsole({"/bin/sh", "-c", "echo CHILD OUTPUT; sleep 2"}, &exitCode) != 0) print("NO CHILD");
        } else if (code == 'l') {
            int exitCode = 0;
            if (runProgramOnConsole({"/bin/sh", "-c", "echo $$ > '" + tempDir + "/child.pid'; echo LONG CHILD; exec sleep 60"},
                                    &exitCode) != 0)
                print("NO CHILD");
        } else if (code == 'h') {
            showHelp("TEST");
        } else if (code == 'y') {
            setClipboardText("ADRE\x80" "A 12,50 \xd5");
        } else if (code == 22) {
            locate(20, 1);
            print("PASTED [" + clipboardText() + "]");
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: keyprobe keys LOGFILE | keyprobe screen TEMPDIR\n");
        return 2;
    }
    std::string mode = argv[1];
    int rc = mode == "keys" ? runKeys(argv[2]) : runScreen(argv[2]);
    restoreTerminal();
    std::printf("BYE\n");
    return rc;
}
