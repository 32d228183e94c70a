// mkhelp, the build step that makes the help files from their readable
// sources: the records and the HTML page it writes, the sources it refuses,
// and the demo installation's help as the viewer shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "memory_screen.h"
#include "platform/system.h"
#include "screen/message.h"
#include "shell_capture.h"
#include "test_dirs.h"

namespace {

using testing_support::readWholeFile;
using testing_support::TempDir;

// The built mkhelp program, the checked-in demo help it must reproduce, and the readable help
// sources it is made from, all found under directories given to the build as LSTCOBRA_BIN_DIR and
// LSTCOBRA_SOURCE_DIR.
const std::string MKHELP = std::string(LSTCOBRA_BIN_DIR) + "/mkhelp";
const std::string DEMO_HELP = std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/AJUDA/";
const std::string HELP_SOURCES = std::string(LSTCOBRA_SOURCE_DIR) + "/install/help/";

// Runs mkhelp through the shell with each path quoted and returns its exit status. The "2>&1"
// folds the error stream into the captured text, so a refusal's message can be searched. messages
// may be null when only the status matters.
int mkhelp(const std::string& source, const std::string& hlp, const std::string& htm,
           std::string* messages = nullptr) {
    int exitCode = -1;
    std::string out = shellCapture(shellQuote(MKHELP) + " " + shellQuote(source) + " " + shellQuote(hlp) + " " +
                                       shellQuote(htm) + " 2>&1",
                                   &exitCode);
    if (messages) *messages = out;
    return exitCode;
}

// Pads a record's bytes with blanks to the 80 bytes each .HLP record takes. record("") is 80
// blanks, the form a blank source line takes.
std::string record(const std::string& bytes) {
    std::string r = bytes;
    r.resize(80, ' ');
    return r;
}

TEST(Mkhelp, WritesEightyByteRecordsAndThePage) {
    TempDir dir;
    // Expected handling of this source: the "#" comment line is dropped and the CR of the CR LF
    // ending is removed. In the record, each "**" becomes byte 0x1e, each "__" 0x1f and each "%%"
    // 0x10, while a lone "*" or "_" stays as written. UTF-8 is turned into code page 850, so the
    // three-byte euro sign becomes the single byte 0xd5.
    const std::string source = dir.write("T.txt",
                                         "# a comment line\n"
                                         "**T\xc3\x8dTOL** de l'ajuda\r\n"
                                         "\n"
                                         "__Camp__ a < b & %%c%% \xe2\x82\xac\n"
                                         "un * sol i un _ sol\n");
    ASSERT_EQ(mkhelp(source, dir.file("T.HLP"), dir.file("T.HTM")), 0);
    EXPECT_EQ(readWholeFile(dir.file("T.HLP")),
              record("\x1eT\xd6TOL\x1e de l'ajuda") + record("") + record("\x1f" "Camp\x1f a < b & \x10" "c\x10 \xd5") +
                  record("un * sol i un _ sol"));
    // The page stays in UTF-8, and the same markers become <b>, <u> and <mark>. "<" and "&" are
    // escaped, the title is the first help line without its markers, and the comment line appears
    // nowhere.
    std::string page = readWholeFile(dir.file("T.HTM"));
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<title>T\xc3\x8dTOL de l'ajuda</title>"), std::string::npos);
    EXPECT_NE(page.find("<b>T\xc3\x8dTOL</b> de l'ajuda\n\n<u>Camp</u> a &lt; b &amp; <mark>c</mark> \xe2\x82\xac\n"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("comment"), std::string::npos);
}

TEST(Mkhelp, RefusesWhatTheViewerCannotShowAndWritesNothing) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"77 characters", "ok\n" + std::string(77, 'x') + "\n", "S.txt:2: a help line shows at most 76"},
        {"no code page 850 character", "ok\n\xe2\x9c\x93\n", "S.txt:2: a character that code page 850"},
        {"a tab", "\tx\n", "S.txt:1: a control character"},
        {"a symbol taken for a colour switch", "\xe2\x96\xba\n", "S.txt:1: a"},
        {"highlight left open", "**x\n", "S.txt:1: \"**\" is not closed"},
        {"underline left open", "ok\n__x__ __y\n", "S.txt:2: \"__\" is not closed"},
        {"broken UTF-8", "\xc3\n", "S.txt:1: not UTF-8"},
        {"no help lines", "# only a comment\n", "no help lines"},
    };
    // Each case gets a fresh directory, so the absence checks see only what this run left. A
    // refused source must give exit status 1 and leave neither the .HLP nor the .HTM behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string messages;
        EXPECT_EQ(mkhelp(dir.write("S.txt", c.text), dir.file("S.HLP"), dir.file("S.HTM"), &messages), 1);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_FALSE(std::filesystem::exists(dir.file("S.HLP")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("S.HTM")));
    }
    TempDir dir;
    std::string messages;
    // A source that does not exist is refused the same way, with status 1 and a "cannot read"
    // message.
    EXPECT_EQ(mkhelp(dir.file("absent.txt"), dir.file("S.HLP"), dir.file("S.HTM"), &messages), 1);
    EXPECT_NE(messages.find("cannot read"), std::string::npos);
}

