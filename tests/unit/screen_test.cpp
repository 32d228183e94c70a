// Colours, windows saved in WinPush.tmp, frames and scrolling on the
// in-memory console.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "memory_screen.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

using testing_support::MemoryScreen;
using testing_support::readWholeFile;

// Reads every cell row by row, left to right, at the screen size in force when called, so two
// snapshots taken at the same size can be compared cell for cell with sameCells.
std::vector<ConsoleCell> allCells() {
    std::vector<ConsoleCell> cells;
    for (int r = 1; r <= screenRows(); ++r)
        for (int c = 1; c <= screenColumns(); ++c)
            cells.push_back(readCell(static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)));
    return cells;
}

using testing_support::sameCells;

// --- Console model ---------------------------------------------------------

TEST(Console, CellsReadBackExactlyAsWritten) {
    useMemoryConsole(25, 80);
    locate(3, 1);
    // Each byte b is written with foreground b % 16 and background b / 16, so the attribute read
    // back must equal b too. For example, 0x4E is yellow-on-red code 14 on 4.
    for (int b = 0; b < 256; ++b) {
        setConsoleColours(static_cast<std::int16_t>(b % 16), static_cast<std::int16_t>(b / 16));
        print(std::string(1, static_cast<char>(b)));
    }
    for (int b = 0; b < 256; ++b) {
        // The 256 characters run from row 3, column 1 and wrap at 80 columns. For example, b = 85
        // lands at row 3 + 85/80 = 4, column 1 + 85%80 = 6.
        ConsoleCell cell = readCell(static_cast<std::int16_t>(3 + (b / 80)), static_cast<std::int16_t>(1 + b % 80));
        EXPECT_EQ(cell.character, b);
        EXPECT_EQ(cell.attribute, b);
    }
}

TEST(Console, LocateOutsideKeepsThatCoordinate) {
    useMemoryConsole(25, 80);
    locate(10, 20);
    // Row 0 is outside the screen, so only the column is taken: the row stays 10 and the column
    // becomes 30.
    locate(0, 30);
    EXPECT_EQ(cursorRow(), 10);
    EXPECT_EQ(cursorColumn(), 30);
    // Both coordinates are beyond 25 x 80, so neither is taken and the cursor stays at 10, 30.
    locate(26, 81);
    EXPECT_EQ(cursorRow(), 10);
    EXPECT_EQ(cursorColumn(), 30);
}

TEST(Console, ColoursAboveFifteenLeaveThatComponent) {
    useMemoryConsole(25, 80);
    setConsoleColours(14, 1);
    // Foreground 16 is out of the 0..15 range and is skipped, while background 4 is applied. The
    // next call shows the same rule for the background.
    setConsoleColours(16, 4);
    EXPECT_EQ(consoleForeground(), 14);
    EXPECT_EQ(consoleBackground(), 4);
    setConsoleColours(2, 99);
    EXPECT_EQ(consoleForeground(), 2);
    EXPECT_EQ(consoleBackground(), 4);
}

TEST(Console, NewLineOnTheLastRowScrollsTheScreen) {
    useMemoryConsole(5, 10);
    locate(1, 1);
    print("top");
    locate(5, 4);
    print("end");
    // The cursor is on the last of 5 rows, so the whole screen moves up one line. "end" moves from
    // row 5 to row 4, row 5 becomes blank, and "top" leaves row 1.
    newLine();
    EXPECT_EQ(cursorRow(), 5);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(screenText()[3].substr(0, 6), "   end");
    EXPECT_EQ(screenText()[4], std::string(10, ' '));
    EXPECT_EQ(screenText()[0].substr(0, 3), "   ");
}

TEST(Console, IsPresentedAsAtMost99By99) {
    useMemoryConsole(150, 200);
    EXPECT_EQ(screenRows(), 99);
    EXPECT_EQ(screenColumns(), 99);
    // 120, 150 is outside the 99 x 99 that is presented, so the cursor does not move there.
    locate(120, 150);
    EXPECT_EQ(cursorRow(), 1);
}

TEST(Console, CursorSizeIsKeptBetween10And99) {
    useMemoryConsole(25, 80);
    cursorOff();
    EXPECT_FALSE(cursorVisible());
    // Sizes below 10 are raised to 10 and sizes above 99 are lowered to 99. Plain cursorOn goes
    // back to the default size.
    cursorOnWithSize(5);
    EXPECT_TRUE(cursorVisible());
    EXPECT_EQ(cursorSize(), 10);
    cursorOnWithSize(100);
    EXPECT_EQ(cursorSize(), 99);
    cursorOn();
    EXPECT_EQ(cursorSize(), DEFAULT_CURSOR_SIZE);
    beep();
    beep();
    EXPECT_EQ(bellCount(), 2);
}

// --- Colours -----------------------------------------------------------------

class Colours : public MemoryScreen {};

