// The print file: its records, the page bookkeeping and the failures that
// must keep a stale or incomplete file away from the print program.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/files.h"
#include "print/printfile.h"
#include "session/session.h"
#include "test_dirs.h"

using testing_support::readWholeFile;
using testing_support::TempDir;

namespace {

std::string records(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

class PrintFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = session;
        session.tempDir = dir.path() + "/";
        printState.pageLength = 0;
        printState.linesOnPage = 0;
        printState.column = 0;
    }
    void TearDown() override {
        platform::setFileFaultHook(nullptr);
        if (printState.fileNumber != 0) static_cast<void>(closePrintFile());
        session = saved;
    }
    std::string contents() const { return readWholeFile(dir.file("qubprint.tmp")); }
    // What a print file holds, and where the page stands, after `write` on
    // a page of pageLength lines with linesBefore of them used.
    struct Written {
        std::string bytes;
        std::int16_t lines = 0, column = 0;
    };
    Written writtenBy(const std::function<void()>& write, std::int16_t pageLength, int linesBefore) {
        Written w;
        EXPECT_EQ(openPrintFile("X"), 0);
        newPrintPage(pageLength);
        for (int i = 0; i < linesBefore; ++i) printAt(1, "l", 1);
        write();
        w.lines = printState.linesOnPage;
        w.column = printState.column;
        EXPECT_EQ(closePrintFile(), 0);
        w.bytes = contents();
        return w;
    }
    void expectSame(const Written& made, const Written& byCalls, const std::string& name) {
        EXPECT_EQ(made.bytes, byCalls.bytes) << name;
        EXPECT_EQ(made.lines, byCalls.lines) << name;
        EXPECT_EQ(made.column, byCalls.column) << name;
    }
    TempDir dir;
    Session saved;
};

TEST_F(PrintFileTest, PrintNumberForm) {
    const std::pair<long long, const char*> cases[] = {{66, " 66 "}, {-2, "-2 "}, {0, " 0 "}, {-32768, "-32768 "}};
    for (const auto& [v, expected] : cases) EXPECT_EQ(printNumber(v), expected);
}

TEST_F(PrintFileTest, RecordsOfAListing) {
    dir.write("qubprint.tmp", "an earlier listing, much longer than the new one\r\n");
    ASSERT_EQ(openPrintFile("LPT1 "), 0);
    newPrintPage(66);
    printAt(13, "ADRE\x80" "A", 0);
    printAt(0, "A\tB,C", 1);
    printRaw("@e");
    std::string code = "r";
    setJustification(code);
    EXPECT_EQ(code, "D");
    printAt(1, std::string("x\x00\x7F\xFF\x1Fy", 6), 0);
    printRaw("q\t");
    EXPECT_EQ(closePrintFile(), 0);
    EXPECT_EQ(contents(), records({"DEVICELPT1 ", "PAGE 66 ", " 13 ,ADRE\x80" "A, 0 ", " 0 ,A B,C, 1 ", "*@e",
                                   "JUSD", " 1 ,x    y, 0 ", "*q\t"}));
}

TEST_F(PrintFileTest, ColumnsAccumulateAndLinesEndTheLine) {
    ASSERT_EQ(openPrintFile(""), 0);
    newPrintPage(66);
    printAt(13, std::string(30, 'a'), 0);
    EXPECT_EQ(printState.column, 43);
    printAt(0, "bb", 0);
    EXPECT_EQ(printState.column, 45);
    printAt(50, "c", 2);
    EXPECT_EQ(printState.column, 0);
    EXPECT_EQ(printState.linesOnPage, 2);
    printAt(0, "d", 0);
    EXPECT_EQ(printState.column, 1);
    EXPECT_EQ(closePrintFile(), platform::FILE_OK);
}

TEST_F(PrintFileTest, AutomaticPageBreaks) {
    ASSERT_EQ(openPrintFile("X"), 0);
    printAt(1, "first", 0);  // before any page record: page length 0
    newPrintPage(66);
    for (int i = 0; i < 66; ++i) printAt(1, "l", 1);
    EXPECT_EQ(printState.linesOnPage, 66);
    printAt(1, "next", 1);
    EXPECT_EQ(printState.linesOnPage, 1);
    EXPECT_EQ(closePrintFile(), 0);
    std::string expected = records({"DEVICEX", "PAGE 0 ", " 1 ,first, 0 ", "PAGE 66 "});
    for (int i = 0; i < 66; ++i) expected += " 1 ,l, 1 \r\n";
    expected += records({"PAGE 66 ", " 1 ,next, 1 "});
    EXPECT_EQ(contents(), expected);
}