// Each installed .HLP and .HTM must equal, byte for byte, what mkhelp makes now from its source,
// so a source edited without rebuilding the demo's help fails here. The .HLP must also be
// non-empty and a whole number of 80-byte records.
TEST(Mkhelp, TheInstalledHelpIsMadeFromItsSourcesInEveryLanguage) {
    // Catalan in AJUDA\ itself, the other languages in a folder each.
    for (const char* folder : {"", "SPA/", "GLG/", "OCI/"})
        for (const char* topic : {"LSTCOBRA", "ZIVOLANT"}) {
            SCOPED_TRACE(std::string(folder) + topic);
            TempDir dir;
            ASSERT_EQ(mkhelp(HELP_SOURCES + folder + topic + ".txt", dir.file("X.HLP"), dir.file("X.HTM")), 0);
            std::string installed = readWholeFile(DEMO_HELP + folder + topic + ".HLP");
            EXPECT_EQ(installed, readWholeFile(dir.file("X.HLP")));
            EXPECT_EQ(readWholeFile(DEMO_HELP + folder + topic + ".HTM"), readWholeFile(dir.file("X.HTM")));
            EXPECT_GT(installed.size(), 0u);
            EXPECT_EQ(installed.size() % 80, 0u);
        }
}

TEST(Mkhelp, TheModulesHelpNamesItsFieldsAndKeys) {
    // Each language names the fields as its form shows them.
    struct Case {
        const char* file;
        std::vector<const char*> words;
    };
    // The expected words are written in code page 850, as the records hold them, not in UTF-8.
    const Case cases[] = {
        {"LSTCOBRA.HLP", {"Data inicial", "Data final", "Finca inicial", "Finca final", "Confirmaci\xa2", "RATOL\xd6"}},
        {"SPA/LSTCOBRA.HLP", {"Fecha inicial", "Fecha final", "Finca inicial", "Finca final", "Confirmaci\xa2n", "RAT\xe0N"}},
        {"GLG/LSTCOBRA.HLP", {"Data inicial", "Data final", "Pr\x82" "dio inicial", "Pr\x82" "dio final", "Confirma\x87om", "RATO"}},
        {"OCI/LSTCOBRA.HLP", {"Data iniciau", "Data finau", "Bastiment iniciau", "Bastiment finau", "Confirmacion", "MORA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string help = readWholeFile(DEMO_HELP + c.file);
        std::vector<const char*> words = c.words;
        // The key names are the same in every language, so they are added to each case's own
        // words.
        for (const char* key : {"F1", "F4", "Alt+C", "Alt+X", "Tab", "Esc", "Insert", "Ctrl+Y", "Ctrl+C", "Ctrl+V"})
            words.push_back(key);
        for (const char* word : words) EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

// The demo installation's help in the viewer, F1 opening the index on top.
class InstalledHelp : public testing_support::MemoryScreen {
protected:
    // Copies the demo help into the test directory as AJUDA and makes that directory current. The
    // old working directory is kept for TearDown.
    void SetUp() override {
        MemoryScreen::SetUp();
        std::filesystem::copy(DEMO_HELP, dir.file("AJUDA"), std::filesystem::copy_options::recursive);
        oldDir = platform::currentDirectory();
        platform::changeDirectory(dir.path());
        session.platformCode = "DOS";
    }
    void TearDown() override {
        // The hook is cleared first because the tests' hooks capture their locals by reference and
        // must not be called once those are gone.
        setMemoryInputIdleHook(nullptr);
        platform::changeDirectory(oldDir);
        MemoryScreen::TearDown();
    }
    // The working directory as it was before SetUp, restored by TearDown.
    std::string oldDir;
};

TEST_F(InstalledHelp, ShowsTheModulesHelpAndTheIndex) {
    // The same help is checked on an 80-column and a 120-column screen.
    for (int columns : {80, 120}) {
        SCOPED_TRACE(columns);
        startScreen(25, static_cast<std::int16_t>(columns));
        std::vector<std::string> firstRows;
        std::string thirdRow;
        unsigned char titleAttribute = 0;
        int waits = 0;
        // Called each time the viewer waits for a key. The first wait shows the module's help and
        // queues F1, the second shows the index and queues Esc (27) back to the help, and the
        // third queues Esc again to leave, so at least three first rows are recorded. The third
        // row and the title's attribute are read only at the first wait.
        setMemoryInputIdleHook([&] {
            firstRows.push_back(rowText(5, 3, 40));
            if (waits == 0) {
                thirdRow = rowText(7, 3, 72);
                titleAttribute = readCell(5, 3).attribute;
            }
            if (++waits == 1) queueScanKey(0x3B);  // F1: the index
            else queueKeyCharacter(27);
        });
        showHelp("LSTCOBRA");
        ASSERT_GE(firstRows.size(), 3u);
        EXPECT_EQ(firstRows[0].substr(0, 35), "RELACI\xe0 DE COBRAMENTS I DEVOLUCIONS");
        EXPECT_EQ(firstRows[1].substr(0, 16), "\xd6NDEX DE L'AJUDA");
        EXPECT_EQ(firstRows[2], firstRows[0]) << "back on the module's help";
        EXPECT_EQ(thirdRow, "Aquest programa fa la relaci\xa2 dels rebuts cobrats i retornats entre dues");
        EXPECT_EQ(titleAttribute, 15) << "the title in the highlight colour";
    }
}

// Each language's help opens with its own title, and F1 shows that language's index.
TEST_F(InstalledHelp, EachLanguageShowsItsOwnHelpAndIndex) {
    struct Case {
        const char* code;
        std::string title;
        std::string index;
    };
    const Case cases[] = {
        {"SPA", "RELACI\xe0N DE COBROS Y DEVOLUCIONES", "\xd6NDICE DE LA AYUDA"},
        {"GLG", "RELA\x80OM DE COBRAN\x80" "AS E DEVOLU\x80ONS", "\xd6NDICE DA AJUDA"},
        {"OCI", "RELACION DE COBRAMENTS E DEVOLUCIONS", "\xd6NDEX DERA AJUDA"},
        {"CAT", "RELACI\xe0 DE COBRAMENTS I DEVOLUCIONS", "\xd6NDEX DE L'AJUDA"},
    };
    startScreen(25, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The session's language code picks the help folder shown. The same F1-then-Esc flow gives
        // exactly three waits: the help, the index, then the help again.
        session.languageCode = c.code;
        std::vector<std::string> firstRows;
        setMemoryInputIdleHook([&] {
            firstRows.push_back(rowText(5, 3, 40));
            if (firstRows.size() == 1) queueScanKey(0x3B);  // F1: the index
            else queueKeyCharacter(27);
        });
        showHelp("LSTCOBRA");
        setMemoryInputIdleHook(nullptr);
        ASSERT_EQ(firstRows.size(), 3u);
        EXPECT_EQ(firstRows[0].substr(0, c.title.size()), c.title);
        EXPECT_EQ(firstRows[1].substr(0, c.index.size()), c.index);
    }
    // "   " is the blank code that the module texts read as Catalan; setting it back keeps this
    // test's last language out of later tests.
    session.languageCode = "   ";
}

}  // namespace
