// The listing viewer's logic.
#include "viewer.h"

#include <algorithm>

#include "messages.h"
#include "output.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"

namespace qubprint {

namespace {

constexpr int SCAN_STEP_PAGES = 200;

int pageRows(const Viewer& v) { return std::max(1, v.rows - 1); }

int pageWidth(const Viewer& v) {
    std::size_t w = 136;
    for (const std::string& line : v.page.lines) w = std::max(w, line.size());
    return static_cast<int>(w);
}

void clampScroll(Viewer& v) {
    int maxTop = std::max(0, static_cast<int>(v.page.lines.size()) - pageRows(v));
    v.top = std::clamp(v.top, 0, maxTop);
    int maxLeft = std::max(0, pageWidth(v) - v.cols);
    v.left = std::clamp(v.left, 0, maxLeft);
}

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
std::string shownPath(const std::string& systemPath) {
    return platform::utf8ToCp850(platform::hostPath(systemPath));
}

// The default file's full name as the prompt proposes it. The answer is
// taken as a file name relative to the temporary directory unless it is
// absolute, so the proposal is made absolute: a relative temporary
// directory is taken from the current one.
std::string proposedName(const Viewer& v, const char* name) {
    std::string path = resolveOutputPath(name, v.tempDir);
    if (platform::hostPath(path).rfind('/', 0) != 0)
        path = resolveOutputPath(path, platform::currentDirectory());
    return shownPath(path);
}

void startPrompt(Viewer& v, PromptAction action) {
    v.prompt = action;
    v.status.clear();
    if (action == PROMPT_SAVE_PDF) v.input = proposedName(v, "qubprint.pdf");
    else if (action == PROMPT_SAVE_TEXT) v.input = proposedName(v, "qubprint.txt");
    else v.input.clear();
}

bool isLetter(int key, MessageId letter) {
    char upper = message(letter)[0];
    return key == upper || key == upper - 'A' + 'a';
}

// Replace an existing file? Yes saves, No goes back to the file name,
// Escape back to the listing.
void replaceKey(Viewer& v, int key) {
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
    if (v.prompt == PROMPT_REPLACE) {
        replaceKey(v, key);
    } else if (key == KC_ESCAPE) {
        v.prompt = PROMPT_NONE;
        v.input.clear();
    } else if (key == KC_ENTER) {
        if (v.prompt != PROMPT_PRINT && v.input.find_first_not_of(' ') == std::string::npos) return;
        v.actionPending = true;
        v.status = message(MSG_WORKING);
    } else if (key == KC_BACKSPACE) {
        if (!v.input.empty()) v.input.pop_back();
    } else if (key >= 32 && key < 256 && key != 127 && key != 255) {
        if (v.input.size() < 500) v.input += static_cast<char>(key);
    }
}

std::string textWithNumber(const std::string& text, long n) { return std::to_string(n) + text; }

// Once the whole file has been read, by an idle moment or by a key, the count
// of records that could not be read joins the status line (after the note on
// a missing DEVICE record or the answer to the key), once.
void noteSkipped(Viewer& v) {
    if (v.skippedNoted || !v.doc->scanComplete || v.prompt != PROMPT_NONE || v.actionPending) return;
    v.skippedNoted = true;
    if (v.doc->skippedRecords <= 0) return;
    if (!v.status.empty()) v.status += "  ";
    v.status += textWithNumber(message(MSG_SKIPPED), v.doc->skippedRecords);
}

// The end of a text that has room for only its last `room` bytes.
std::string lastPart(const std::string& text, int room) {
    if (room <= 0 || static_cast<int>(text.size()) <= room) return text;
    return text.substr(text.size() - static_cast<std::size_t>(room));
}

void putText(CellGrid& g, int row, int col, const std::string& cp850, unsigned char attr) {
    for (unsigned char b : cp850) {
        if (col >= g.cols) break;
        if (col >= 0) g.cells[static_cast<std::size_t>(row * g.cols + col)] = {b, attr};
        ++col;
    }
}

}  // namespace

std::string CellGrid::rowText(int r) const {
    std::string out;
    for (int c = 0; c < cols; ++c) platform::appendUtf8(out, platform::cp850GlyphToUnicode(at(r, c).ch));
    return out;
}

void startViewer(Viewer& v, PrintDocument& doc, const std::string& tempDir, int rows, int cols) {
    v = Viewer();
    v.doc = &doc;
    v.tempDir = tempDir;
    v.rows = std::max(2, rows);
    v.cols = std::max(1, cols);
    showPage(v, 0);
    if (!doc.deviceFound) v.status = message(MSG_NO_DEVICE);
    noteSkipped(v);  // a listing of one page is read whole already
}

void resizeViewer(Viewer& v, int rows, int cols) {
    v.rows = std::max(2, rows);
    v.cols = std::max(1, cols);
    clampScroll(v);
}

void viewerKey(Viewer& v, int key) {
    if (v.prompt != PROMPT_NONE) {
        promptKey(v, key);
        noteSkipped(v);
        return;
    }
    v.status.clear();
    switch (key) {
    case KC_ESCAPE: v.finished = true; break;
    case KC_PGDN: showPage(v, v.pageNumber + 1); break;
    case KC_PGUP: showPage(v, v.pageNumber - 1); break;
    case KC_HOME: showPage(v, 0); break;
    case KC_END:
        while (!scanPages(*v.doc, 1000)) {}
        showPage(v, knownPageCount(*v.doc) - 1);
        break;
    case KC_UP: --v.top; clampScroll(v); break;
    case KC_DOWN: ++v.top; clampScroll(v); break;
    case KC_LEFT: v.left -= HORIZONTAL_STEP; clampScroll(v); break;
    case KC_RIGHT: v.left += HORIZONTAL_STEP; clampScroll(v); break;
    case 'p': case 'P': startPrompt(v, PROMPT_SAVE_PDF); break;
    case 't': case 'T': startPrompt(v, PROMPT_SAVE_TEXT); break;
    case 'i': case 'I': startPrompt(v, PROMPT_PRINT); break;
    default: break;
    }
    noteSkipped(v);
}

void runPendingAction(Viewer& v) {
    if (!v.actionPending) return;
    v.actionPending = false;
    PromptAction action = v.prompt;
    std::string answer = v.input;
    bool replaceAllowed = action == PROMPT_REPLACE;
    if (replaceAllowed) {
        action = v.replaceAction;
        answer = v.replaceAnswer;
    }
    v.prompt = PROMPT_NONE;
    v.input.clear();
    long pages = 0;
    if (action == PROMPT_SAVE_PDF || action == PROMPT_SAVE_TEXT) {
        std::string path = resolveOutputPath(answer, v.tempDir);
        if (!replaceAllowed && platform::fileExists(path)) {
            v.prompt = PROMPT_REPLACE;
            v.replaceAction = action;
            v.replaceAnswer = answer;
            v.status.clear();
            return;
        }
        int rc = action == PROMPT_SAVE_PDF ? writePdfFile(*v.doc, path, &pages)
                                           : writeTextFile(*v.doc, path, &pages);
        if (rc == OUTPUT_OK) v.status = message(MSG_SAVED) + shownPath(path);
        else if (rc == OUTPUT_PDF_FAILED) v.status = message(MSG_PDF_FAILED);
        else if (rc == OUTPUT_PDF_TOO_MANY_PAGES) v.status = message(MSG_PDF_TOO_MANY_PAGES);
        else v.status = message(MSG_CANNOT_WRITE) + shownPath(path);
    } else if (action == PROMPT_PRINT) {
        int spoolerExit = 0;
        std::string spoolerSays;  // kept off the screen, which is in raw mode
        int rc = printListing(*v.doc, answer, v.tempDir, &spoolerExit, &spoolerSays);
        std::string name = answer.find_first_not_of(' ') == std::string::npos
                               ? message(MSG_DEFAULT_PRINTER) : answer;
        if (rc == OUTPUT_OK) v.status = message(MSG_PRINTED) + name;
        else if (rc == OUTPUT_NOTHING_TO_PRINT) v.status = message(MSG_EMPTY);
        else if (rc == OUTPUT_NO_SPOOLER) v.status = message(MSG_NO_SPOOLER);
        else if (rc == OUTPUT_SPOOLER_FAILED)
            v.status = message(MSG_SPOOLER_FAILED) + name + (spoolerSays.empty() ? "" : ": " + spoolerSays);
        else if (rc == OUTPUT_PDF_FAILED) v.status = message(MSG_PDF_FAILED);
        else if (rc == OUTPUT_PDF_TOO_MANY_PAGES) v.status = message(MSG_PDF_TOO_MANY_PAGES);
        else v.status = message(MSG_CANNOT_WRITE) + v.tempDir;
    }
    noteSkipped(v);
}

bool viewerIdle(Viewer& v) {
    if (!v.doc->scanComplete) scanPages(*v.doc, SCAN_STEP_PAGES);
    noteSkipped(v);
    return !v.doc->scanComplete;
}

void renderViewer(const Viewer& v, CellGrid& g) {
    g.rows = v.rows;
    g.cols = v.cols;
    g.cells.assign(static_cast<std::size_t>(g.rows * g.cols), Cell{' ', v.normalAttr});
    int rows = pageRows(v);
    if (!v.havePage) {
        const std::string& text = message(MSG_EMPTY);
        putText(g, rows / 2, std::max(0, (g.cols - static_cast<int>(text.size())) / 2), text, v.normalAttr);
    } else {
        for (int r = 0; r < rows; ++r) {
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
    }
    int statusRow = g.rows - 1;
    for (int c = 0; c < g.cols; ++c) g.cells[static_cast<std::size_t>(statusRow * g.cols + c)] = {' ', v.statusAttr};
    std::string line;
    if (v.prompt != PROMPT_NONE && !v.actionPending) {
        // The question, the answer (its end when it is long) and the cursor.
        std::string before, answer = v.input, after = "_";
        if (v.prompt == PROMPT_REPLACE) {
            answer = shownPath(resolveOutputPath(v.replaceAnswer, v.tempDir));
            after = message(MSG_REPLACE) + "_";
        } else {
            before = message(v.prompt == PROMPT_SAVE_PDF    ? MSG_PROMPT_PDF
                             : v.prompt == PROMPT_SAVE_TEXT ? MSG_PROMPT_TEXT
                                                            : MSG_PROMPT_PRINTER);
        }
        int room = g.cols - 1 - static_cast<int>(before.size() + after.size());
        line = " " + before + lastPart(answer, room) + after;
    } else {
        int count = knownPageCount(*v.doc);
        line = " " + message(MSG_PAGE) + " " + std::to_string(v.havePage ? v.pageNumber + 1 : 0) + " " +
               message(MSG_OF) + " " + std::to_string(count) + (v.doc->scanComplete ? "" : "+");
        if (v.left > 0) line += "  \x1B" + std::to_string(v.left + 1);
        // A message too long to share the line with the page number takes
        // the line whole (until the next key).
        if (!v.status.empty() && static_cast<int>(line.size() + 2 + v.status.size()) > g.cols)
            line = " " + v.status;
        else
            line += "  " + (v.status.empty() ? message(MSG_KEYS) : v.status);
    }
    putText(g, statusRow, 0, line, v.statusAttr);
}

}  // namespace qubprint
