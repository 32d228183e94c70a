// The message box and the help viewer on the in-memory console.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "memory_screen.h"
#include "platform/system.h"
#include "screen/message.h"

namespace {

using testing_support::MemoryScreen;
using testing_support::ScopedEnv;

// --- Message box ---------------------------------------------------------------

class MessageBox : public MemoryScreen {};

// Builds words of 70 copies of one letter (a, b, c, …), separated by blanks. No two such words
// share a line, so the result is the given number of lines, and each row's letter shows which line
// it is.
std::string wordsOnLines(int lines) {
    std::string text;
    for (int k = 0; k < lines; ++k) text += (k ? " " : "") + std::string(70, static_cast<char>('a' + k % 26));
    return text;
}

// Text of 37 characters is placed with left = 41 - (37+1)/2 - 2 = 20 and right = 42 + 37/2 = 60.
// The text starts two columns inside the frame, and column 59 stays blank. Asked for row 24, the
// three-row box ends on row 23.
TEST_F(MessageBox, OneLineNearTheBottom) {
    setColour("n");
    std::string text(37, 'M');
    ASSERT_TRUE(showMessageBox(24, text));
    EXPECT_EQ(windowTop, 21);
    EXPECT_EQ(windowBottom, 23);
    EXPECT_EQ(windowLeft, 20);
    EXPECT_EQ(windowRight, 60);
    EXPECT_EQ(readCell(21, 20).character, 0xDA);  // single-line frame
    EXPECT_EQ(readCell(23, 60).character, 0xD9);
    EXPECT_EQ(rowText(22, 22, 37), text);
    EXPECT_EQ(readCell(22, 22).attribute, 0x70);  // reverse
    EXPECT_EQ(rowText(22, 59, 1), " ");
    // The box draws in reverse video but must give the caller back colour 1 with nothing left on
    // the colour stack.
    EXPECT_EQ(currentColour, 1);  // the caller's colour is back
    EXPECT_TRUE(colourStack.empty());
    popWindow();
    EXPECT_EQ(rowText(22), std::string(80, ' '));
}

// Two lines make a four-row box ending at row 12. Its left edge is 41 - 71/2 - 2 = 4.
TEST_F(MessageBox, TwoLinesAroundRow12) {
    ASSERT_TRUE(showMessageBox(12, wordsOnLines(2)));
    EXPECT_EQ(windowTop, 9);
    EXPECT_EQ(windowBottom, 12);
    EXPECT_EQ(windowLeft, 4);
    EXPECT_EQ(rowText(10, 6, 70), std::string(70, 'a'));
    EXPECT_EQ(rowText(11, 6, 70), std::string(70, 'b'));
    popWindow();
}

// 23 lines plus the frame fill rows 1 to 25. One more line does not fit, and the box is refused
// without leaving a window, a pushed colour or the saved-screen file behind.
TEST_F(MessageBox, TallestThatFitsAndTooTall) {
    ASSERT_TRUE(showMessageBox(12, wordsOnLines(23)));
    EXPECT_EQ(windowTop, 1);
    EXPECT_EQ(windowBottom, 25);
    popWindow();
    setColour("n");
    EXPECT_FALSE(showMessageBox(12, wordsOnLines(24)));
    EXPECT_EQ(windowDepth, 0);
    EXPECT_EQ(currentColour, 1);
    EXPECT_TRUE(colourStack.empty());
    EXPECT_FALSE(std::filesystem::exists(winPushPath()));
}

TEST_F(MessageBox, TheWidestLineDecides) {
    ASSERT_TRUE(showMessageBox(12, "short " + std::string(40, 'W')));
    // "short" is on the first line, 40 W on the second? No: both fit in 76.
    EXPECT_EQ(windowLeft, 41 - (46 + 1) / 2 - 2);
    EXPECT_EQ(windowRight, 42 + 46 / 2);
    popWindow();
}

// A 70-character line cannot fit in 60 columns, so the call fails before touching the screen.
TEST_F(MessageBox, DoesNotFitANarrowConsole) {
    startScreen(25, 60);
    fillPattern();
    auto before = screenText();
    EXPECT_FALSE(showMessageBox(12, std::string(70, 'x')));
    EXPECT_EQ(screenText(), before);
    EXPECT_EQ(windowDepth, 0);
}

// Empty text is refused without drawing over the open window below, and that window stays the only
// one.
TEST_F(MessageBox, NothingToShowDrawsNothingIntoTheWindowBelow) {
    ASSERT_TRUE(pushWindow(2, 2, 20, 70));
    drawWindowFrame(FRAME_DOUBLE);
    auto before = screenText();
    EXPECT_FALSE(showMessageBox(12, ""));
    EXPECT_EQ(screenText(), before);
    EXPECT_EQ(windowDepth, 1);
    popWindow();
}

// --- Help viewer ------------------------------------------------------------------

// Runs the viewer with the keys given; before each key (and before the
// final Escape) the interior's first column of text is noted.
class HelpViewer : public MemoryScreen {
protected:
    // The working directory moves to the temporary one because help files are found by the
    // relative path AJUDA. The "DOS" platform code selects the text viewer.
    void SetUp() override {
        MemoryScreen::SetUp();
        oldDir = platform::currentDirectory();
        platform::changeDirectory(dir.path());
        session.platformCode = "DOS";
        std::filesystem::create_directories(dir.file("AJUDA"));
    }
    // The idle hook is cleared first, because a hook set in view captures that call's locals.
    void TearDown() override {
        setMemoryInputIdleHook(nullptr);
        platform::changeDirectory(oldDir);
        session.platformCode = "DOS";
        MemoryScreen::TearDown();
    }
    // Makes help files of fixed-length records "LINE nn", padded with blanks, with no line ends.
    // Lines below 10 get a leading zero, so each label is seven characters.
    static std::string helpFile(int lines, int recordLength = 80) {
        std::string bytes;
        for (int k = 1; k <= lines; ++k) {
            std::string rec = "LINE " + std::string(k < 10 ? "0" : "") + std::to_string(k);
            rec.resize(static_cast<std::size_t>(recordLength), ' ');
            bytes += rec;
        }
        return bytes;
    }
    // The help line numbers shown on the 17 interior rows (0 for none).
    static std::vector<int> shownLines() {
        std::vector<int> out;
        for (int r = 5; r <= 21; ++r) {
            std::string t = rowText(r, 3, 7);
            out.push_back(t.substr(0, 5) == "LINE " ? std::stoi(t.substr(5)) : 0);
        }
        return out;
    }
    static std::vector<int> range(int first, int last) {
        std::vector<int> v;
        for (int k = first; k <= last; ++k) v.push_back(k);
        return v;
    }
    // Shows the topic, pressing the keys one at a time; returns what was shown
    // before each key and before the closing Escape.
    std::vector<std::vector<int>> view(const std::string& topic, std::vector<KeyCode> keys) {
        std::vector<std::vector<int>> seen;
        std::size_t next = 0;
        setMemoryInputIdleHook([&] {
            seen.push_back(shownLines());
            if (next < keys.size()) {
                KeyCode k = keys[next++];
                if (k & 0xFF) queueKeyCharacter(static_cast<unsigned char>(k));
                else queueScanKey(static_cast<unsigned char>((k >> 8) & 0xFF));
            }
        });
        showHelp(topic);
        setMemoryInputIdleHook(nullptr);
        return seen;
    }
    std::string oldDir;
};

// screenText is indexed from 0, so frame[3] and frame[21] are screen rows 4 and 22. The double
// frame spans all 80 columns, and the row above it stays blank.
TEST_F(HelpViewer, WindowGeometryOnTheStandardConsole) {
    dir.write("AJUDA/LSTCOBRA.HLP", helpFile(20));
    std::vector<std::string> frame;
    setMemoryInputIdleHook([&] {
        frame = screenText();
        queueKeyCharacter(27);
    });
    showHelp("LSTCOBRA");
    ASSERT_EQ(frame.size(), 25u);
    EXPECT_EQ(frame[3], "\xc9" + std::string(78, '\xcd') + "\xbb");
    EXPECT_EQ(frame[21], "\xc8" + std::string(78, '\xcd') + "\xbc");
    EXPECT_EQ(frame[4].substr(0, 9), "\xba LINE 01");
    EXPECT_EQ(frame[20].substr(0, 9), "\xba LINE 17");
    EXPECT_EQ(frame[2], std::string(80, ' '));
}

TEST_F(HelpViewer, PagingThroughFortyLines) {
    dir.write("AJUDA/T.HLP", helpFile(40));
    auto seen = view("T", {KC_PGDN, KC_PGDN, KC_END, KC_HOME, KC_DOWN, KC_DOWN, KC_UP, KC_END, KC_PGUP, KC_PGUP,
                           KC_PGUP});
    ASSERT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen[0], range(1, 17));
    EXPECT_EQ(seen[1], range(18, 34));
    EXPECT_EQ(seen[2], range(24, 40));
    EXPECT_EQ(seen[3], range(24, 40));  // End at the end: nothing
    EXPECT_EQ(seen[4], range(1, 17));
    EXPECT_EQ(seen[5], range(2, 18));
    EXPECT_EQ(seen[6], range(3, 19));
    EXPECT_EQ(seen[7], range(2, 18));
    EXPECT_EQ(seen[8], range(24, 40));
    EXPECT_EQ(seen[9], range(8, 24));
    EXPECT_EQ(seen[10], range(1, 17));
    EXPECT_EQ(seen[11], range(1, 17));  // PgUp on the first page: nothing
}

