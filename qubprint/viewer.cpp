// The listing viewer's logic.
#include "viewer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "messages.h"
#include "output.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"
#include "sheet.h"

namespace qubprint {

namespace {

constexpr int SCAN_STEP_PAGES = 200;

// Rows left for the listing once the bottom row is kept for the status line; with 25 screen rows
// the page shows 24 lines.
int pageRows(const Viewer& v) { return std::max(1, v.rows - 1); }

// The widest line of the current page, but never under 136, so the view can always scroll to
// column 136; lines of 100 and 150 bytes give 150.
int pageWidth(const Viewer& v) {
    std::size_t w = 136;
    for (const std::string& line : v.page.lines) w = std::max(w, line.size());
    return static_cast<int>(w);
}

// Keeps top and left inside the page: with 60 lines and 24 rows top goes from 0 to 36, and with
// width 136 and 80 columns left goes from 0 to 56; a page shorter or narrower than the screen pins
// it to 0.
void clampScroll(Viewer& v) {
    int maxTop = std::max(0, static_cast<int>(v.page.lines.size()) - pageRows(v));
    v.top = std::clamp(v.top, 0, maxTop);
    int maxLeft = std::max(0, pageWidth(v) - v.cols);
    v.left = std::clamp(v.left, 0, maxLeft);
}

// A negative number or a page readPage cannot give leaves the view as it was, page number
// included, which runGoto relies on to tell a missing page; a new page starts at its top and keeps
// the clamped horizontal position.
void showPage(Viewer& v, int n) {
    PrintPage page;
    if (n < 0 || !readPage(*v.doc, n, page)) return;
    v.page = std::move(page);
    v.havePage = true;
    v.pageNumber = n;
    v.top = 0;
    clampScroll(v);
}

// A path as the user knows it on this system ("/" separators), in code page 850.
std::string shownPath(const std::string& systemPath) { return platform::shownPath(systemPath); }

// The default file's full name as the prompt proposes it. The answer is
// taken as a file name relative to the temporary directory unless it is
// absolute, so the proposal is made absolute: a relative temporary
// directory is taken from the current one.
std::string proposedName(const Viewer& v, const char* name) {
    std::string path = resolveOutputPath(name, v.tempDir);
    // A host path not starting with '/' is relative, and only then is it placed under the current
    // directory.
    if (platform::hostPath(path).rfind('/', 0) != 0)
        path = resolveOutputPath(path, platform::currentDirectory());
    return shownPath(path);
}

void startPrompt(Viewer& v, PromptAction action) {
    // Save prompts start with a proposed file name the user edits; find, goto and print start
    // empty, and the CSV key replaces the proposal afterwards.
    v.prompt = action;
    v.status.clear();
    if (action == PROMPT_SAVE_PDF) v.input = proposedName(v, "qubprint.pdf");
    else if (action == PROMPT_SAVE_TEXT) v.input = proposedName(v, "qubprint.txt");
    else if (action == PROMPT_SAVE_SHEET) v.input = proposedName(v, "qubprint.xlsx");
    else v.input.clear();
}

// Where a search starts: next to the match shown, else at the first line
// shown (forwards) or the end of the last one (backwards).
FindHit searchStart(const Viewer& v) {
    FindHit from;
    from.page = v.pageNumber;
    if (v.haveMatch && v.match.page == v.pageNumber) {
        from.line = v.match.line;
        // One column past the match, or one before it backwards, so repeating the search does not
        // find the same match again.
        from.column = v.findBackward ? v.match.column - 1 : v.match.column + 1;
    } else if (v.findBackward) {
        from.line = std::min(static_cast<int>(v.page.lines.size()), v.top + pageRows(v)) - 1;
        from.column = INT_MAX;
    } else {
        from.line = v.top;
        from.column = 0;
    }
    return from;
}

// Scrolls so that the match is in sight.
void revealMatch(Viewer& v) {
    int rows = pageRows(v);
    if (v.match.line < v.top || v.match.line >= v.top + rows) v.top = v.match.line - rows / 3;
    int length = static_cast<int>(v.findText.size());
    // The left edge snaps to a step boundary at or before the match; if the match still runs past
    // the right edge (long text, narrow screen) the next line shifts it to end at the last column.
    if (v.match.column < v.left || v.match.column + length > v.left + v.cols)
        v.left = (v.match.column / HORIZONTAL_STEP) * HORIZONTAL_STEP;
    if (v.match.column + length > v.left + v.cols) v.left = v.match.column + length - v.cols;
    clampScroll(v);
}

void runFind(Viewer& v) {
    // An empty listing has nothing to search.
    if (!v.havePage) {
        v.status = message(MSG_NOT_FOUND) + v.findText;
        return;
    }
    FindHit hit;
    PrintPage found;
    if (!findInDocument(*v.doc, v.findText, searchStart(v), v.page, v.findBackward, hit, found)) {
        v.status = message(MSG_NOT_FOUND) + v.findText;
        return;
    }
    // The page found replaces the shown one only when the hit is on another page; top is not reset
    // here, revealMatch scrolls to it.
    if (hit.page != v.pageNumber) {
        v.page = std::move(found);
        v.pageNumber = hit.page;
    }
    v.match = hit;
    v.haveMatch = true;
    revealMatch(v);
}

void runGoto(Viewer& v, const std::string& answer) {
    // The answer is 1-based; atol gives 0 for an empty answer, which is refused. The prompt allows
    // at most 9 digits, so the value fits.
    long n = std::atol(answer.c_str());
    int before = v.pageNumber;
    if (n >= 1 && n <= INT_MAX) showPage(v, static_cast<int>(n - 1));
    // showPage leaves the number unchanged when it cannot read the page, so an unchanged number is
    // a failure unless the page asked for was already shown: on page 3, asking 3 is fine, asking
    // 999 past the end is refused.
    if (n < 1 || n > INT_MAX || (v.pageNumber == before && n - 1 != before))
        v.status = message(MSG_NO_SUCH_PAGE) + answer;
}

// The output's progress, a few times a second: the status line through the
// front end, which also says whether Escape was pressed.
bool outputProgress(long pagesWritten, void* context) {
    Viewer& v = *static_cast<Viewer*>(context);
    // Calls between updates return true without touching the status line, so output goes on.
    std::int64_t now = platform::steadyMilliseconds();
    if (now - v.lastProgress < PROGRESS_INTERVAL_MS) return true;
    v.lastProgress = now;
    // The total is at least the pages written, since the scan may not have counted them all yet;
    // '+' says more may follow.
    long total = std::max<long>(pagesWritten, knownPageCount(*v.doc));
    v.status = message(MSG_PROGRESS) + std::to_string(pagesWritten) + " " + message(MSG_OF) + " " +
               std::to_string(total) + (v.doc->scanComplete ? "" : "+") + "   " + message(MSG_ESC_CANCELS);
    // The hook's answer goes back to the writer; without a hook writing never stops early.
    return v.progressHook ? v.progressHook(v) : true;
}

bool isLetter(int key, MessageId letter) {
    // Compares with the localised letter's first byte and its lower case formed by the ASCII
    // offset, which holds for letters A to Z.
    char upper = message(letter)[0];
    return key == upper || key == upper - 'A' + 'a';
}

// Replace an existing file? Yes saves, No goes back to the file name,
// Escape back to the listing.
void replaceKey(Viewer& v, int key) {
    // Yes leaves the prompt as the replace question, so runPendingAction takes the saved action
    // and answer and skips the existence check. No restores them for editing. Other keys are
    // ignored.
    if (isLetter(key, MSG_YES_LETTER)) {
        v.actionPending = true;
        v.status = message(MSG_WORKING);
    } else if (isLetter(key, MSG_NO_LETTER)) {
        v.prompt = v.replaceAction;
        v.input = v.replaceAnswer;
    } else if (key == KC_ESCAPE) {
        v.prompt = PROMPT_NONE;
    }
}

void promptKey(Viewer& v, int key) {
    // The replace question comes first so its Escape and letters are not taken as editing keys.
    if (v.prompt == PROMPT_REPLACE) {
        replaceKey(v, key);
    } else if (key == KC_ESCAPE) {
        v.prompt = PROMPT_NONE;
        v.input.clear();
    } else if (key == KC_ENTER) {
        // A blank answer is ignored except for printing, where it means the default printer.
        if (v.prompt != PROMPT_PRINT && v.input.find_first_not_of(' ') == std::string::npos) return;
        v.actionPending = true;
        v.status = message(MSG_WORKING);
    } else if (key == KC_BACKSPACE) {
        if (!v.input.empty()) v.input.pop_back();
    } else if (v.prompt == PROMPT_GOTO) {
        // Goto takes digits only, at most 9; other prompts take bytes 32 to 254 except 127, up to
        // 500, and keys above 255 are ignored.
        if (key >= '0' && key <= '9' && v.input.size() < 9) v.input += static_cast<char>(key);
    } else if (key >= 32 && key < 256 && key != 127 && key != 255) {
        if (v.input.size() < 500) v.input += static_cast<char>(key);
    }
}

// The number goes first: 3 and the message text give "3" followed by that text.
std::string textWithNumber(const std::string& text, long n) { return std::to_string(n) + text; }

// Once the whole file has been read, by an idle moment or by a key, the count
// of records that could not be read joins the status line (after the note on
// a missing DEVICE record or the answer to the key), once.
void noteSkipped(Viewer& v) {
    // Waits while a prompt is open or an action pending so the note does not mix with them; the
    // flag is set before the count is checked, so a count of zero also ends the checks.
    if (v.skippedNoted || !v.doc->scanComplete || v.prompt != PROMPT_NONE || v.actionPending) return;
    v.skippedNoted = true;
    if (v.doc->skippedRecords <= 0) return;
    if (!v.status.empty()) v.status += "  ";
    v.status += textWithNumber(message(MSG_SKIPPED), v.doc->skippedRecords);
}

// The end of a text that has room for only its last `room` bytes.
std::string lastPart(const std::string& text, int room) {
    // With room 4, "abcdef" gives "cdef"; no room returns the text whole and putText clips it.
    if (room <= 0 || static_cast<int>(text.size()) <= room) return text;
    return text.substr(text.size() - static_cast<std::size_t>(room));
}

// As many of the key hints as fit in room columns, each whole, the most
// useful first (F1 lists them all).
std::string keyHints(int room) {
    // MSG_KEYS holds hints separated by '|'; each gets two leading blanks and the loop stops at
    // the first that does not fit, so a later shorter hint is not tried. The condition lets the
    // part after the last '|' through, after which at passes the end.
    const std::string& hints = message(MSG_KEYS);
    std::string out;
    std::size_t at = 0;
    while (at <= hints.size()) {
        std::size_t end = hints.find('|', at);
        if (end == std::string::npos) end = hints.size();
        std::string hint = "  " + hints.substr(at, end - at);
        if (static_cast<int>(out.size() + hint.size()) > room) break;
        out += hint;
        at = end + 1;
    }
    return out;
}

void putText(CellGrid& g, int row, int col, const std::string& cp850, unsigned char attr) {
    // Clips at the right edge and skips negative columns; the row is not checked, so callers pass
    // one inside the grid.
    for (unsigned char b : cp850) {
        if (col >= g.cols) break;
        if (col >= 0) g.cells[static_cast<std::size_t>(row * g.cols + col)] = {b, attr};
        ++col;
    }
}

// The text in lines of at most width columns, broken between words (a word
// longer than a line is cut).
std::vector<std::string> wrappedLines(const std::string& text, int width) {
    // Runs of blanks collapse. With width 5, "ab cd efghijkl" gives "ab cd", "efghi" and "jkl".
    // Width must be at least 1 for the cutting loop to advance; renderViewer passes at least 1.
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end;
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
            lines.push_back(line);
            line.clear();
        }
        while (static_cast<int>(word.size()) > width) {
            lines.push_back(word.substr(0, static_cast<std::size_t>(width)));
            word.erase(0, static_cast<std::size_t>(width));
        }
        if (word.empty()) continue;
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A framed box (single line) with the lines, centred, its bottom frame just
// above the status line.
void putMessageBox(CellGrid& g, const std::vector<std::string>& lines, unsigned char attr) {
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, static_cast<int>(l.size()));
    // Four columns more than the widest line: a frame and a blank on each side; two rows more for
    // the top and bottom frames.
    const int width = widest + 4, height = static_cast<int>(lines.size()) + 2;
    // The bottom frame goes on the row above the status line; with 3 lines and 25 rows the box
    // spans rows 19 to 23. A box taller than the screen loses its top, which renderViewer avoids
    // by capping the lines at rows minus 3.
    const int left = std::max(0, (g.cols - width) / 2), bottom = g.rows - 2, top = std::max(0, bottom - height + 1);
    for (int r = top; r <= bottom; ++r) {
        const bool edge = r == top || r == bottom;
        // Top and bottom rows are filled with one frame byte and inner rows with blanks; the next
        // two lines set the corner or side byte at each end.
        std::string row(static_cast<std::size_t>(width), edge ? '\xC4' : ' ');
        row.front() = r == top ? '\xDA' : r == bottom ? '\xC0' : '\xB3';
        row.back() = r == top ? '\xBF' : r == bottom ? '\xD9' : '\xB3';
        // Inner row k shows line k, two columns in from the left frame.
        const int k = r - top - 1;
        if (!edge && k >= 0 && k < static_cast<int>(lines.size()))
            row.replace(2, lines[static_cast<std::size_t>(k)].size(), lines[static_cast<std::size_t>(k)]);
        putText(g, r, left, row, attr);
    }
}

}  // namespace

