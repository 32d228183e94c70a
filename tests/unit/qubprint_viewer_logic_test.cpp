// The viewer's logic on a grid of cells: paging, scrolling, the status line,
// the prompts for saving.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "messages.h"
#include "platform/system.h"
#include "platform/files.h"
#include "test_dirs.h"
#include "viewer.h"

using namespace qubprint;

namespace {

// Pages of 61 lines; each line "P<page>L<line>" at column 1 and a ruler of
// digits up to column 135.
std::string threePages() {
    // The listing starts with a DEVICE record, and each page starts with a PAGE 66 record. Each
    // line of a page is made of two records: the label at column 1, then the ruler from column 12.
    std::string s = "DEVICE\r\n";
    for (int p = 1; p <= 3; ++p) {
        s += "PAGE 66 \r\n";
        for (int l = 1; l <= 61; ++l) {
            std::string ruler;
            // Each ruler digit is its column modulo 10, so column 12 shows 2, column 13 shows 3
            // and column 135 shows 5. The scrolling test reads these digits to know which column
            // is at the screen's left edge.
            for (int c = 12; c <= 135; ++c) ruler += static_cast<char>('0' + c % 10);
            s += " 1 ,P" + std::to_string(p) + "L" + std::to_string(l) + ", 0 \r\n";
            s += " 12 ," + ruler + ", 1 \r\n";
        }
    }
    return s;
}

// Each test gets a fresh document built from threePages and a viewer of 25 rows by 80 columns,
// with an empty temporary directory.
struct ViewerFixture : ::testing::Test {
    // text is declared before doc, so it is built before SetUp passes it to openPrintText.
    std::string text = threePages();
    PrintDocument doc;
    Viewer v;
    CellGrid grid;
    void SetUp() override {
        openPrintText(doc, text);
        startViewer(v, doc, "", 25, 80);
    }
    // The viewer is rendered again before each read, so the grid always shows the state after the
    // last key.
    std::string row(int r) {
        renderViewer(v, grid);
        return grid.rowText(r);
    }
    // With 25 rows, row 24 is the last one and holds the status line. Rows 0 to 23 show the page.
    std::string statusLine() { return row(24); }
};

}  // namespace

TEST_F(ViewerFixture, PagesWithTheStatusLine) {
    EXPECT_EQ(row(0).substr(0, 5), "P1L1 ");
    // Only the first page is known at the start, so the total reads 1+ until the rest of the
    // listing has been scanned.
    EXPECT_EQ(statusLine().rfind(" Pàgina 1 de 1+ ", 0), 0u) << statusLine();
    viewerKey(v, KC_PGDN);
    EXPECT_EQ(row(0).substr(0, 5), "P2L1 ");
    viewerKey(v, KC_END);
    EXPECT_EQ(row(0).substr(0, 5), "P3L1 ");
    // End reaches the last page and in doing so counts every page, which is why the total becomes
    // exact.
    EXPECT_EQ(statusLine().rfind(" Pàgina 3 de 3 ", 0), 0u) << statusLine();
    viewerKey(v, KC_PGDN);  // past the last page: stays
    // pageNumber counts from zero, so 2 is the third and last page.
    EXPECT_EQ(v.pageNumber, 2);
    viewerKey(v, KC_HOME);
    EXPECT_EQ(row(0).substr(0, 5), "P1L1 ");
    viewerKey(v, KC_PGUP);  // before the first: stays
    EXPECT_EQ(v.pageNumber, 0);
    // Page cells and status cells carry different attributes, checked at the first column of row 0
    // and row 24.
    EXPECT_EQ(grid.at(0, 0).attr, v.normalAttr);
    EXPECT_EQ(grid.at(24, 0).attr, v.statusAttr);
}

TEST_F(ViewerFixture, IdleScanningCompletesThePageCount) {
    // viewerIdle returns true while there is still scanning to do. Once it returns false, the page
    // count is complete.
    while (viewerIdle(v)) {}
    EXPECT_EQ(statusLine().rfind(" Pàgina 1 de 3 ", 0), 0u) << statusLine();
}