TEST_F(Colours, CodesSelectEntries) {
    struct Case {
        const char* code;
        int index;
        int fg, bg;
    } cases[] = {
        {"h", 0, 15, 0}, {"n", 1, 7, 0}, {"r", 2, 0, 7}, {"rh", 2, 0, 7}, {"u", 4, 0, 7},
        {"NR", 3, 0, 7}, {"x", 0, 15, 0}, {"\xa4n", 1, 7, 0},  // n tilde selects nothing; n does
    };
    // The codes are applied one after another on the same fixture. None of them starts with "+",
    // so the colour stack must still be empty at the end.
    for (const Case& c : cases) {
        setColour(c.code);
        EXPECT_EQ(currentColour, c.index) << c.code;
        EXPECT_EQ(consoleForeground(), c.fg) << c.code;
        EXPECT_EQ(consoleBackground(), c.bg) << c.code;
    }
    EXPECT_TRUE(colourStack.empty());
}

TEST_F(Colours, PushAndPop) {
    setColour("n");
    // The "+" pushes the current entry index, 1, as a single byte before u selects entry 4. The
    // "-" then pops that byte back.
    setColour("+u");
    EXPECT_EQ(currentColour, 4);
    EXPECT_EQ(colourStack, std::string(1, '\x01'));
    setColour("-");
    EXPECT_EQ(currentColour, 1);
    EXPECT_TRUE(colourStack.empty());
    setColour("-");  // empty stack: entry 0
    EXPECT_EQ(currentColour, 0);
    setColour("u");
    setColour("+-");  // push and pop at once: same entry, same stack
    EXPECT_EQ(currentColour, 4);
    EXPECT_TRUE(colourStack.empty());
}

TEST_F(Colours, BlankCodesChangeNothing) {
    setColour("+r");
    for (const char* code : {"", "   "}) {
        // An empty code and a blank-only code leave both the current entry 2 and the one pushed
        // index in place.
        setColour(code);
        EXPECT_EQ(currentColour, 2);
        EXPECT_EQ(colourStack.size(), 1u);
    }
}

TEST_F(Colours, TableFromItsText) {
    // "07010100...": entry 0 is 7 on 1, entry 1 is 1 on 0
    session.colourTable[0][0] = 7;
    session.colourTable[0][1] = 1;
    session.colourTable[1][0] = 1;
    session.colourTable[1][1] = 0;
    // h reads entry 0 of the session table at the moment of the call, so the console takes the
    // values just stored and not a fixed pair.
    setColour("h");
    EXPECT_EQ(consoleForeground(), 7);
    EXPECT_EQ(consoleBackground(), 1);
    setColour("n");
    EXPECT_EQ(consoleForeground(), 1);
    EXPECT_EQ(consoleBackground(), 0);
}

// --- Windows -----------------------------------------------------------------

class Windows : public MemoryScreen {};

TEST_F(Windows, PushWritesTheRecordInItsExactFormat) {
    fillPattern();
    locate(7, 33);
    ASSERT_TRUE(pushWindow(4, 1, 22, 80));
    std::string bytes = readWholeFile(winPushPath());
    // The record is 20 digits of text, plus 19 rows x 80 columns x 2 bytes = 3040, plus a 5-digit
    // length. That makes 3065, with the 4-byte header in front.
    ASSERT_EQ(bytes.size(), 4u + 3065u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xfe\x0b\x00\x00", 4));  // 3070 little-endian
    // The cursor comes first as row 07, column 33. The last eight digits are the rectangle: top
    // 04, left 01, bottom 22, right 80.
    EXPECT_EQ(bytes.substr(4, 20), "07330000000004012280");
    // the cells row by row, character then attribute
    for (int r = 4; r <= 22; ++r)
        for (int c = 1; c <= 80; ++c) {
            // The cells start after the 4-byte header and the 20 digits, at offset 24. Cell (5,
            // 1), for example, is at 24 + 2 x 80 = 184.
            std::size_t at = 24 + 2 * static_cast<std::size_t>((r - 4) * 80 + (c - 1));
            ConsoleCell cell = readCell(static_cast<std::int16_t>(r), static_cast<std::int16_t>(c));
            ASSERT_EQ(static_cast<unsigned char>(bytes[at]), cell.character);
            ASSERT_EQ(static_cast<unsigned char>(bytes[at + 1]), cell.attribute);
        }
    // The trailing five digits repeat the record's own length, so a reader can check it against
    // the rectangle.
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "03065");
    EXPECT_EQ(windowDepth, 1);
    EXPECT_EQ(windowTop, 4);
    EXPECT_EQ(windowRight, 80);
}