std::string CellGrid::rowText(int r) const {
    // Each cell's code-page-850 byte becomes its Unicode glyph in UTF-8, so the row has exactly
    // cols characters, trailing blanks included.
    std::string out;
    for (int c = 0; c < cols; ++c) platform::appendUtf8(out, platform::cp850GlyphToUnicode(at(r, c).ch));
    return out;
}

void startViewer(Viewer& v, PrintDocument& doc, const std::string& tempDir, int rows, int cols) {
    // All earlier state is dropped; at least 2 rows leaves one for the page and one for the status
    // line.
    v = Viewer();
    v.doc = &doc;
    v.tempDir = tempDir;
    v.rows = std::max(2, rows);
    v.cols = std::max(1, cols);
    // An empty listing leaves havePage false, and renderViewer then shows the empty-listing
    // message.
    showPage(v, 0);
    // Set before noteSkipped so the skipped count is appended after this note.
    if (!doc.deviceFound) v.status = message(MSG_NO_DEVICE);
    noteSkipped(v);  // a listing of one page is read whole already
}

void resizeViewer(Viewer& v, int rows, int cols) {
    v.rows = std::max(2, rows);
    v.cols = std::max(1, cols);
    clampScroll(v);
}

void viewerKey(Viewer& v, int key) {
    // Help takes any key without acting on it.
    if (v.helpShown) {  // any key goes back to the listing
        v.helpShown = false;
        return;
    }
    if (v.prompt != PROMPT_NONE) {
        // Ctrl+C in a prompt acts as Escape; it is compared as a 16-bit key code.
        promptKey(v, key == static_cast<std::uint16_t>(KC_CTRL_C) ? KC_ESCAPE : key);
        noteSkipped(v);
        return;
    }
    // Outside a prompt each key clears the last message, so a message lasts until the next key.
    v.status.clear();
    switch (key) {
    case KC_ESCAPE: v.finished = true; break;
    case KC_CTRL_C: v.finished = true; break;
    case KC_F1: v.helpShown = true; break;
    case '/': case '?':
        v.findBackward = key == '?';
        startPrompt(v, PROMPT_FIND);
        break;
    case KC_F3:
        if (v.findText.empty()) {
            v.findBackward = false;
            startPrompt(v, PROMPT_FIND);
        } else {  // the last search again, in its direction
            // Queued at once with the prompt set to find, so runPendingAction runs it and
            // renderViewer shows no prompt meanwhile.
            v.prompt = PROMPT_FIND;
            v.input = v.findText;
            v.actionPending = true;
            v.status = message(MSG_WORKING);
        }
        break;
    case 'g': case 'G': case KC_CTRL_G: startPrompt(v, PROMPT_GOTO); break;
    case KC_PGDN: showPage(v, v.pageNumber + 1); break;
    // On the first page this asks for page -1, which showPage ignores.
    case KC_PGUP: showPage(v, v.pageNumber - 1); break;
    case KC_HOME: showPage(v, 0); break;
    case KC_END:
        // Reads the rest of the file before going to the last page, so the key waits for the whole
        // scan; scanPages is called until it reports the end.
        while (!scanPages(*v.doc, 1000)) {}
        showPage(v, knownPageCount(*v.doc) - 1);
        break;
    case KC_UP: --v.top; clampScroll(v); break;
    case KC_DOWN: ++v.top; clampScroll(v); break;
    case KC_LEFT: v.left -= HORIZONTAL_STEP; clampScroll(v); break;
    case KC_RIGHT: v.left += HORIZONTAL_STEP; clampScroll(v); break;
    case 'p': case 'P': startPrompt(v, PROMPT_SAVE_PDF); break;
    case 't': case 'T': startPrompt(v, PROMPT_SAVE_TEXT); break;
    case 'x': case 'X': startPrompt(v, PROMPT_SAVE_SHEET); break;
    case 'c': case 'C':
        startPrompt(v, PROMPT_SAVE_SHEET);
        // The .csv proposal makes sheetFormatOf choose CSV.
        v.input = proposedName(v, "qubprint.csv");
        break;
    case 'i': case 'I': startPrompt(v, PROMPT_PRINT); break;
    default: break;
    }
    noteSkipped(v);
}