// Exactly 17 lines fill the window, so no key, including the plain 'x', moves it.
TEST_F(HelpViewer, AShortFileDoesNotMove) {
    dir.write("AJUDA/S.HLP", helpFile(17));
    auto seen = view("S", {KC_DOWN, KC_PGDN, KC_END, KC_UP, KC_PGUP, KC_HOME, 'x'});
    for (auto& s : seen) EXPECT_EQ(s, range(1, 17));
}

TEST_F(HelpViewer, BlankLinesAfterTheEndOfAShortFile) {
    dir.write("AJUDA/S.HLP", helpFile(5));
    auto seen = view("S", {});
    std::vector<int> expected = range(1, 5);
    expected.resize(17, 0);
    EXPECT_EQ(seen[0], expected);
    EXPECT_EQ(rowText(10), std::string(80, ' '));  // closed: the screen is as before
}

TEST_F(HelpViewer, LineCountIsRoundedToTheNearestRecord) {
    // 18 records and a bit more than half of a 19th: 19 lines
    std::string bytes = helpFile(19);
    bytes.resize(18 * 80 + 41);
    dir.write("AJUDA/R.HLP", bytes);
    auto seen = view("R", {KC_END});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1][0], 3);  // End shows lines 3 to 19
    EXPECT_EQ(seen[1][15], 18);
}