TEST_F(Windows, PopRestoresCellsCursorAndDeletesTheFile) {
    fillPattern();
    locate(7, 33);
    auto before = allCells();
    ASSERT_TRUE(pushWindow(4, 1, 22, 80));
    setColour("+n");
    drawWindowFrame(FRAME_DOUBLE);
    locateInWindow(3, 3);
    print("inside");
    EXPECT_FALSE(sameCells(before, allCells()));
    popWindow();
    // after the pop the console's colours are those of the last cell
    ConsoleCell last = readCell(22, 80);
    EXPECT_EQ(consoleForeground(), last.attribute % 16);
    EXPECT_EQ(consoleBackground(), last.attribute / 16);
    // This pops the "+n" pushed after the window was opened. Popping the window does not touch the
    // colour stack.
    setColour("-");
    EXPECT_TRUE(sameCells(before, allCells()));
    EXPECT_EQ(cursorRow(), 7);
    EXPECT_EQ(cursorColumn(), 33);
    EXPECT_EQ(windowDepth, 0);
    EXPECT_EQ(windowTop, 0);
    EXPECT_FALSE(std::filesystem::exists(winPushPath()));
}

TEST_F(Windows, TwoPushesPopInReverseOrder) {
    fillPattern();
    locate(2, 2);
    auto screen0 = allCells();
    ASSERT_TRUE(pushWindow(3, 5, 15, 60));
    drawWindowFrame(FRAME_SINGLE);
    locateInWindow(1, 1);
    auto screen1 = allCells();
    ASSERT_TRUE(pushWindow(10, 40, 20, 79));
    drawWindowFrame(FRAME_DOUBLE);
    EXPECT_EQ(windowDepth, 2);
    // Each record costs 25 bytes of text plus 2 bytes per cell. The first window is rows 3..15 by
    // columns 5..60 (13 x 56), the second 11 x 40, and the 4-byte header appears only once.
    EXPECT_EQ(readWholeFile(winPushPath()).size(), 4u + (25 + 2 * 13 * 56) + (25 + 2 * 11 * 40));

    popWindow();
    EXPECT_TRUE(sameCells(screen1, allCells()));
    EXPECT_EQ(windowDepth, 1);
    EXPECT_EQ(windowTop, 3);
    EXPECT_EQ(windowLeft, 5);
    EXPECT_EQ(windowBottom, 15);
    EXPECT_EQ(windowRight, 60);
    // The cursor saved with the second push was at window position 1, 1 of a window with top 3 and
    // left 5. That maps to screen 3+1, 5+1 = 4, 6.
    EXPECT_EQ(cursorRow(), 4);
    EXPECT_EQ(cursorColumn(), 6);
    popWindow();
    EXPECT_TRUE(sameCells(screen0, allCells()));
    EXPECT_EQ(cursorRow(), 2);
    EXPECT_EQ(windowDepth, 0);
    EXPECT_FALSE(std::filesystem::exists(winPushPath()));
}

TEST_F(Windows, RecordsAlreadyInTheFileStayBelow) {
    // a record left by an earlier program: the file keeps it
    ASSERT_TRUE(pushWindow(1, 1, 2, 2));
    // This forgets the open window in memory but leaves its record in WinPush.tmp, so the file
    // looks as if an earlier program had left it there.
    resetScreenState();
    std::string old = readWholeFile(winPushPath());
    ASSERT_TRUE(pushWindow(5, 5, 6, 6));
    popWindow();
    // the header points after the old record again; the file is not cut
    std::string now = readWholeFile(winPushPath());
    // The pop takes only the newest record. The bytes of the old record, header included, read
    // back exactly as before.
    EXPECT_EQ(now.substr(0, old.size()), old);
    EXPECT_GT(now.size(), old.size());
}

TEST_F(Windows, RectanglesOutsideTheScreenAreRefused) {
    // On 24 x 79, column 80 and row 25 are off screen, row 0 is below the first row, and a bottom
    // above the top is rejected. No file is made for any of them.
    startScreen(24, 79);
    EXPECT_FALSE(pushWindow(1, 59, 24, 80));
    EXPECT_FALSE(pushWindow(0, 1, 5, 5));
    EXPECT_FALSE(pushWindow(1, 1, 25, 5));
    EXPECT_FALSE(pushWindow(10, 10, 5, 20));  // upside down
    EXPECT_EQ(windowDepth, 0);
    EXPECT_FALSE(std::filesystem::exists(winPushPath()));
}

TEST_F(Windows, PopWithoutRecordDeletesTheFile) {
    popWindow();
    EXPECT_FALSE(std::filesystem::exists(winPushPath()));
    // Three bytes cannot hold a header and a record, so the pop restores nothing and still deletes
    // the file.
    dir.write("WinPush.tmp", "abc");
    popWindow();
    EXPECT_FALSE(std::filesystem::exists(winPushPath()));
    EXPECT_EQ(windowDepth, 0);
}

TEST_F(Windows, AnUnwritableSaveFileRefusesThePush) {
    // The directory does not exist, so the save file cannot be made and the push fails before the
    // depth changes.
    session.tempDir = dir.path() + "\\no such directory\\";
    EXPECT_FALSE(pushWindow(2, 2, 5, 5));
    EXPECT_EQ(windowDepth, 0);
}