TEST_F(ViewerFixture, ScrollsWithinThePageAndSideways) {
    viewerKey(v, KC_DOWN);
    EXPECT_EQ(row(0).substr(0, 5), "P1L2 ");
    for (int i = 0; i < 100; ++i) viewerKey(v, KC_DOWN);
    EXPECT_EQ(row(23).substr(0, 5), "P1L61");  // the last line at the bottom
    viewerKey(v, KC_RIGHT);
    // One press moves 10 columns. Column 11 is blank after the label, and columns 12 and 13 give 2
    // and 3.
    EXPECT_EQ(row(0).substr(0, 3), " 23");      // column 11 onwards
    EXPECT_NE(statusLine().find("\u2190" "11"), std::string::npos) << statusLine();
    for (int i = 0; i < 20; ++i) viewerKey(v, KC_RIGHT);
    // Twenty presses would reach 200, but left stops at 56. At that point screen column 79 shows
    // column 136, the first blank after the ruler.
    EXPECT_EQ(v.left, 136 - 80);
    EXPECT_EQ(row(0).substr(78, 2), "5 ");       // column 135 and the blank 136th
    for (int i = 0; i < 20; ++i) viewerKey(v, KC_LEFT);
    EXPECT_EQ(v.left, 0);
    // At 40 rows there are 39 text rows, so top becomes 61 − 39 = 22. At 200 columns all 136
    // columns fit, so left stays 0.
    resizeViewer(v, 40, 200);
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.top, 61 - 39);
}