// 0x1E, 0x1F and 0x10 toggle colours and print nothing. So the words close up, and "word" starts
// at column 7 right after "one ".
TEST_F(HelpViewer, ControlBytesSwitchColoursWithoutTakingColumns) {
    std::string rec = "one \x1eword\x1e two \x1funder\x1f \x10rev\x10 end";
    rec.resize(80, ' ');
    dir.write("AJUDA/C.HLP", rec);
    std::vector<std::string> text;
    std::vector<ConsoleCell> cells;
    setMemoryInputIdleHook([&] {
        text = screenText();
        for (int c = 1; c <= 80; ++c) cells.push_back(readCell(5, static_cast<std::int16_t>(c)));
        queueKeyCharacter(27);
    });
    showHelp("C");
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(text[4].substr(2, 28), "one word two under rev end  ");
    auto attrAt = [&](int column) { return cells[static_cast<std::size_t>(column - 1)].attribute; };
    EXPECT_EQ(attrAt(3), 0x07);   // "one": normal
    EXPECT_EQ(attrAt(7), 0x0F);   // "word": highlight
    EXPECT_EQ(attrAt(11), 0x07);  // back to normal
    EXPECT_EQ(attrAt(16), 0x70);  // "under": underline entry
    EXPECT_EQ(attrAt(23), 0x70);  // "rev": reverse entry
    EXPECT_EQ(attrAt(27), 0x07);
}

// 76 columns show, from 3 to 78, and column 79 stays blank. The second record starts with a
// control byte that takes no column, so it still shows 76 'y'.
TEST_F(HelpViewer, OnlySeventySixCharactersShow) {
    std::string rec(80, 'z');
    std::string marked = "\x1e" + std::string(79, 'y');
    dir.write("AJUDA/W.HLP", rec + marked);
    std::vector<std::string> text;
    setMemoryInputIdleHook([&] {
        text = screenText();
        queueKeyCharacter(27);
    });
    showHelp("W");
    EXPECT_EQ(text[4].substr(2, 77), std::string(76, 'z') + " ");
    EXPECT_EQ(text[5].substr(2, 77), std::string(76, 'y') + " ");
}

// Missing, empty, binary and shorter-than-a-record files still open a window that waits for keys:
// three keys give four waits. Closing restores the screen and removes the saved-screen file.
TEST_F(HelpViewer, AbsentEmptyOrBinaryFilesShowAWindowThatEscapeCloses) {
    fillPattern();
    auto before = screenText();
    dir.write("AJUDA/EMPTY.HLP", "");
    std::string binary;
    // Fills the file with 333 bytes of varied values.
    for (int k = 0; k < 333; ++k) binary += static_cast<char>(k * 37);
    dir.write("AJUDA/BIN.HLP", binary);
    dir.write("AJUDA/TINY.HLP", "abc");
    for (const char* topic : {"NONE", "EMPTY", "BIN", "TINY"}) {
        auto seen = view(topic, {KC_PGDN, KC_END, KC_DOWN});
        EXPECT_EQ(seen.size(), 4u) << topic;
        EXPECT_EQ(screenText(), before) << topic;
        EXPECT_EQ(windowDepth, 0) << topic;
    }
    EXPECT_FALSE(std::filesystem::exists(winPushPath()));
}