void runPendingAction(Viewer& v) {
    if (!v.actionPending) return;
    v.actionPending = false;
    // The action and answer are taken before the prompt is closed; for the replace question they
    // are the ones saved when it was asked, and replaceAllowed skips the existence check.
    PromptAction action = v.prompt;
    std::string answer = v.input;
    bool replaceAllowed = action == PROMPT_REPLACE;
    if (replaceAllowed) {
        action = v.replaceAction;
        answer = v.replaceAnswer;
    }
    v.prompt = PROMPT_NONE;
    v.input.clear();
    v.status.clear();
    long pages = 0;
    // Starting the clock now makes the first progress update come one interval after the output
    // begins.
    v.lastProgress = platform::steadyMilliseconds();
    if (action == PROMPT_FIND) {
        v.findText = answer;
        runFind(v);
    } else if (action == PROMPT_GOTO) {
        runGoto(v, answer);
    } else if (action == PROMPT_SAVE_PDF || action == PROMPT_SAVE_TEXT || action == PROMPT_SAVE_SHEET) {
        std::string path = resolveOutputPath(answer, v.tempDir);
        // An existing file opens the replace question and returns; Yes sets actionPending again
        // and comes back here with the saved answer.
        if (!replaceAllowed && platform::fileExists(path)) {
            v.prompt = PROMPT_REPLACE;
            v.replaceAction = action;
            v.replaceAnswer = answer;
            v.status.clear();
            return;
        }
        int rc = action == PROMPT_SAVE_PDF    ? writePdfFile(*v.doc, path, &pages, outputProgress, &v)
                 : action == PROMPT_SAVE_TEXT ? writeTextFile(*v.doc, path, &pages, outputProgress, &v)
                                              : writeSheetFile(*v.doc, path, sheetFormatOf(answer), &pages,
                                                               outputProgress, &v);
        if (rc == OUTPUT_OK) v.status = message(MSG_SAVED) + shownPath(path);
        else if (rc == OUTPUT_CANCELLED) v.status = message(MSG_CANCELLED);
        else if (rc == OUTPUT_NO_FONT) v.status = message(MSG_NO_FONT);
        else if (rc == OUTPUT_PDF_FAILED) v.status = message(MSG_PDF_FAILED);
        else v.status = message(MSG_CANNOT_WRITE) + shownPath(path);
    } else if (action == PROMPT_PRINT) {
        int spoolerExit = 0;
        std::string spoolerSays;  // kept off the screen, which is in raw mode
        int rc = printListing(*v.doc, answer, v.tempDir, &spoolerExit, &spoolerSays, outputProgress, &v);
        // A blank printer name is reported as the default printer.
        std::string name = answer.find_first_not_of(' ') == std::string::npos
                               ? message(MSG_DEFAULT_PRINTER) : answer;
        if (rc == OUTPUT_OK) v.status = message(MSG_PRINTED) + name;
        else if (rc == OUTPUT_NOTHING_TO_PRINT) v.status = message(MSG_EMPTY);
        else if (rc == OUTPUT_NO_SPOOLER) v.status = message(MSG_NO_SPOOLER);
        else if (rc == OUTPUT_SPOOLER_FAILED)
            v.status = message(MSG_SPOOLER_FAILED) + name + (spoolerSays.empty() ? "" : ": " + spoolerSays);
        else if (rc == OUTPUT_CANCELLED) v.status = message(MSG_CANCELLED);
        else if (rc == OUTPUT_NO_FONT) v.status = message(MSG_NO_FONT);
        else if (rc == OUTPUT_PDF_FAILED) v.status = message(MSG_PDF_FAILED);
        else v.status = message(MSG_CANNOT_WRITE) + shownPath(v.tempDir);
    }
    noteSkipped(v);
}