// A push whose record cannot be written (a full disk) is refused with the
// file's status, leaves no file it made, and leaves an earlier file as it was.
TEST_F(Windows, AFailedPushLeavesTheSaveFileAsItWas) {
    struct Case {
        const char* name;
        bool windowBelow;   // a window saved before the failing push
        const char* operation;
        int allowed;        // operations of that kind that succeed before the one that fails
    };
    const Case cases[] = {
        {"record not written, no file before", false, "write", 0},
        {"header not written, no file before", false, "write", 1},
        {"not closed, no file before", false, "close", 0},
        {"record not written, a window below", true, "write", 0},
        {"header not written, a window below", true, "write", 1},
        {"not closed, a window below", true, "close", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startScreen(25, 80);
        fillPattern();
        const std::vector<ConsoleCell> before = allCells();
        if (c.windowBelow) {
            ASSERT_TRUE(pushWindow(3, 5, 15, 60));
        }
        const bool existed = std::filesystem::exists(winPushPath());
        const std::string saved = existed ? readWholeFile(winPushPath()) : std::string();
        // The hook answers each file operation. It lets the first "allowed" operations of the
        // chosen kind on WinPush.tmp pass and reports a full disk on the next one. For example,
        // allowed 1 with "write" fails the second write. Every other operation returns 0.
        int seen = 0;
        platform::setFileFaultHook([&](const char* op, const std::string& path) {
            if (path.find("WinPush.tmp") == std::string::npos || std::string(op) != c.operation) return 0;
            return ++seen == c.allowed + 1 ? static_cast<int>(platform::FILE_DISK_FULL) : 0;
        });
        EXPECT_FALSE(pushWindow(10, 40, 20, 79));
        // The hook is removed before the checks, so the popWindow below runs with no faults.
        platform::setFileFaultHook(nullptr);
        EXPECT_EQ(windowSaveStatus, platform::FILE_DISK_FULL);
        EXPECT_EQ(windowDepth, c.windowBelow ? 1 : 0);
        // With no earlier file, the failed push must not leave one behind. With one, the file must
        // be byte for byte as saved, and the earlier window must still pop back to the pattern.
        if (!existed) {
            EXPECT_FALSE(std::filesystem::exists(winPushPath()));
        } else {
            EXPECT_EQ(readWholeFile(winPushPath()), saved);
            popWindow();
            EXPECT_TRUE(sameCells(allCells(), before));
            EXPECT_FALSE(std::filesystem::exists(winPushPath()));
        }
    }
}

TEST_F(Windows, TheRefusalSaysWhetherTheFileWasAtFault) {
    EXPECT_FALSE(pushWindow(1, 59, 26, 80));  // outside the screen
    // A refusal on geometry alone touches no file, so the status is 0. The missing directory gives
    // FILE_NOT_FOUND, and a later success sets it back to 0.
    EXPECT_EQ(windowSaveStatus, 0);
    session.tempDir = dir.path() + "\\no such directory\\";
    EXPECT_FALSE(pushWindow(2, 2, 5, 5));
    EXPECT_EQ(windowSaveStatus, platform::FILE_NOT_FOUND);
    session.tempDir = dir.path() + "\\";
    EXPECT_TRUE(pushWindow(2, 2, 5, 5));
    EXPECT_EQ(windowSaveStatus, 0);
    popWindow();
}

// On a console larger than 99 x 99 a window reaching beyond what the
// record's two digits hold is refused, and a cursor there is not saved.
TEST_F(Windows, CoordinatesBeyondTwoDigitsAreNotSaved) {
    // The limit is raised so that 120 x 200 is presented as it is, unlike the 99 x 99 default in
    // IsPresentedAsAtMost99By99.
    setConsoleSizeLimit(MAX_TERMINAL_ROWS, MAX_TERMINAL_COLUMNS);
    startScreen(120, 200);
    EXPECT_EQ(screenRows(), 120);
    EXPECT_EQ(screenColumns(), 200);
    // Bottom 100 and right 100 need three digits, so both pushes are refused with status 0 and no
    // file.
    EXPECT_FALSE(pushWindow(90, 90, 100, 95));
    EXPECT_FALSE(pushWindow(10, 90, 20, 100));
    EXPECT_EQ(windowSaveStatus, 0);
    EXPECT_FALSE(std::filesystem::exists(winPushPath()));
    locate(110, 150);
    ASSERT_TRUE(pushWindow(2, 2, 5, 5));
    // The cursor at 110, 150 cannot fit two-digit fields, so the record stores 00 00 for it. The
    // pop below then leaves the cursor where it is.
    EXPECT_EQ(readWholeFile(winPushPath()).substr(4, 4), "0000");
    locate(1, 1);
    popWindow();
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(cursorColumn(), 1);
    // The limit is process-wide state that this test changed, so it is put back for the tests
    // after it.
    setConsoleSizeLimit(MAX_CONSOLE_ROWS, MAX_CONSOLE_COLUMNS);
}

TEST_F(Windows, DamagedSaveFilesRestoreOnlyWhatCanBeRead) {
    fillPattern();
    ASSERT_TRUE(pushWindow(4, 1, 22, 80));
    const std::string good = readWholeFile(winPushPath());
    struct Case {
        const char* name;
        std::string bytes;
        bool fileKept;
    };
    std::string garbageHead = good;
    garbageHead.replace(4, 20, "xxxxxxxxxxxxxxxxxxxx");
    std::string mismatch = good;
    mismatch.replace(4 + 16, 4, "2379");  // a rectangle that disagrees with the length
    std::string hugePosition = good;
    // This is the largest positive 32-bit position, far beyond the file's end.
    hugePosition.replace(0, 4, std::string("\xff\xff\xff\x7f", 4));
    std::string negativePosition = good;
    // Only the sign bit is set, so the position reads as negative.
    negativePosition.replace(0, 4, std::string("\x00\x00\x00\x80", 4));
    std::string badLength = good;
    // The length field no longer holds five digits, so it cannot be checked against the rectangle.
    badLength.replace(good.size() - 5, 5, "9x999");
    const Case cases[] = {
        {"truncated", good.substr(0, 1000), false},
        {"header only", good.substr(0, 4), false},
        {"garbage head", garbageHead, false},
        {"rectangle disagrees", mismatch, false},
        {"position far past the end", hugePosition, false},
        {"negative position", negativePosition, false},
        {"length not digits", badLength, false},
        {"random bytes", std::string(5000, '\x37'), false},
    };
    for (const Case& c : cases) {
        startScreen(25, 80);
        fillPattern();
        locate(1, 1);
        auto before = allCells();
        dir.write("WinPush.tmp", c.bytes);
        windowDepth = 1;
        popWindow();  // must not crash nor write outside the screen
        EXPECT_EQ(windowDepth, 0) << c.name;
        EXPECT_EQ(std::filesystem::exists(winPushPath()), c.fileKept) << c.name;
        // In every damaged case nothing is restored, the file is deleted, and the screen stays 25
        // x 80.
        EXPECT_TRUE(sameCells(before, allCells())) << c.name;
        EXPECT_EQ(screenRows(), 25);
    }
}

TEST_F(Windows, RecordFromALargerScreenRestoresOnlyCellsOnThisOne) {
    startScreen(40, 99);
    fillPattern();
    // On 40 x 99 the window covers rows 20..40 and columns 50..99. Only rows 20..25 and columns
    // 50..80 of it exist on the 25 x 80 screen that restores it.
    ASSERT_TRUE(pushWindow(20, 50, 40, 99));
    std::string bytes = readWholeFile(winPushPath());
    startScreen(25, 80);
    dir.write("WinPush.tmp", bytes);
    windowDepth = 1;
    popWindow();
    EXPECT_EQ(screenRows(), 25);
    // row 20 from column 50 came back; nothing beyond the screen was touched
    EXPECT_NE(readCell(20, 50).character, ' ');
    EXPECT_EQ(readCell(19, 50).character, ' ');
    EXPECT_FALSE(std::filesystem::exists(winPushPath()));
}

TEST_F(Windows, WindowRelativePositions) {
    // With no window open, the window-relative positions use the whole 25 x 80 screen.
    EXPECT_EQ(windowFirstRow(), 1);
    EXPECT_EQ(windowFirstColumn(), 1);
    EXPECT_EQ(windowLastColumn(), 80);
    locateInWindow(3, 4);
    EXPECT_EQ(cursorRow(), 3);
    EXPECT_EQ(cursorColumn(), 4);
    ASSERT_TRUE(pushWindow(4, 1, 22, 80));
    // Row and column are offsets from the window's top and left, 4 and 1, giving screen 4, 6.
    locateInWindow(0, 5);
    EXPECT_EQ(cursorRow(), 4);
    EXPECT_EQ(cursorColumn(), 6);
    // The first usable row and column are one inside the rectangle and the last column is one
    // short of it, leaving room for a frame.
    EXPECT_EQ(windowFirstRow(), 5);
    EXPECT_EQ(windowFirstColumn(), 2);
    EXPECT_EQ(windowLastColumn(), 79);
    popWindow();
}

TEST_F(Windows, FramesInTheirThreeStyles) {
    ASSERT_TRUE(pushWindow(2, 3, 5, 8));
    setColour("r");
    drawWindowFrame(FRAME_SINGLE);
    // rowText(row, column, n) reads n cells from that position. Here it reads the six columns 3..8
    // of the rectangle's top row.
    EXPECT_EQ(rowText(2, 3, 6), "\xda\xc4\xc4\xc4\xc4\xbf");
    EXPECT_EQ(rowText(3, 3, 6), "\xb3    \xb3");
    EXPECT_EQ(rowText(5, 3, 6), "\xc0\xc4\xc4\xc4\xc4\xd9");
    // Entry r is 0 on 7, so the attribute is 0 + 16 x 7 = 0x70.
    EXPECT_EQ(readCell(3, 5).attribute, 0x70);  // interior blanked in the colour
    drawWindowFrame(FRAME_DOUBLE);
    EXPECT_EQ(rowText(2, 3, 6), "\xc9\xcd\xcd\xcd\xcd\xbb");
    EXPECT_EQ(rowText(4, 3, 6), "\xba    \xba");
    EXPECT_EQ(rowText(5, 3, 6), "\xc8\xcd\xcd\xcd\xcd\xbc");
    drawWindowFrame(FRAME_BLANK);
    // A blank frame overwrites the border cells with spaces.
    EXPECT_EQ(rowText(2, 3, 6), "      ");
    popWindow();
}

TEST_F(Windows, NoFrameWithoutAWindow) {
    fillPattern();
    auto before = allCells();
    // With depth 0 there is no rectangle to frame, so the call changes no cell.
    drawWindowFrame(FRAME_DOUBLE);
    EXPECT_TRUE(sameCells(before, allCells()));
}

// --- Scrolling ---------------------------------------------------------------

class Scrolling : public MemoryScreen {};

TEST_F(Scrolling, UpOneLineWithinTheRegion) {
    fillPattern();
    auto before = screenText();
    setColour("r");
    scrollRegion(4, 1, 20, 78, 1);  // screen rows 5..21, columns 2..79
    auto after = screenText();
    // screenText is indexed from 0, so after[r - 1] is screen row r, and substr(1, 78) is columns
    // 2..79. Each row takes the one that was below it.
    for (int r = 5; r <= 20; ++r) EXPECT_EQ(after[r - 1].substr(1, 78), before[r].substr(1, 78)) << r;
    EXPECT_EQ(after[20].substr(1, 78), std::string(78, ' '));
    // The freed bottom row of the region is blanked in the current colour, entry r, which is 0x70.
    EXPECT_EQ(readCell(21, 2).attribute, 0x70);
    // outside the region nothing moved
    EXPECT_EQ(after[20][0], before[20][0]);
    EXPECT_EQ(after[20][79], before[20][79]);
    EXPECT_EQ(after[3], before[3]);
    EXPECT_EQ(after[21], before[21]);
}

TEST_F(Scrolling, DownAndBeyondTheRegion) {
    fillPattern();
    auto before = screenText();
    // The zero-based corners 0..9 give screen rows and columns 1..10. A count of -3 moves the
    // region down: the top three rows are blanked and rows 4..10 take rows 1..7.
    scrollRegion(0, 0, 9, 9, -3);
    auto after = screenText();
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(after[r - 1].substr(0, 10), std::string(10, ' '));
    for (int r = 4; r <= 10; ++r) EXPECT_EQ(after[r - 1].substr(0, 10), before[r - 4].substr(0, 10));
    // A count of 50 is larger than the region's 10 rows, so the whole region is blanked.
    scrollRegion(0, 0, 9, 9, 50);
    for (int r = 1; r <= 10; ++r) EXPECT_EQ(screenText()[r - 1].substr(0, 10), std::string(10, ' '));
}

TEST_F(Scrolling, CornersAreClampedToTheScreen) {
    fillPattern();
    auto before = screenText();
    // Negative corners are raised to the first row and column, and corners past the screen are
    // lowered to the last one.
    scrollRegion(-5, -5, 200, 200, 1);  // the whole screen
    auto after = screenText();
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after[24], std::string(80, ' '));
    fillPattern();
    before = screenText();
    scrollRegion(10, 10, 5, 5, 1);  // upside down: the one cell (6, 6)
    after = screenText();
    // after[5][5] is screen cell 6, 6, the single cell of the upside-down region. It is blanked
    // while its neighbours keep the pattern.
    EXPECT_EQ(after[5][5], ' ');
    EXPECT_EQ(after[5][4], before[5][4]);
    EXPECT_EQ(after[10][10], before[10][10]);
}