// F1 opens the index ZIVOLANT as a second window, and F1 inside it opens nothing more. Escape
// returns to the topic at the position it had. With 30 lines, PgDn stops at 30 - 17 + 1 = 14.
TEST_F(HelpViewer, F1OpensTheIndexOnceOnTop) {
    dir.write("AJUDA/T.HLP", helpFile(30));
    std::string index;
    for (int k = 1; k <= 3; ++k) {
        std::string rec = "INDEX " + std::to_string(k);
        rec.resize(80, ' ');
        index += rec;
    }
    dir.write("AJUDA/ZIVOLANT.HLP", index);
    std::vector<std::string> shots;
    std::vector<KeyCode> keys = {KC_PGDN, KC_F1, KC_F1, KC_ESCAPE};
    std::size_t next = 0;
    std::vector<int> depths;
    setMemoryInputIdleHook([&] {
        shots.push_back(rowText(5, 3, 7));
        depths.push_back(windowDepth);
        if (next < keys.size()) {
            KeyCode k = keys[next++];
            if (k & 0xFF) queueKeyCharacter(static_cast<unsigned char>(k));
            else queueScanKey(static_cast<unsigned char>((k >> 8) & 0xFF));
        }
    });
    showHelp("T");
    ASSERT_EQ(shots.size(), 5u);
    EXPECT_EQ(shots[0], "LINE 01");
    EXPECT_EQ(shots[1], "LINE 14");  // 30 lines: PgDn shows 14 to 30
    EXPECT_EQ(shots[2], "INDEX 1");
    EXPECT_EQ(depths[2], 2);
    EXPECT_EQ(shots[3], "INDEX 1");  // F1 inside the index opens nothing more
    EXPECT_EQ(depths[3], 2);
    EXPECT_EQ(shots[4], "LINE 14");  // back in the topic, as it was
    EXPECT_EQ(depths[4], 1);
    EXPECT_EQ(windowDepth, 0);
}

// The current colour and the stack pushed before viewing must both be back after paging and
// closing.
TEST_F(HelpViewer, ColoursAndScreenAreAsBefore) {
    dir.write("AJUDA/T.HLP", helpFile(30));
    setColour("u");
    setColour("+n");
    fillPattern();
    auto before = screenText();
    std::string stackBefore = colourStack;
    view("T", {KC_PGDN, KC_UP});
    EXPECT_EQ(screenText(), before);
    EXPECT_EQ(currentColour, 1);
    EXPECT_EQ(colourStack, stackBefore);
}

// Records stay 80 bytes on consoles from 60 to 120 columns, so the paging is the same on each.
TEST_F(HelpViewer, RecordsAreEightyBytesWhateverTheConsoleWidth) {
    dir.write("AJUDA/T.HLP", helpFile(40));
    for (int columns : {80, 120, 99, 90, 60}) {
        SCOPED_TRACE(columns);
        startScreen(25, static_cast<std::int16_t>(columns));
        auto seen = view("T", {KC_PGDN, KC_DOWN, KC_END});
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0], range(1, 17));
        EXPECT_EQ(seen[1], range(18, 34));
        EXPECT_EQ(seen[2], range(19, 35));
        EXPECT_EQ(seen[3], range(24, 40));
    }
}

// On these consoles the viewer draws nothing, and the hook queues at most three scan keys. The
// screen must be unchanged and no window left open.
TEST_F(HelpViewer, ConsolesTooSmallForTheViewer) {
    dir.write("AJUDA/T.HLP", helpFile(30, 20));
    for (auto size : {std::pair<int, int>{8, 20}, {10, 20}, {5, 3}}) {
        startScreen(static_cast<std::int16_t>(size.first), static_cast<std::int16_t>(size.second));
        auto before = screenText();
        int waits = 0;
        setMemoryInputIdleHook([&] {
            if (++waits < 4) queueScanKey(static_cast<unsigned char>(waits == 1 ? 0x51 : 0x4F));
        });
        showHelp("T");
        setMemoryInputIdleHook(nullptr);
        EXPECT_EQ(screenText(), before) << size.first << "x" << size.second;
        EXPECT_EQ(windowDepth, 0);
    }
}

