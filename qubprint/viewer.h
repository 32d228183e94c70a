// The listing viewer: paging, scrolling, saving and printing, drawn into a
// grid of cells. Terminal-free, so that it can be driven by tests; the
// terminal front end (viewer_terminal.h) feeds it the console's keys and
// shows the grid on the console.
#pragma once
#include <string>
#include <vector>

#include "find.h"
#include "input/keys.h"
#include "layout.h"

namespace qubprint {

constexpr int HORIZONTAL_STEP = 10;

struct Cell {
    unsigned char ch = ' ';     // code page 850
    unsigned char attr = 0x07;  // foreground + 16 × background, console colours
};

struct CellGrid {
    int rows = 0, cols = 0;
    std::vector<Cell> cells;
    const Cell& at(int r, int c) const { return cells[static_cast<std::size_t>(r * cols + c)]; }
    std::string rowText(int r) const;  // one row as UTF-8, for tests
};

// PROMPT_REPLACE asks whether a file that already exists may be replaced by
// the save the user asked for (replaceAction, to replaceAnswer).
// PROMPT_FIND asks the text to find (forwards or backwards as findBackward
// says), PROMPT_GOTO a page number.
enum PromptAction {
    PROMPT_NONE, PROMPT_SAVE_PDF, PROMPT_SAVE_TEXT, PROMPT_PRINT, PROMPT_REPLACE, PROMPT_FIND, PROMPT_GOTO,
    PROMPT_SAVE_SHEET  // the file name's ending chooses: .csv CSV, anything else XLSX
};

struct Viewer;
// Installed by the front end: shows the viewer during long work (saving,
// printing) and looks at the keys; false when the user asked to stop.
using ViewerProgressHook = bool (*)(Viewer& v);

// How often long work shows its progress.
constexpr int PROGRESS_INTERVAL_MS = 200;

struct Viewer {
    PrintDocument* doc = nullptr;
    std::string tempDir;          // where relative file names go
    int rows = 25, cols = 80;     // screen size
    int pageNumber = 0;           // 0-based
    PrintPage page;
    bool havePage = false;
    int top = 0, left = 0;        // first line and column shown
    PromptAction prompt = PROMPT_NONE;
    std::string input;            // the answer being typed (code page 850)
    bool actionPending = false;   // an answer given, to be carried out
    std::string status;           // a message for the status line
    bool skippedNoted = false;    // the count of unreadable records was given
    PromptAction replaceAction = PROMPT_NONE;
    std::string replaceAnswer;    // the file name typed for that save
    bool finished = false;
    unsigned char normalAttr = 0x07;
    unsigned char statusAttr = 0x70;
    // Find: the text last looked for, its direction, the match shown.
    std::string findText;
    bool findBackward = false;
    bool haveMatch = false;
    FindHit match;
    bool helpShown = false;       // F1: the keys instead of the page
    ViewerProgressHook progressHook = nullptr;
    long progressTotal = 0;       // pages of the output under way
    std::int64_t lastProgress = 0;
};

void startViewer(Viewer& v, PrintDocument& doc, const std::string& tempDir, int rows, int cols);
void resizeViewer(Viewer& v, int rows, int cols);
// Handles one key. After an answered prompt (and F3) actionPending is set:
// the front end shows the "working" state, then calls runPendingAction.
// Typed answers are edited here with characters and Backspace only; the
// terminal front end edits them with the module's field editor instead and
// hands over the answer with Enter (or Escape).
void viewerKey(Viewer& v, int key);
void runPendingAction(Viewer& v);
// Work for idle moments: extends the page index. True while work remains.
bool viewerIdle(Viewer& v);
void renderViewer(const Viewer& v, CellGrid& grid);
// The question of a prompt for a typed answer (file or printer name, text to
// find, page number); empty when no such prompt is open. The status line
// shows it after one blank, the answer right after it.
std::string promptLabel(const Viewer& v);

}  // namespace qubprint
