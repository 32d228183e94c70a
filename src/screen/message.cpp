/*
 * Shows framed message boxes and the help of a topic on the console, on top of the window stack of
 * screen/screen.h. showMessageBox lays the text out in lines of MESSAGE_WIDTH, sizes a box around
 * the widest line and pushes it as a window that the caller pops. When a window cannot be saved,
 * showWindowNotSaved draws its box without pushing, keeps the cells under it in memory and paints
 * them back after a key. showHelp either starts the HTML help on the WIN platform or runs a text
 * viewer that pages through the fixed-length records of the help file with showHelpLine.
 */
#include "screen/message.h"

#include <vector>

#include "input/keys.h"
#include "platform/system.h"
#include "screen/console_internal.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/module_texts.h"
#include "text/packed.h"

const char* const HELP_INDEX_TOPIC = "ZIVOLANT";

namespace {

// Control bytes inside a help line: they switch colours and take no column.
constexpr unsigned char HELP_HIGHLIGHT = 30;
constexpr unsigned char HELP_UNDERLINE = 31;
constexpr unsigned char HELP_REVERSE = 16;

// Draws count consecutive help lines, line firstLine on interior row firstRow and onward, as one
// batch so that the page appears at once.
void showLines(HelpFile& help, std::int16_t firstRow, long firstLine, long count) {
    beginConsoleBatch();
    for (long k = 0; k < count; ++k) showHelpLine(help, static_cast<std::int16_t>(firstRow + k), firstLine + k);
    endConsoleBatch();
}

void runTextViewer(const std::string& topic) {
    // The viewer's window spans rows 4 to screenRows()-3 across the whole width, and its frame
    // takes two rows: 25 rows give a window from 4 to 22 and pages of 17 lines.
    std::int16_t top = 4, left = 1, bottom = static_cast<std::int16_t>(screenRows() - 3), right = screenColumns();
    long pageLines = bottom - top - 1;
    // A console too small for even one line of help shows nothing.
    if (pageLines < 1 || right < 4) return;

    HelpFile help;
    help.recordLength = HELP_RECORD_LENGTH;
    help.open = platform::openFile(help.file, helpFileName(topic, ".HLP"), platform::ACCESS_READ,
                                   platform::SHARE_READ_WRITE) == 0;
    if (help.open) {
        std::int64_t size = 0;
        platform::fileSize(help.file, &size);
        // Rounds to the nearest whole record: 200 bytes give (200+40)/80 = 3 lines, so a last
        // partial record counts only when it holds at least 40 bytes.
        help.lineCount = static_cast<long>((size + help.recordLength / 2) / help.recordLength);
    }

    // The frame is drawn in colour entry 0 and the text in entry 1; the + pushes the caller's
    // colour, which the final "-" restores.
    setColour("+h");
    bool pushed = pushWindow(top, left, bottom, right);
    if (pushed) drawWindowFrame(FRAME_DOUBLE);
    setColour("n");
    // Only a failure with a file status names the save file; a rectangle refused for its
    // coordinates leaves windowSaveStatus at 0 and shows nothing.
    if (!pushed && windowSaveStatus != 0) showWindowNotSaved();
    if (pushed) {
        // o is always the number of the line just below the page, so the page shows lines o-P to
        // o-1; a file that could not be opened gives T 0, and then only Escape and F1 do anything.
        const long P = pageLines, T = help.lineCount;
        auto scroll = [&](long n) {
            // scrollRegion adds one to each corner, so the window's corners minus the frame scroll
            // exactly the interior rows and columns.
            scrollRegion(windowTop, windowLeft, static_cast<std::int16_t>(windowBottom - 2),
                         static_cast<std::int16_t>(windowRight - 2), static_cast<std::int16_t>(n));
        };
        showLines(help, 1, 1, P);
        long o = P + 1;
        for (;;) {
            KeyCode key = readConsoleKey();
            if (key == KC_ESCAPE) break;
            // F1 opens the index as a nested viewer with its own window; inside the index F1 is
            // ignored, so the nesting goes one level deep.
            if (key == KC_F1 && topic != HELP_INDEX_TOPIC) {
                runTextViewer(HELP_INDEX_TOPIC);
            } else if (key == KC_DOWN && T >= o) {
                scroll(1);
                showHelpLine(help, static_cast<std::int16_t>(P), o);
                ++o;
            } else if (key == KC_UP && o - P > 1) {
                --o;
                scroll(-1);
                showHelpLine(help, 1, o - P);
            } else if (key == KC_PGDN && T >= o) {
                scroll(P);
                if (o + P - 1 > T) o = T - P + 1;
                showLines(help, 1, o, P);
                o += P;
            } else if (key == KC_PGUP && o - P - 1 > 0) {
                scroll(-P);
                if (o - 2 * P < 1) o = 2 * P;
                showLines(help, 1, o - 2 * P + 1, P);
                o = o - P + 1;
            } else if (key == KC_HOME && o - P - 1 > 0) {
                scroll(-P);
                showLines(help, 1, 1, P);
                o = P + 1;
            } else if (key == KC_END && T >= o) {
                scroll(P);
                // End needs T >= o, so T is above P here and the last page holds exactly P lines.
                o = T - P + 1;
                showLines(help, 1, o, T - o + 1);
                o = T + 1;
            }
        }
    }
    // The file is closed even when no window could be pushed.
    if (help.open) platform::closeFile(help.file);
    if (pushed) popWindow();
    setColour("-");
}

// A message box's place and lines: the text laid out in lines of 76, the
// widest line deciding the width.
struct MessageBoxLayout {
    long top = 0, left = 0, bottom = 0, right = 0;
    std::vector<std::string> lines;
};

// Returns false only when the box is taller than the screen; the horizontal fit is left to
// pushWindow, or to the check in showWindowNotSaved. The laid-out text is taken as whole lines of
// MESSAGE_WIDTH, so its length divided by 76 is the line count.
bool layoutMessageBox(std::int16_t row, const std::string& text, MessageBoxLayout& box) {
    std::string laidOut = text;
    layoutParagraph(laidOut, 0, MESSAGE_WIDTH, "i");
    long lines = static_cast<long>(laidOut.size()) / MESSAGE_WIDTH;
    // The box is centred on row with one frame row above and below: row 12 and 3 lines give rows 8
    // to 12, with the text on 9 to 11. A box that runs off the bottom is moved up.
    box.top = row - (lines + 1) / 2 - 2;
    if (box.top < 1) box.top = 1;
    box.bottom = box.top + lines + 1;
    if (box.bottom > screenRows()) {
        box.bottom = screenRows();
        box.top = box.bottom - lines - 1;
    }
    if (box.top < 1) return false;
    for (long k = 0; k < lines; ++k) {
        box.lines.push_back(
            withoutTrailingBlanks(laidOut.substr(static_cast<std::size_t>(k * MESSAGE_WIDTH), MESSAGE_WIDTH)));
        long n = static_cast<long>(box.lines.back().size());
        if (box.right - box.left < n + 4) {
            // A line of n characters gets a box n+4 wide centred on column 41: n 10 gives columns
            // 34 to 47, with the text on 36 to 45 between a blank on each side and the frame. A
            // shorter later line never narrows it.
            box.left = MESSAGE_CENTRE - (n + 1) / 2 - 2;
            box.right = MESSAGE_CENTRE + 1 + n / 2;
        }
    }
    return true;
}

// The box's frame and lines inside the current window.
void drawMessageBox(const MessageBoxLayout& box) {
    beginConsoleBatch();
    drawWindowFrame(FRAME_SINGLE);
    for (std::size_t k = 0; k < box.lines.size(); ++k) {
        locateInWindow(static_cast<std::int16_t>(k + 1), 2);
        print(box.lines[k]);
    }
    endConsoleBatch();
}

}  // namespace