// The fake interpreter writes each argument it receives in brackets on its own line. This shows
// that /C, PIRDEX and the backslash path arrive as three separate arguments. No .HTM file exists
// here, and the Catalan path is still passed. Nothing is drawn and no idle wait happens.
TEST_F(HelpViewer, WinPlatformStartsTheCommandInterpreterWithSeparateArguments) {
    session.platformCode = "WIN";
    std::string script = dir.write("comspec.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" +
                                                     dir.file("args") + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ScopedEnv comspec("COMSPEC", script);
    fillPattern();
    auto before = screenText();
    showHelp("LSTCOBRA");
    EXPECT_EQ(testing_support::readWholeFile(dir.file("args")), "[/C]\n[PIRDEX]\n[AJUDA\\LSTCOBRA.HTM]\n");
    EXPECT_EQ(screenText(), before);  // nothing drawn
    EXPECT_EQ(memoryIdleEscapeCount(), 0);
}

// A topic is looked up first under AJUDA/<language code>/ and, when that file is missing, in AJUDA
// itself. This covers a blank code and codes without a folder.
TEST_F(HelpViewer, HelpIsInTheSessionsLanguageWithCatalanWhereAFileIsMissing) {
    // Catalan files for both topics; Spanish and Aranese ones for the
    // module's topic only; no Galician-Portuguese folder at all.
    auto oneLine = [](const std::string& text) {
        std::string rec = text;
        rec.resize(80, ' ');
        return rec;
    };
    dir.write("AJUDA/M.HLP", oneLine("M CAT"));
    dir.write("AJUDA/ZIVOLANT.HLP", oneLine("INDEX CAT"));
    dir.write("AJUDA/SPA/M.HLP", oneLine("M SPA"));
    dir.write("AJUDA/OCI/M.HLP", oneLine("M OCI"));
    struct Case {
        const char* code;
        const char* module;  // the module's topic, then F1: the index
        const char* index;
    };
    const Case cases[] = {
        {"SPA", "M SPA", "INDEX CAT"}, {"OCI", "M OCI", "INDEX CAT"}, {"GLG", "M CAT", "INDEX CAT"},
        {"CAT", "M CAT", "INDEX CAT"}, {"   ", "M CAT", "INDEX CAT"}, {"ENG", "M CAT", "INDEX CAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        session.languageCode = c.code;
        std::vector<std::string> shown;
        setMemoryInputIdleHook([&] {
            shown.push_back(rowText(5, 3, 12));
            if (shown.size() == 1) queueScanKey(0x3B);  // F1: the index on top
            else queueKeyCharacter(27);
        });
        showHelp("M");
        setMemoryInputIdleHook(nullptr);
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].substr(0, std::string(c.module).size()), c.module);
        EXPECT_EQ(shown[1].substr(0, std::string(c.index).size()), c.index);
    }
    // The index of a language that has one.
    dir.write("AJUDA/SPA/ZIVOLANT.HLP", oneLine("INDEX SPA"));
    session.languageCode = "SPA";
    EXPECT_EQ(helpFileName("ZIVOLANT", ".HLP"), "AJUDA\\SPA\\ZIVOLANT.HLP");
    EXPECT_EQ(helpFileName("M", ".HTM"), "AJUDA\\M.HTM");  // no Spanish page: the Catalan one
    // The HelpViewer TearDown resets only the platform code, so the language is set back here.
    session.languageCode = "   ";
}

TEST_F(HelpViewer, WinPlatformOpensThePageInTheSessionsLanguage) {
    session.platformCode = "WIN";
    session.languageCode = "GLG";
    dir.write("AJUDA/GLG/LSTCOBRA.HTM", "<html></html>");
    std::string script = dir.write("comspec.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" +
                                                     dir.file("args") + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ScopedEnv comspec("COMSPEC", script);
    showHelp("LSTCOBRA");
    session.languageCode = "   ";
    EXPECT_EQ(testing_support::readWholeFile(dir.file("args")), "[/C]\n[PIRDEX]\n[AJUDA\\GLG\\LSTCOBRA.HTM]\n");
}

// With COMSPEC unset, or naming a file that does not exist, the text viewer opens instead.
TEST_F(HelpViewer, WinPlatformWithoutCommandInterpreterShowsTheTextHelp) {
    session.platformCode = "WIN";
    dir.write("AJUDA/T.HLP", helpFile(20));
    {
        ScopedEnv unset("COMSPEC");
        auto seen = view("T", {});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], range(1, 17));
    }
    {
        ScopedEnv missing("COMSPEC", dir.file("no-such-interpreter"));
        auto seen = view("T", {});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], range(1, 17));
    }
}

}  // namespace