// --- The terminal's size -----------------------------------------------------
// The in-memory console's display stands for the terminal: resized by the
// test, it shows what the console sends it.

class TerminalSize : public MemoryScreen {
protected:
    // The notice text, with its attribute and the attribute of the blanks around it, is passed to
    // setConsoleMinimumSize. The tests look for its word "COLUMNS" to tell whether it is showing.
    static constexpr const char* NOTICE = "THE WINDOW MUST HAVE AT LEAST 80 COLUMNS AND 25 LINES";
    static constexpr unsigned char NOTICE_ATTRIBUTE = 0x1E, BLANK_ATTRIBUTE = 0x17;
    void SetUp() override {
        MemoryScreen::SetUp();
        // The display is sized to the minimum before the minimum is set, so each test starts with
        // a terminal that fits.
        resizeTo(25, 80);
        setConsoleMinimumSize(25, 80, NOTICE, NOTICE_ATTRIBUTE, BLANK_ATTRIBUTE);
    }
    // The terminal takes a new size; the console notices it at its next
    // flush (as at a wait for input).
    static void resizeTo(int rows, int columns) {
        setMemoryDisplaySize(static_cast<std::int16_t>(rows), static_cast<std::int16_t>(columns));
        // The new display size takes effect only at a flush, so the flush is done here to apply it
        // at once.
        flushConsole();
    }
    static std::vector<ConsoleCell> displayCells(int rows, int columns) {
        std::vector<ConsoleCell> cells;
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c)
                cells.push_back(memoryDisplayCell(static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)));
        return cells;
    }
    static std::vector<ConsoleCell> modelCells(int rows, int columns) {
        std::vector<ConsoleCell> cells;
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c)
                cells.push_back(readCell(static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)));
        return cells;
    }
    static bool displayShows(const std::string& text) {
        // Looks for the text anywhere in any display line, not just at a line start.
        for (const std::string& line : memoryDisplayText())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // The display's cursor as "row,column" or "hidden".
    static std::string displayCursor() {
        std::int16_t row = 0, column = 0;
        bool visible = false;
        memoryDisplayCursor(row, column, visible);
        return visible ? std::to_string(row) + "," + std::to_string(column) : "hidden";
    }
};