bool showMessageBox(std::int16_t row, const std::string& text) {
    // Colour entry 2 (the R of the code) for the box, popped again before returning whether or not
    // the box shows.
    setColour("+rh");
    MessageBoxLayout box;
    if (!layoutMessageBox(row, text, box)) {
        setColour("-");
        return false;
    }
    // A box that could not be pushed is not drawn: drawing would go into
    // the window below.
    bool pushed = pushWindow(static_cast<std::int16_t>(box.top), static_cast<std::int16_t>(box.left),
                             static_cast<std::int16_t>(box.bottom), static_cast<std::int16_t>(box.right));
    if (pushed) drawMessageBox(box);
    setColour("-");
    return pushed;
}

void showWindowNotSaved() {
    const std::string text =
        fillText(moduleText(TEXT_WINDOW_NOT_SAVED),
                 {platform::shownPath(session.tempDir), std::to_string(windowSaveStatus), fileStatusCause(windowSaveStatus)});
    setColour("+rh");
    MessageBoxLayout box;
    const bool fits = layoutMessageBox(MESSAGE_ROW_CENTRE, text, box);
    if (!fits || box.left < 1 || box.right > screenColumns()) {
        setColour("-");
        beep();
        return;
    }
    // The cells under the box are kept here, since the save file is what
    // cannot be written; the window is made current for the drawing only.
    const std::int16_t savedRow = cursorRow(), savedColumn = cursorColumn();
    // Read row by row in the same order as the loop that paints them back, so under[k] matches k
    // there.
    std::vector<ConsoleCell> under;
    for (long r = box.top; r <= box.bottom; ++r)
        for (long c = box.left; c <= box.right; ++c)
            under.push_back(readCell(static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)));
    const std::int16_t depth = windowDepth, top = windowTop, left = windowLeft, bottom = windowBottom,
                       right = windowRight;
    // Stands in for a pushed window so that drawWindowFrame and locateInWindow place the box; the
    // caller's window values are put back right after, since nothing was pushed.
    windowDepth = static_cast<std::int16_t>(depth + 1);
    windowTop = static_cast<std::int16_t>(box.top);
    windowLeft = static_cast<std::int16_t>(box.left);
    windowBottom = static_cast<std::int16_t>(box.bottom);
    windowRight = static_cast<std::int16_t>(box.right);
    drawMessageBox(box);
    windowDepth = depth;
    windowTop = top;
    windowLeft = left;
    windowBottom = bottom;
    windowRight = right;
    setColour("-");
    flushConsole();

    // Keys typed before the box showed are not taken as its answer.
    beep();
    dropTypedKeys();
    readConsoleKey();

    const std::int16_t foreground = consoleForeground(), background = consoleBackground();
    beginConsoleBatch();
    std::size_t k = 0;
    for (long r = box.top; r <= box.bottom; ++r)
        for (long c = box.left; c <= box.right; ++c, ++k) {
            // Each cell returns in its own colours: the low four bits are the foreground, the high
            // four the background.
            setConsoleColours(under[k].attribute & 15, under[k].attribute >> 4);
            locate(static_cast<std::int16_t>(r), static_cast<std::int16_t>(c));
            print(std::string(1, static_cast<char>(under[k].character)));
        }
    endConsoleBatch();
    setConsoleColours(foreground, background);
    locate(savedRow, savedColumn);
    flushConsole();
}