// A run made once writes what the calls it was made of write, each time it
// is written: the same records, a page record where a full page must start
// before one of its items (also in the middle of the run), the same line
// and column afterwards.
TEST_F(PrintFileTest, RunsWriteWhatTheirCallsWrite) {
    const auto makeRun = [](PrintRun& run) {
        clearPrintRun(run);
        addPrintItem(run, 13, "a\tb", 0);
        addPrintItem(run, 0, "cc", 0);
        addPrintJustification(run, " right");
        addPrintItem(run, 40, "d", 1);
        addPrintItem(run, 0, "e", 0);
        addPrintItem(run, 50, "f", 2);
    };
    const auto byCalls = [] {
        printAt(13, "a\tb", 0);
        printAt(0, "cc", 0);
        std::string code = " right";
        setJustification(code);
        printAt(40, "d", 1);
        printAt(0, "e", 0);
        printAt(50, "f", 2);
    };
    struct Case {
        const char* name;
        std::int16_t pageLength;
        std::int16_t linesBefore;  // lines already on the page
    };
    // Page length 0 starts a page before every item; a page with one line
    // left fills after the run's first line feed, so its second part goes to
    // a new page; with three lines used of three, the run starts one.
    const Case cases[] = {{"room", 66, 0}, {"page fills inside", 4, 3}, {"page full before", 3, 3}, {"no page length", 0, 0}};
    PrintRun run;
    makeRun(run);
    for (const Case& c : cases) {
        const Written byCallsTwice = writtenBy([&] { byCalls(); byCalls(); }, c.pageLength, c.linesBefore);
        const Written made = writtenBy([&] { printRun(run); printRun(run); }, c.pageLength, c.linesBefore);
        expectSame(made, byCallsTwice, c.name);
        if (c.pageLength == 4) {
            EXPECT_NE(made.bytes.find(" 40 ,d, 1 \r\nPAGE 4 \r\n 0 ,e, 0 "), std::string::npos) << made.bytes;
        }
    }
}

// An item made once writes what printAt writes, a page record first when
// the page is full; a text its room cannot hold is refused, not cut.
TEST_F(PrintFileTest, ItemsWriteWhatPrintAtWrites) {
    struct Case {
        std::int16_t column;
        const char* text;
        std::int16_t lineFeeds;
    };
    const Case cases[] = {{90, "1/12/2024 ", 0}, {126, "  -1,234,56", 1}, {0, "x\ty", 0}, {-3, "", 2}};
    for (const Case& c : cases) {
        PrintItem item;
        ASSERT_TRUE(makePrintItem(item, c.column, c.text, c.lineFeeds)) << c.text;
        const auto thrice = [](const std::function<void()>& write) { for (int i = 0; i < 3; ++i) write(); };
        expectSame(writtenBy([&] { thrice([&] { printItem(item); }); }, 2, 0),
                   writtenBy([&] { thrice([&] { printAt(c.column, c.text, c.lineFeeds); }); }, 2, 0), c.text);
    }
    PrintItem item;
    EXPECT_FALSE(makePrintItem(item, 13, std::string(30, 'a'), 0));
    // With a justification record before it.
    ASSERT_TRUE(makePrintItem(item, 113, "  1,234,56", 1, 'D'));
    expectSame(writtenBy([&] { printItem(item); }, 66, 0), writtenBy([] {
                   std::string code = "D";
                   setJustification(code);
                   printAt(113, "  1,234,56", 1);
               }, 66, 0), "justified");
}