bool viewerIdle(Viewer& v) {
    // One slice of pages per idle call; true while more remains, so the caller keeps calling
    // between keys.
    if (!v.doc->scanComplete) scanPages(*v.doc, SCAN_STEP_PAGES);
    noteSkipped(v);
    return !v.doc->scanComplete;
}

std::string promptLabel(const Viewer& v) {
    // The replace question builds its own line in renderViewer, so it has no label; any prompt
    // that is not a save, goto or find is the printer prompt.
    if (v.prompt == PROMPT_NONE || v.prompt == PROMPT_REPLACE) return std::string();
    return message(v.prompt == PROMPT_SAVE_PDF    ? MSG_PROMPT_PDF
                   : v.prompt == PROMPT_SAVE_TEXT ? MSG_PROMPT_TEXT
                   : v.prompt == PROMPT_SAVE_SHEET ? MSG_PROMPT_SHEET
                   : v.prompt == PROMPT_GOTO      ? MSG_PROMPT_GOTO
                   : v.prompt != PROMPT_FIND      ? MSG_PROMPT_PRINTER
                   : v.findBackward               ? MSG_PROMPT_FIND_BACK
                                                  : MSG_PROMPT_FIND);
}

void renderViewer(const Viewer& v, CellGrid& g) {
    g.rows = v.rows;
    g.cols = v.cols;
    // The whole grid starts blank; the status row is painted last over the bottom row.
    g.cells.assign(static_cast<std::size_t>(g.rows * g.cols), Cell{' ', v.normalAttr});
    int rows = pageRows(v);
    if (v.helpShown) {
        putText(g, 0, 1, message(MSG_HELP_TITLE), v.normalAttr);
        const std::string& help = message(MSG_VIEWER_KEYS);
        std::size_t at = 0;
        // Help text lines are split on line breaks from row 2 and stop before the status row.
        for (int r = 2; r < rows && at <= help.size(); ++r) {
            std::size_t end = help.find('\n', at);
            if (end == std::string::npos) end = help.size();
            putText(g, r, 2, help.substr(at, end - at), v.normalAttr);
            at = end + 1;
        }
    } else if (!v.havePage) {
        const std::string& text = message(MSG_EMPTY);
        putText(g, rows / 2, std::max(0, (g.cols - static_cast<int>(text.size())) / 2), text, v.normalAttr);
    } else {
        for (int r = 0; r < rows; ++r) {
            // Bytes are copied from the scroll position; cells past a line's end stay blank.
            std::size_t lineIndex = static_cast<std::size_t>(v.top + r);
            if (lineIndex >= v.page.lines.size()) break;
            const std::string& line = v.page.lines[lineIndex];
            for (int c = 0; c < g.cols; ++c) {
                std::size_t i = static_cast<std::size_t>(v.left + c);
                if (i >= line.size()) break;
                g.cells[static_cast<std::size_t>(r * g.cols + c)] = {static_cast<unsigned char>(line[i]),
                                                                     v.normalAttr};
            }
        }
        // The match found, in the status line's colours.
        if (v.haveMatch && v.match.page == v.pageNumber) {
            int r = v.match.line - v.top;
            // Only the visible part of the match is coloured, and only while its page is shown.
            for (int k = 0; r >= 0 && r < rows && k < static_cast<int>(v.findText.size()); ++k) {
                int c = v.match.column + k - v.left;
                if (c >= 0 && c < g.cols) g.cells[static_cast<std::size_t>(r * g.cols + c)].attr = v.statusAttr;
            }
        }
    }
    int statusRow = g.rows - 1;
    for (int c = 0; c < g.cols; ++c) g.cells[static_cast<std::size_t>(statusRow * g.cols + c)] = {' ', v.statusAttr};
    std::string line;
    if (v.helpShown) {
        line = " " + message(MSG_HELP_CLOSE);
    } else if (v.prompt != PROMPT_NONE && !v.actionPending) {
        // The question, the answer (its end when it is long) and the cursor.
        std::string before, answer = v.input, after = "_";
        // The replace question shows the full resolved path of the file that exists.
        if (v.prompt == PROMPT_REPLACE) {
            answer = shownPath(resolveOutputPath(v.replaceAnswer, v.tempDir));
            after = message(MSG_REPLACE) + "_";
        } else {
            before = promptLabel(v);
        }
        // Room is the width less the leading blank, the label and the trailing text; a negative
        // room shows the answer whole and putText clips it.
        int room = g.cols - 1 - static_cast<int>(before.size() + after.size());
        line = " " + before + lastPart(answer, room) + after;
    } else {
        int count = knownPageCount(*v.doc);
        line = " " + message(MSG_PAGE) + " " + std::to_string(v.havePage ? v.pageNumber + 1 : 0) + " " +
               message(MSG_OF) + " " + std::to_string(count) + (v.doc->scanComplete ? "" : "+");
        // A scrolled view shows its first column 1-based.
        if (v.left > 0) line += "  \x1B" + std::to_string(v.left + 1);
        // A message too long to share the line with the page number takes
        // the line whole (until the next key); one longer than the line (a
        // printer's refusal in its own words) shows whole in a box over the
        // foot of the page, the line keeping the page number.
        if (!v.status.empty() && static_cast<int>(v.status.size()) + 1 > g.cols) {
            // The box is 4 columns wider than its lines, so lines are wrapped to the width less 4.
            std::vector<std::string> lines = wrappedLines(v.status, std::max(1, g.cols - 4));
            const int room = std::max(1, g.rows - 3);
            if (static_cast<int>(lines.size()) > room) lines.resize(static_cast<std::size_t>(room));
            putMessageBox(g, lines, v.statusAttr);
        } else if (!v.status.empty() && static_cast<int>(line.size() + 2 + v.status.size()) > g.cols) {
            line = " " + v.status;
        } else if (!v.status.empty()) {
            line += "  " + v.status;
        } else {
            // Without a message, the key hints fill what is left of the line.
            line += keyHints(g.cols - static_cast<int>(line.size()));
        }
    }
    putText(g, statusRow, 0, line, v.statusAttr);
}

}  // namespace qubprint