TEST_F(ViewerFixture, SavesAsPdfAndTextWithDefaultNamesAndEscapeEnds) {
    // mkdtemp fills in the XXXXXX of tmpl in place and returns that same buffer.
    char tmpl[] = "/tmp/qubprint_view_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    v.tempDir = dir + "/";
    viewerKey(v, 'p');
    // The 17 is the length of " Desa com a PDF: " and the 14 is the length of "/qubprint.pdf_",
    // where the underscore follows the proposed name.
    EXPECT_EQ(statusLine().substr(0, 17 + dir.size() + 14), " Desa com a PDF: " + dir + "/qubprint.pdf_");
    // Escape with a prompt open only closes the prompt; the viewer stays open.
    viewerKey(v, KC_ESCAPE);  // cancels the prompt only
    EXPECT_FALSE(v.finished);
    EXPECT_EQ(v.prompt, PROMPT_NONE);

    viewerKey(v, 'T');
    // Twelve backspaces erase "qubprint.txt", the proposed text name, and leave the directory part
    // in place.
    for (int i = 0; i < 12; ++i) viewerKey(v, KC_BACKSPACE);
    for (char c : std::string("llistat.txt")) viewerKey(v, c);
    viewerKey(v, KC_ENTER);
    // Enter only queues the save. runPendingAction is what writes the file and sets the message.
    ASSERT_TRUE(v.actionPending);
    runPendingAction(v);
    EXPECT_NE(statusLine().find("Desat: " + dir + "/llistat.txt"), std::string::npos) << statusLine();
    EXPECT_TRUE(platform::fileExists(dir + "/llistat.txt"));

    viewerKey(v, 'P');
    viewerKey(v, KC_ENTER);
    runPendingAction(v);
    EXPECT_TRUE(platform::fileExists(dir + "/qubprint.pdf"));

    viewerKey(v, 'p');
    // Setting input directly replaces the proposed name with a path in a directory that does not
    // exist.
    v.input = "/nonexistent/dir/x.pdf";
    viewerKey(v, KC_ENTER);
    runPendingAction(v);
    EXPECT_NE(statusLine().find("No es pot escriure /nonexistent/dir/x.pdf"), std::string::npos);

    // With no prompt open, Escape ends the viewer.
    viewerKey(v, KC_ESCAPE);
    EXPECT_TRUE(v.finished);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(QubprintViewer, EmptyListingSaysSo) {
    std::string text = "DEVICE\r\n";
    PrintDocument doc;
    openPrintText(doc, text);
    Viewer v;
    startViewer(v, doc, "", 25, 80);
    CellGrid g;
    renderViewer(v, g);
    // Row 12 is the middle of the 24 text rows.
    EXPECT_NE(g.rowText(12).find("El llistat és buit"), std::string::npos);
    EXPECT_EQ(g.rowText(24).rfind(" Pàgina 0 de 0 ", 0), 0u) << g.rowText(24);
    // Paging keys on an empty listing must not fail before Escape ends the viewer.
    viewerKey(v, KC_PGDN);
    viewerKey(v, KC_END);
    viewerKey(v, KC_ESCAPE);
    EXPECT_TRUE(v.finished);
}

TEST(QubprintViewer, SkippedRecordsAreCountedOnTheStatusLine) {
    enum Then { NOTHING, IDLE_TO_THE_END, END_KEY };
    struct Case {
        const char* name;
        std::string text;
        Then then;
        bool noDeviceNote;
        const char* count;  // expected on the status line, or nullptr
    };
    // Two records that cannot be read: a count field " 1x " that is not a number, and a line "zz"
    // with no fields.
    std::string broken = " 1x ,BROKEN, 1 \r\nzz\r\n";
    const std::vector<Case> cases = {
        {"one page, read whole at the start", "DEVICE\r\n 1 ,A, 1 \r\n" + broken, NOTHING, false,
         "2 registres il\u00B7legibles omesos"},
        {"one page without a DEVICE record", " 1 ,A, 1 \r\n" + broken, NOTHING, true,
         "2 registres il\u00B7legibles omesos"},
        {"without a DEVICE record, nothing skipped", " 1 ,A, 1 \r\n", NOTHING, true, nullptr},
        {"nothing skipped", "DEVICE\r\n 1 ,A, 1 \r\n", NOTHING, false, nullptr},
        {"several pages, counted while idle", threePages() + broken, IDLE_TO_THE_END, false,
         "2 registres il\u00B7legibles omesos"},
        {"several pages, counted by End", threePages() + broken, END_KEY, false,
         "2 registres il\u00B7legibles omesos"},
    };
    for (const auto& c : cases) {
        PrintDocument doc;
        openPrintText(doc, c.text);
        Viewer v;
        startViewer(v, doc, "", 25, 80);
        if (c.then == IDLE_TO_THE_END) {
            while (viewerIdle(v)) {}
            // One more idle call after scanning has ended must not count the skipped records a
            // second time.
            viewerIdle(v);  // idle moments after the end add nothing
        } else if (c.then == END_KEY) {
            viewerKey(v, KC_END);
        }
        CellGrid g;
        renderViewer(v, g);
        std::string status = g.rowText(24);
        // Without a DEVICE record the status line carries this note instead of the usual keys.
        bool note = status.find("Sense registre DEVICE: es mostra en pantalla") != std::string::npos;
        EXPECT_EQ(note, c.noDeviceNote) << c.name << ": " << status;
        if (c.count) {
            EXPECT_NE(status.find(c.count), std::string::npos) << c.name << ": " << status;
            // The first and last positions agree only if the count message appears exactly once.
            EXPECT_EQ(status.find(c.count), status.rfind(c.count)) << c.name << ": " << status;
        } else {
            EXPECT_EQ(status.find("omesos"), std::string::npos) << c.name << ": " << status;
        }
        // With no note and no count to show, the status line shows the usual key help.
        if (!note && !c.count) {
            EXPECT_NE(status.find("Esc:Sortir"), std::string::npos) << c.name;
        }
        // Any key, Home included, takes the message off and brings the key help back.
        viewerKey(v, KC_HOME);  // the next key clears the message
        renderViewer(v, g);
        EXPECT_NE(g.rowText(24).find("Esc:Sortir"), std::string::npos) << c.name << ": " << g.rowText(24);
    }
}

TEST(QubprintViewer, ProposedNameWithARelativeTemporaryDirectoryIsWhereTheFileGoes) {
    // mkdtemp creates a directory name relative to the current directory.
    char tmpl[] = "qubprint_rel_XXXXXX";  // under the current directory
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string rel = tmpl;
    std::string full = platform::currentDirectory() + "/" + rel;
    std::string text = threePages();
    PrintDocument doc;
    openPrintText(doc, text);
    Viewer v;
    // 250 columns leave room on the status line for the absolute path and the blank that follows
    // it.
    startViewer(v, doc, rel + "/", 25, 250);
    CellGrid g;
    viewerKey(v, 'P');
    renderViewer(v, g);
    // The proposed name shows the relative temporary directory resolved against the current
    // directory.
    EXPECT_EQ(g.rowText(24).rfind(" Desa com a PDF: " + full + "/qubprint.pdf_ ", 0), 0u) << g.rowText(24);
    viewerKey(v, KC_ENTER);
    runPendingAction(v);
    renderViewer(v, g);
    EXPECT_NE(g.rowText(24).find("Desat: " + full + "/qubprint.pdf "), std::string::npos) << g.rowText(24);
    EXPECT_TRUE(platform::fileExists(rel + "/qubprint.pdf"));
    // The file must not land in rel/rel, which would happen if the relative directory were
    // prefixed twice.
    EXPECT_FALSE(platform::isDirectory(rel + "/" + rel));
    // A relative name typed in is still taken from the temporary directory.
    viewerKey(v, 'T');
    // A relative name that is typed in goes into the temporary directory, not the current one.
    v.input = "typed.txt";
    viewerKey(v, KC_ENTER);
    runPendingAction(v);
    EXPECT_TRUE(platform::fileExists(rel + "/typed.txt"));
    std::system(("rm -rf '" + rel + "'").c_str());
}

TEST(QubprintViewer, SavingOverAnExistingFileAsksFirstInTheSessionsLanguage) {
    struct Case {
        int language;
        const char* question;  // after the file name, as UTF-8
        int yes, notAnAnswer;
    };
    // Each case gives a language, its yes key and a key that is not an answer in that language.
    // For case 3, 's' is not an answer because yes there is 'o'.
    const std::vector<Case> cases = {
        {0, " ja existeix. El substitueixo? (S/N) _", 's', 'o'},
        {1, " ya existe. \u00BFLo sustituyo? (S/N) _", 'S', 'Y'},
        {2, " j\u00E1 existe. Substitu\u00ED-lo? (S/N) _", 's', 'O'},
        {3, " ja exist\u00EDs. Rempla\u00E7ar? (O/N) _", 'o', 's'},
    };
    char tmpl[] = "/tmp/qubprint_replace_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string existing = dir + "/qubprint.pdf";
    std::string text = threePages();
    PrintDocument doc;
    openPrintText(doc, text);
    auto contents = [&] {
        std::ifstream in(existing, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    for (const auto& c : cases) {
        setMessageLanguage(c.language);
        // The existing file is rewritten for each case so that every case starts from the user's
        // content.
        std::ofstream(existing, std::ios::binary) << "the user's own";
        Viewer v;
        startViewer(v, doc, dir + "/", 25, 120);
        CellGrid g;
        auto answerPrompt = [&] {
            viewerKey(v, 'P');
            viewerKey(v, KC_ENTER);
            ASSERT_TRUE(v.actionPending);
            runPendingAction(v);
            ASSERT_EQ(v.prompt, PROMPT_REPLACE) << c.language;
            renderViewer(v, g);
            EXPECT_EQ(g.rowText(24).rfind(" " + existing + c.question, 0), 0u) << g.rowText(24);
        };
        answerPrompt();
        // The key that is not an answer, followed by Enter, leaves the question open and queues
        // nothing.
        viewerKey(v, c.notAnAnswer);   // not an answer: still asking
        viewerKey(v, KC_ENTER);
        EXPECT_EQ(v.prompt, PROMPT_REPLACE) << c.language;
        EXPECT_FALSE(v.actionPending) << c.language;
        // No returns to the save prompt, with the full path kept as it was typed.
        viewerKey(v, 'n');             // No: back to the name, as typed
        EXPECT_EQ(v.prompt, PROMPT_SAVE_PDF) << c.language;
        EXPECT_EQ(v.input, existing) << c.language;
        viewerKey(v, KC_ESCAPE);
        EXPECT_EQ(v.prompt, PROMPT_NONE) << c.language;
        answerPrompt();
        viewerKey(v, KC_ESCAPE);  // Escape: back to the listing
        EXPECT_EQ(v.prompt, PROMPT_NONE) << c.language;
        EXPECT_FALSE(v.finished);
        // After a No and an Escape the existing file is still untouched.
        EXPECT_EQ(contents(), "the user's own") << c.language;
        answerPrompt();
        viewerKey(v, c.yes);
        ASSERT_TRUE(v.actionPending) << c.language;
        runPendingAction(v);
        EXPECT_EQ(v.prompt, PROMPT_NONE);
        // The PDF header is the proof that Yes replaced the user's content.
        EXPECT_EQ(contents().substr(0, 5), "%PDF-") << c.language;
        renderViewer(v, g);
        EXPECT_NE(g.rowText(24).find(existing), std::string::npos) << g.rowText(24);
    }
    setMessageLanguage(0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A printer's refusal in its own words, longer than the status line, shows
// whole in a box over the foot of the page, broken between words; the status
// line keeps the page number, and the next key takes the box away.
TEST(QubprintViewer, APrintersLongRefusalShowsWholeInABox) {
    char tmpl[] = "/tmp/qubprint_refusal_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string refusal =
        "lp: The printer or class does not exist. Ask the administrator which printers this "
        "terminal may use, then try again with one of those names (END)";
    // A script named lp that writes the refusal to standard error and exits with status 1.
    std::ofstream(dir + "/lp") << "#!/bin/sh\necho '" << refusal << "' >&2\nexit 1\n";
    ::chmod((dir + "/lp").c_str(), 0755);
    // Putting dir first in PATH makes the viewer run this lp instead of the system one.
    testing_support::ScopedEnv path("PATH", dir + ":/usr/bin:/bin");
    std::string text = threePages();
    PrintDocument doc;
    openPrintText(doc, text);
    for (int columns : {80, 132}) {
        SCOPED_TRACE(columns);
        Viewer v;
        startViewer(v, doc, dir + "/", 25, columns);
        CellGrid g;
        viewerKey(v, 'I');
        for (char c : std::string("NOWHERE")) viewerKey(v, c);
        viewerKey(v, KC_ENTER);
        runPendingAction(v);
        renderViewer(v, g);
        // The box's text, its frame and blanks left out, is the whole message.
        std::string boxed;
        for (int r = 0; r < 24; ++r) {
            const std::string line = g.rowText(r);
            const std::size_t from = line.find("\u2502"), to = line.rfind("\u2502");
            // Rows with fewer than two bars are not inside the box.
            if (from == std::string::npos || to == from) continue;
            for (std::size_t at = from + 3; at < to; ++at)
                if (line[at] != ' ') boxed += line[at];
        }
        // Spaces are dropped on both sides, so the comparison ignores where the box breaks lines
        // and how it pads them.
        std::string squeezed;
        for (char c : refusal)
            if (c != ' ') squeezed += c;
        EXPECT_NE(boxed.find(squeezed), std::string::npos) << boxed;
        // U+2514 is the bottom-left corner of the frame; it lies on row 23, just above the status
        // line.
        EXPECT_NE(g.rowText(23).find("\u2514"), std::string::npos) << g.rowText(23);  // just above the status line
        EXPECT_EQ(g.rowText(24).rfind(" P\u00E0gina 1 de ", 0), 0u) << g.rowText(24);
        viewerKey(v, KC_DOWN);
        renderViewer(v, g);
        // After one key, no vertical bar is left anywhere on the screen.
        for (int r = 0; r < 25; ++r) EXPECT_EQ(g.rowText(r).find("\u2502"), std::string::npos) << r;
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A temporary directory given with a doubled separator still proposes one
// plain path.
TEST(QubprintViewer, TheProposedNameHasNoDoubledSeparator) {
    char tmpl[] = "/tmp/qubprint_sep_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::string text = threePages();
    PrintDocument doc;
    openPrintText(doc, text);
    // A doubled slash, a slash followed by a backslash, and a single backslash must all give dir
    // followed by "/qubprint.pdf".
    for (const std::string& tempDir : {dir + "//", dir + "/\\", dir + "\\"}) {
        SCOPED_TRACE(tempDir);
        Viewer v;
        startViewer(v, doc, tempDir, 25, 120);
        CellGrid g;
        viewerKey(v, 'P');
        renderViewer(v, g);
        EXPECT_EQ(g.rowText(24).rfind(" Desa com a PDF: " + dir + "/qubprint.pdf_ ", 0), 0u) << g.rowText(24);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}