// A line written in one piece writes what its run and items write one by
// one: when the page is full before it, and when an item before the last
// ends a line, so that a page may start among them.
TEST_F(PrintFileTest, LinesWriteWhatTheirPartsWrite) {
    PrintRun run;
    addPrintItem(run, 1, "001001V", 0);
    addPrintItem(run, 13, "C/ Major, 1", 0);
    PrintItem date, feed, amount;
    ASSERT_TRUE(makePrintItem(date, 90, "1/2/2024  ", 0));
    ASSERT_TRUE(makePrintItem(feed, 101, "2/2/2024  ", 1));
    ASSERT_TRUE(makePrintItem(amount, 126, "    186,89", 1, 'D'));
    struct Case {
        const char* name;
        std::vector<const PrintItem*> items;
        std::int16_t pageLength;
        int linesBefore;
    };
    const Case cases[] = {{"room", {&date, &amount}, 66, 0},
                          {"page full before", {&date, &amount}, 3, 3},
                          {"a line ends inside", {&feed, &date, &amount}, 4, 3},
                          {"run only", {}, 3, 3}};
    for (const Case& c : cases) {
        const auto twice = [&](const std::function<void()>& write) { write(); write(); };
        expectSame(writtenBy([&] { twice([&] { printLine(run, c.items.data(), c.items.size()); }); }, c.pageLength,
                             c.linesBefore),
                   writtenBy([&] { twice([&] {
                                 printRun(run);
                                 for (const PrintItem* item : c.items) printItem(*item);
                             }); }, c.pageLength, c.linesBefore),
                   c.name);
    }
}

TEST_F(PrintFileTest, JustificationCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"C", "C"}, {"c", "C"}, {"  D ", "D"}, {"r", "D"}, {"Right", "D"}, {"A", "A"}, {"b", "A"},
        {"", "E"}, {"  ", "E"}, {"x", "E"}, {"N 3,\\ZZ9\\", "N 3 \\ZZ9\\"}, {"n-2.7", "N 2 "},
        {"N", "N 0 "}, {"Nx\\a\\b\\", "N 0 \\a\\"}, {"N5\\open", "N 5 \\open"}, {"N1e3", "N 1000 "},
    };
    for (const auto& [in, expected] : cases) {
        std::string code = in;
        setJustification(code);
        EXPECT_EQ(code, expected) << "'" << in << "'";
    }
}

TEST_F(PrintFileTest, AFileThatCannotBeCreatedIsReported) {
    session.tempDir = dir.path() + "/missing/";
    EXPECT_NE(openPrintFile("LPT1"), 0);
    printAt(1, "lost", 1);
    EXPECT_NE(closePrintFile(), 0);
}

TEST_F(PrintFileTest, AFileHeldByAnotherProgramIsReportedAndKept) {
    dir.write("qubprint.tmp", "the previous listing\r\n");
    platform::File other;
    ASSERT_EQ(platform::openFile(other, dir.file("qubprint.tmp"), platform::ACCESS_READ_WRITE, platform::SHARE_NONE), 0);
    EXPECT_EQ(openPrintFile("LPT1"), platform::FILE_SHARING_VIOLATION);
    EXPECT_EQ(closePrintFile(), platform::FILE_NOT_OPEN);
    platform::closeFile(other);
    EXPECT_EQ(contents(), "the previous listing\r\n");
}

TEST_F(PrintFileTest, AFailedWriteIsReportedAtClose) {
    ASSERT_EQ(openPrintFile("LPT1"), 0);
    newPrintPage(66);
    platform::setFileFaultHook([](const char* op, const std::string&) {
        return std::string(op) == "write" ? platform::FILE_IO_ERROR : 0;
    });
    printAt(1, "lost", 1);
    platform::setFileFaultHook(nullptr);
    printAt(1, "kept", 1);
    EXPECT_EQ(closePrintFile(), platform::FILE_IO_ERROR);
    // The next listing starts clean.
    ASSERT_EQ(openPrintFile("LPT1"), 0);
    EXPECT_EQ(closePrintFile(), 0);
    EXPECT_EQ(contents(), "DEVICELPT1\r\n");
}

TEST_F(PrintFileTest, AFailedDeviceRecordIsReportedAndTheFileClosed) {
    platform::setFileFaultHook([](const char* op, const std::string&) {
        return std::string(op) == "write" ? platform::FILE_IO_ERROR : 0;
    });
    EXPECT_EQ(openPrintFile("LPT1"), platform::FILE_IO_ERROR);
    EXPECT_EQ(printState.fileNumber, 0);
    EXPECT_FALSE(platform::isOpen(printState.file));
}

TEST_F(PrintFileTest, TheFileIsExclusiveWhileOpen) {
    ASSERT_EQ(openPrintFile("LPT1"), 0);
    platform::File other;
    EXPECT_EQ(platform::openFile(other, dir.file("qubprint.tmp"), platform::ACCESS_READ, platform::SHARE_READ),
              platform::FILE_SHARING_VIOLATION);
    EXPECT_EQ(closePrintFile(), 0);
}

}  // namespace