// A window open over a full screen, with the cursor inside it, lives through
// any sequence of sizes: while the terminal is too small only the notice
// shows; once it is large enough the screen and the window show exactly as
// they were, and closing the window brings back what it covered.
TEST_F(TerminalSize, AnOpenWindowLivesThroughEverySequenceOfSizes) {
    struct Size {
        int rows, columns;
    };
    struct Case {
        const char* what;
        std::vector<Size> sizes;  // the last one fits
    };
    const Case cases[] = {
        {"larger", {{30, 100}}},
        {"smaller than the form, then back", {{20, 70}, {25, 80}}},
        {"one row short, then larger", {{24, 80}, {30, 100}}},
        {"one column short, then back", {{25, 79}, {25, 80}}},
        {"smaller twice, then back", {{24, 70}, {6, 12}, {25, 80}}},
        {"larger, smaller than the form, then a little larger", {{40, 120}, {20, 70}, {27, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from a fitting 25 x 80 terminal and the same minimum, because the
        // previous case may have ended at another size.
        startScreen(25, 80);
        resizeTo(25, 80);
        setConsoleMinimumSize(25, 80, NOTICE, NOTICE_ATTRIBUTE, BLANK_ATTRIBUTE);
        fillPattern();
        locate(7, 33);
        const auto form = allCells();
        ASSERT_TRUE(pushWindow(18, 3, 25, 40));
        setColour("+n");
        drawWindowFrame(FRAME_SINGLE);
        locateInWindow(2, 4);
        print("typed so far");
        setColour("-");
        const auto withWindow = allCells();
        // The display's cursor is taken while the terminal fits. Every later fitting size must
        // show the cursor at exactly this place.
        const std::string cursor = displayCursor();
        ASSERT_NE(cursor, "hidden");

        for (const Size& size : c.sizes) {
            SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
            resizeTo(size.rows, size.columns);
            const bool fits = size.rows >= 25 && size.columns >= 80;
            // The screen the program draws on never becomes smaller than
            // the form, nor loses a cell of it.
            EXPECT_GE(screenRows(), 25);
            EXPECT_GE(screenColumns(), 80);
            if (fits) {
                // Once the terminal fits, the screen follows it up to the 99 x 99 that is
                // presented.
                EXPECT_EQ(screenRows(), std::min(size.rows, 99));
                EXPECT_EQ(screenColumns(), std::min(size.columns, 99));
            }
            // Even while the terminal is too small, the program's own 25 x 80 cells keep the form
            // and the window unchanged.
            EXPECT_TRUE(sameCells(modelCells(25, 80), withWindow));
            if (fits) {
                EXPECT_TRUE(sameCells(displayCells(25, 80), withWindow));
                EXPECT_EQ(displayCursor(), cursor);
                EXPECT_FALSE(displayShows("COLUMNS"));
            } else {
                // On failure the whole display is printed, so it shows what appeared in place of
                // the notice.
                EXPECT_TRUE(displayShows("COLUMNS")) << ::testing::PrintToString(memoryDisplayText());
                EXPECT_FALSE(displayShows("typed so far"));
                EXPECT_EQ(displayCursor(), "hidden");
            }
        }
        // Whatever the terminal grew to beyond the form is blank.
        const Size last = c.sizes.back();
        // find_first_not_of from index 80 checks that every column beyond the form is a space on
        // every line.
        for (const std::string& line : memoryDisplayText())
            EXPECT_EQ(line.find_first_not_of(' ', 80), std::string::npos) << line;
        for (int r = 26; r <= last.rows; ++r) EXPECT_EQ(memoryDisplayText()[r - 1], std::string(last.columns, ' '));

        popWindow();
        EXPECT_EQ(windowDepth, 0);
        EXPECT_TRUE(sameCells(modelCells(25, 80), form));
        EXPECT_TRUE(sameCells(displayCells(25, 80), form));
        // Popping the window brings back the cursor saved with the push at 7, 33 on the display
        // itself.
        EXPECT_EQ(displayCursor(), "7,33");
    }
}

TEST_F(TerminalSize, WhatIsWrittenWhileTooSmallShowsWhenItGrows) {
    resizeTo(20, 70);
    const auto notice = memoryDisplayText();
    locate(25, 71);
    setConsoleColours(14, 4);
    print("LATE");
    // While the terminal is too small, writes go only to the program's cells. The display keeps
    // the notice unchanged.
    EXPECT_EQ(memoryDisplayText(), notice);  // the notice stays as it is
    EXPECT_EQ(rowText(25, 71, 4), "LATE");
    resizeTo(25, 80);
    EXPECT_EQ(memoryDisplayText()[24].substr(70, 4), "LATE");
    // The attribute is 14 + 16 x 4 = 78. The cursor ends after the four characters written from
    // column 71, at column 75.
    EXPECT_EQ(memoryDisplayCell(25, 71).attribute, 14 + 16 * 4);
    EXPECT_EQ(displayCursor(), "25,75");
}

TEST_F(TerminalSize, KeysTypedWhileTooSmallAreDropped) {
    resizeTo(20, 70);
    queueKeyCharacter('x');
    // The user makes the terminal large enough again: y was typed before
    // the screen showed again, and goes too; z, typed after, is read.
    int idle = 0;
    // The hook runs each time waitKey finds nothing to read. The first call grows the terminal and
    // queues y. The second call queues z, the first key typed once the screen shows again.
    setMemoryInputIdleHook([&] {
        if (++idle == 1) {
            setMemoryDisplaySize(25, 80);
            queueKeyCharacter('y');
        } else {
            queueKeyCharacter('z');
        }
    });
    EXPECT_EQ(waitKey(), 'z');
    EXPECT_EQ(idle, 2);
    EXPECT_EQ(memoryIdleEscapeCount(), 0);
    setMemoryInputIdleHook(nullptr);
    // A look without waiting drops them too, and finds nothing.
    resizeTo(20, 70);
    queueKeyCharacter('x');
    KeyCode code = 0;
    std::int16_t button = 0, row = 0, column = 0;
    // pollKey does not wait. A queue count of 0 shows that x was thrown away, not left for a later
    // read.
    pollKey(code, button, row, column);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(queuedInputCount(), 0u);
    // Unread when the terminal grows: gone as well.
    queueKeyCharacter('w');
    resizeTo(25, 80);
    // w was queued while the terminal was too small and is dropped when it grows. v, queued
    // afterwards, is read.
    pollKey(code, button, row, column);
    EXPECT_EQ(code, 0);
    queueKeyCharacter('v');
    pollKey(code, button, row, column);
    EXPECT_EQ(code, 'v');
}

TEST_F(TerminalSize, TheNoticeIsLaidOutWordByWordAndCentred) {
    resizeTo(7, 14);
    // The notice is broken at spaces so that no line is wider than 14 columns. Each line is
    // centred, with the odd spare column on the right: "LINES" leaves 9, split 4 and 5. The five
    // text lines sit between one blank row above and one below.
    const std::vector<std::string> expected = {
        "              ",
        "  THE WINDOW  ",
        " MUST HAVE AT ",
        "   LEAST 80   ",
        "COLUMNS AND 25",
        "    LINES     ",
        "              ",
    };
    EXPECT_EQ(memoryDisplayText(), expected);
    // Cell 2, 3 is the first letter of the notice and takes the notice attribute. The padding
    // around it takes the blank attribute.
    EXPECT_EQ(memoryDisplayCell(2, 3).attribute, NOTICE_ATTRIBUTE);
    EXPECT_EQ(memoryDisplayCell(2, 1).attribute, BLANK_ATTRIBUTE);
    EXPECT_EQ(memoryDisplayCell(7, 5).attribute, BLANK_ATTRIBUTE);
    // A word longer than the terminal is wide is cut.
    resizeTo(3, 4);
    EXPECT_EQ(memoryDisplayText()[0], "THE ");
}

// Without a smallest size (QUBPRINT) the screen follows the terminal exactly.
TEST_F(TerminalSize, WithoutASmallestSizeTheScreenIsTheTerminals) {
    // A 0 x 0 minimum turns the notice off, so the screen shrinks with the terminal to 20 x 70 and
    // the display shows the program's cells directly.
    setConsoleMinimumSize(0, 0, "", 7, 7);
    fillPattern();
    resizeTo(20, 70);
    EXPECT_EQ(screenRows(), 20);
    EXPECT_EQ(screenColumns(), 70);
    EXPECT_TRUE(sameCells(displayCells(20, 70), modelCells(20, 70)));
    EXPECT_FALSE(displayShows("COLUMNS"));
}

}  // namespace
