// The viewer's logic on a grid of cells: paging, scrolling, the status line,
// the prompts for saving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "layout.h"
#include "platform/files.h"
#include "viewer.h"

using namespace qubprint;

namespace {

// Pages of 61 lines; each line "P<page>L<line>" at column 1 and a ruler of
// digits up to column 135.
std::string threePages() {
    std::string s = "DEVICE\r\n";
    for (int p = 1; p <= 3; ++p) {
        s += "PAGE 66 \r\n";
        for (int l = 1; l <= 61; ++l) {
            std::string ruler;
            for (int c = 12; c <= 135; ++c) ruler += static_cast<char>('0' + c % 10);
            s += " 1 ,P" + std::to_string(p) + "L" + std::to_string(l) + ", 0 \r\n";
            s += " 12 ," + ruler + ", 1 \r\n";
        }
    }
    return s;
}

struct ViewerFixture : ::testing::Test {
    std::string text = threePages();
    PrintDocument doc;
    Viewer v;
    CellGrid grid;
    void SetUp() override {
        openPrintText(doc, text);
        startViewer(v, doc, "", 25, 80);
    }
    std::string row(int r) {
        renderViewer(v, grid);
        return grid.rowText(r);
    }
    std::string statusLine() { return row(24); }
};

}  // namespace

TEST_F(ViewerFixture, PagesWithTheStatusLine) {
    EXPECT_EQ(row(0).substr(0, 5), "P1L1 ");
    EXPECT_EQ(statusLine().rfind(" Pàgina 1 de 1+ ", 0), 0u) << statusLine();
    viewerKey(v, KEY_CODE_PGDN);
    EXPECT_EQ(row(0).substr(0, 5), "P2L1 ");
    viewerKey(v, KEY_CODE_END);
    EXPECT_EQ(row(0).substr(0, 5), "P3L1 ");
    EXPECT_EQ(statusLine().rfind(" Pàgina 3 de 3 ", 0), 0u) << statusLine();
    viewerKey(v, KEY_CODE_PGDN);  // past the last page: stays
    EXPECT_EQ(v.pageNumber, 2);
    viewerKey(v, KEY_CODE_HOME);
    EXPECT_EQ(row(0).substr(0, 5), "P1L1 ");
    viewerKey(v, KEY_CODE_PGUP);  // before the first: stays
    EXPECT_EQ(v.pageNumber, 0);
    EXPECT_EQ(grid.at(0, 0).attr, v.normalAttr);
    EXPECT_EQ(grid.at(24, 0).attr, v.statusAttr);
}

TEST_F(ViewerFixture, IdleScanningCompletesThePageCount) {
    while (viewerIdle(v)) {}
    EXPECT_EQ(statusLine().rfind(" Pàgina 1 de 3 ", 0), 0u) << statusLine();
}

TEST_F(ViewerFixture, ScrollsWithinThePageAndSideways) {
    viewerKey(v, KEY_CODE_DOWN);
    EXPECT_EQ(row(0).substr(0, 5), "P1L2 ");
    for (int i = 0; i < 100; ++i) viewerKey(v, KEY_CODE_DOWN);
    EXPECT_EQ(row(23).substr(0, 5), "P1L61");  // the last line at the bottom
    viewerKey(v, KEY_CODE_RIGHT);
    EXPECT_EQ(row(0).substr(0, 3), " 23");      // column 11 onwards
    EXPECT_NE(statusLine().find("\u2190" "11"), std::string::npos) << statusLine();
    for (int i = 0; i < 20; ++i) viewerKey(v, KEY_CODE_RIGHT);
    EXPECT_EQ(v.left, 136 - 80);
    EXPECT_EQ(row(0).substr(78, 2), "5 ");       // column 135 and the blank 136th
    for (int i = 0; i < 20; ++i) viewerKey(v, KEY_CODE_LEFT);
    EXPECT_EQ(v.left, 0);
    resizeViewer(v, 40, 200);
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.top, 61 - 39);
}

TEST_F(ViewerFixture, SavesAsPdfAndTextWithDefaultNamesAndEscapeEnds) {
    char tmpl[] = "/tmp/qubprint_view_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    v.tempDir = dir + "/";
    viewerKey(v, 'p');
    EXPECT_EQ(statusLine().substr(0, 17 + dir.size() + 14), " Desa com a PDF: " + dir + "/qubprint.pdf_");
    viewerKey(v, KEY_CODE_ESCAPE);  // cancels the prompt only
    EXPECT_FALSE(v.finished);
    EXPECT_EQ(v.prompt, PROMPT_NONE);

    viewerKey(v, 'T');
    for (int i = 0; i < 12; ++i) viewerKey(v, KEY_CODE_BACKSPACE);
    for (char c : std::string("llistat.txt")) viewerKey(v, c);
    viewerKey(v, KEY_CODE_ENTER);
    ASSERT_TRUE(v.actionPending);
    runPendingAction(v);
    EXPECT_NE(statusLine().find("Desat: " + dir + "/llistat.txt"), std::string::npos) << statusLine();
    EXPECT_TRUE(platform::fileExists(dir + "/llistat.txt"));

    viewerKey(v, 'P');
    viewerKey(v, KEY_CODE_ENTER);
    runPendingAction(v);
    EXPECT_TRUE(platform::fileExists(dir + "/qubprint.pdf"));

    viewerKey(v, 'p');
    v.input = "/nonexistent/dir/x.pdf";
    viewerKey(v, KEY_CODE_ENTER);
    runPendingAction(v);
    EXPECT_NE(statusLine().find("No es pot escriure /nonexistent/dir/x.pdf"), std::string::npos);

    viewerKey(v, KEY_CODE_ESCAPE);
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
    EXPECT_NE(g.rowText(12).find("El llistat és buit"), std::string::npos);
    EXPECT_EQ(g.rowText(24).rfind(" Pàgina 0 de 0 ", 0), 0u) << g.rowText(24);
    viewerKey(v, KEY_CODE_PGDN);
    viewerKey(v, KEY_CODE_END);
    viewerKey(v, KEY_CODE_ESCAPE);
    EXPECT_TRUE(v.finished);
}