void showHelpLine(HelpFile& help, std::int16_t row, long line) {
    setColour("n");
    bool highlight = false, underline = false, reverse = false;
    long count = 0;
    // At most 76 characters, and never past the window's right frame on a
    // console narrower than 80 columns.
    long visible = MESSAGE_WIDTH;
    // 80 columns keep the full 76; 60 columns allow 57.
    if (screenColumns() - 3 < visible) visible = screenColumns() - 3;
    locateInWindow(row, 2);
    std::string record;
    // A line before 1 or a closed file gives an empty record, so only the cursor moves; a read
    // past the end likewise prints nothing.
    if (help.open && line >= 1) {
        record.resize(static_cast<std::size_t>(help.recordLength));
        std::size_t got = 0;
        platform::readAt(help.file, static_cast<std::int64_t>(line - 1) * help.recordLength, record.data(),
                         record.size(), &got);
        record.resize(got);
    }
    // A line without control bytes is printed in one piece, cut to the visible width.
    if (record.find_first_of(std::string{char(HELP_HIGHLIGHT), char(HELP_UNDERLINE), char(HELP_REVERSE)}) ==
        std::string::npos) {
        print(record.substr(0, static_cast<std::size_t>(visible > 0 ? visible : 0)));
        return;
    }
    for (unsigned char b : record) {
        if (b == HELP_HIGHLIGHT) {
            highlight = !highlight;
            // Underline wins over highlight: toggling highlight while underlining changes no
            // colour, and ending an underline returns to "n" even inside a highlight. setColour
            // maps "h" to entry 0, "n" to 1, "r" to 2 and "u" to 4.
            if (!underline) setColour(highlight ? "h" : "n");
        } else if (b == HELP_UNDERLINE) {
            underline = !underline;
            setColour(underline ? "u" : "n");
        } else if (b == HELP_REVERSE) {
            reverse = !reverse;
            setColour(reverse ? "r" : "n");
        } else {
            // Only printed bytes count towards the width.
            ++count;
            if (count <= visible) print(std::string(1, static_cast<char>(b)));
        }
    }
}

std::string helpFileName(const std::string& topic, const std::string& extension) {
    const std::string& code = session.languageCode;
    // A language's own folder is used only when the file is there; otherwise the path without a
    // language folder is returned.
    if (code == "SPA" || code == "GLG" || code == "OCI") {
        const std::string translated = "AJUDA\\" + code + "\\" + topic + extension;
        if (platform::fileExists(translated)) return translated;
    }
    return "AJUDA\\" + topic + extension;
}

void showHelp(const std::string& topic) {
    if (session.platformCode == "WIN") {
        std::string comspec = platform::getEnv("COMSPEC");
        if (!comspec.empty()) {
            int exitCode = 0;
            std::vector<std::string> argv = {comspec, "/C", "PIRDEX", helpFileName(topic, ".HTM")};
            // Only whether the program could be started decides; its exit code is not looked at.
            if (runProgramOnConsole(argv, &exitCode) == 0) return;
        }
        // No command interpreter to start: the text help instead.
    }
    runTextViewer(topic);
}
