// The operating-system seam: paths, text lines, sharing modes, programs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"
#include "test_dirs.h"

using testing_support::readWholeFile;
using testing_support::TempDir;

namespace {

TEST(HostPath, BackslashesAndCodePage) {
    EXPECT_EQ(platform::hostPath("DADES\\CobramV.dat"), "DADES/CobramV.dat");
    EXPECT_EQ(platform::hostPath("C\x80S\\a"), "C\xC3\x87S/a");  // Ç as UTF-8
    EXPECT_EQ(platform::hostPath(""), "");
}

TEST(CodePage, RoundTripOfEveryByte) {
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(platform::utf8ToCp850(platform::cp850ToUtf8(one)), one) << b;
    }
    EXPECT_EQ(platform::cp850ToUnicode(0xD5), U'\u20AC');  // the euro sign
    EXPECT_EQ(platform::cp850ToUnicode(0xC4), U'\u2500');  // box drawing
    EXPECT_EQ(platform::utf8ToCp850("\xE2\x82\xAC"), "\xD5");
    EXPECT_EQ(platform::utf8ToCp850("\xE4\xB8\xAD"), "?");    // no byte for it
    EXPECT_EQ(platform::utf8ToCp850("\xC3"), "\xC3");         // broken UTF-8 taken as bytes
}

TEST(TextFiles, LinesEndInCrLfAndLfAloneIsAccepted) {
    TempDir dir;
    std::string path = dir.write("t.txt", "one\r\ntwo\nthree\rx\r\n\r\nlast");
    platform::File f;
    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_READ, platform::SHARE_READ_WRITE), 0);
    std::vector<std::string> lines;
    std::string line;
    while (platform::readLine(f, line)) lines.push_back(line);
    platform::closeFile(f);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three\rx", "", "last"}));

    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE), 0);
    EXPECT_EQ(platform::writeLine(f, "a"), platform::FILE_OK);
    EXPECT_EQ(platform::writeLine(f, "b"), platform::FILE_OK);
    EXPECT_EQ(platform::closeFile(f), platform::FILE_OK);
    EXPECT_EQ(readWholeFile(path), "a\r\nb\r\n");
}

TEST(TextFiles, GatheredTextKeepsItsOrderAndReachesTheFileBeforeOtherAccess) {
    TempDir dir;
    platform::File f;
    const std::string path = dir.file("w.txt");
    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_READ_WRITE, platform::SHARE_NONE), 0);
    std::string expected;
    // Small pieces, one piece larger than a block, then small pieces again.
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "line " + std::to_string(i);
        ASSERT_EQ(platform::writeLine(f, line), 0);
        expected += line + "\r\n";
    }
    const std::string big(200000, 'b');
    ASSERT_EQ(platform::writeText(f, big), 0);
    expected += big;
    ASSERT_EQ(platform::writeText(f, "tail"), 0);
    expected += "tail";
    std::int64_t size = 0;
    ASSERT_EQ(platform::fileSize(f, &size), 0);
    EXPECT_EQ(size, static_cast<std::int64_t>(expected.size()));
    char first[4] = {};
    std::size_t got = 0;
    ASSERT_EQ(platform::readAt(f, 0, first, 4, &got), 0);
    EXPECT_EQ(std::string(first, got), "line");
    ASSERT_EQ(platform::writeText(f, "end"), 0);
    expected += "end";
    ASSERT_EQ(platform::closeFile(f), 0);
    EXPECT_EQ(readWholeFile(path), expected);
}

TEST(TextFiles, AWriteTheDeviceRefusesIsReported) {
    // /dev/full takes the open and refuses every write (no space left).
    platform::File f;
    ASSERT_EQ(platform::openFile(f, "/dev/full", platform::ACCESS_APPEND, platform::SHARE_READ_WRITE), 0);
    ASSERT_EQ(platform::writeLine(f, "a short line"), 0);  // gathered, not yet written
    EXPECT_EQ(platform::closeFile(f), platform::FILE_IO_ERROR);

    ASSERT_EQ(platform::openFile(f, "/dev/full", platform::ACCESS_APPEND, platform::SHARE_READ_WRITE), 0);
    EXPECT_EQ(platform::writeText(f, std::string(100000, 'x')), platform::FILE_IO_ERROR);
    EXPECT_EQ(platform::closeFile(f), 0);  // the failure was already reported
}

TEST(TextFiles, LongLinesAreCut) {
    TempDir dir;
    std::string path = dir.write("t.txt", std::string(5000, 'x') + "\nnext");
    platform::File f;
    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_READ, platform::SHARE_READ_WRITE), 0);
    std::string line;
    ASSERT_TRUE(platform::readLine(f, line, 100));
    EXPECT_EQ(line.size(), 100u);
    ASSERT_TRUE(platform::readLine(f, line, 100));
    EXPECT_EQ(line, "next");
}

TEST(BinaryFiles, ReadAndWriteAtPositions) {
    TempDir dir;
    platform::File f;
    ASSERT_EQ(platform::openFile(f, dir.file("b.bin"), platform::ACCESS_READ_WRITE, platform::SHARE_NONE), 0);
    ASSERT_EQ(platform::writeAt(f, 10, "abc", 3), 0);
    char buf[8] = {};
    std::size_t got = 0;
    ASSERT_EQ(platform::readAt(f, 11, buf, 8, &got), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buf, 2), "bc");
    std::int64_t size = 0;
    platform::fileSize(f, &size);
    EXPECT_EQ(size, 13);
    platform::closeFile(f);
    EXPECT_EQ(platform::deleteFile(dir.file("b.bin")), 0);
    EXPECT_FALSE(platform::fileExists(dir.file("b.bin")));
}

TEST(OpenFile, MissingFileAndDirectory) {
    TempDir dir;
    platform::File f;
    EXPECT_EQ(platform::openFile(f, dir.file("none"), platform::ACCESS_READ, platform::SHARE_READ_WRITE),
              platform::FILE_NOT_FOUND);
    EXPECT_EQ(platform::openFile(f, dir.path(), platform::ACCESS_READ, platform::SHARE_READ_WRITE),
              platform::FILE_IS_DIRECTORY);
    EXPECT_FALSE(platform::isOpen(f));
}

// Sharing between processes: a child tries to open while the parent holds
// the file.
int openInChild(const std::string& path, platform::FileAccess access, platform::FileShare share) {
    pid_t pid = fork();
    if (pid == 0) {
        platform::File f;
        _exit(platform::openFile(f, path, access, share));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WEXITSTATUS(status);
}

TEST(OpenFile, SharingModesBetweenProcesses) {
    TempDir dir;
    std::string path = dir.write("s.txt", "content");
    platform::File f;
    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE), 0);
    EXPECT_EQ(openInChild(path, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE), platform::FILE_SHARING_VIOLATION);
    EXPECT_EQ(openInChild(path, platform::ACCESS_READ, platform::SHARE_READ), platform::FILE_SHARING_VIOLATION);
    EXPECT_EQ(openInChild(path, platform::ACCESS_READ, platform::SHARE_READ_WRITE), 0);
    platform::closeFile(f);
    EXPECT_EQ(openInChild(path, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE), 0);

    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_READ, platform::SHARE_READ), 0);
    EXPECT_EQ(openInChild(path, platform::ACCESS_READ, platform::SHARE_READ), 0);
    EXPECT_EQ(openInChild(path, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE), platform::FILE_SHARING_VIOLATION);
    platform::closeFile(f);
}

TEST(OpenFile, ExclusiveOpenDoesNotEmptyAFileHeldByAnother) {
    TempDir dir;
    std::string path = dir.write("s.txt", "keep me");
    platform::File f;
    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_READ, platform::SHARE_READ), 0);
    EXPECT_EQ(openInChild(path, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE), platform::FILE_SHARING_VIOLATION);
    platform::closeFile(f);
    EXPECT_EQ(readWholeFile(path), "keep me");
}

TEST(Programs, RunFromArgumentVectorWithoutShell) {
    TempDir dir;
    int code = -1;
    // The argument reaches the program as one word: no shell splits or expands it.
    ASSERT_EQ(platform::runProgram({"/bin/sh", "-c", "printf '%s' \"$0\" > " + dir.file("out"), "a b;$HOME"}, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readWholeFile(dir.file("out")), "a b;$HOME");
    ASSERT_EQ(platform::runProgram({"/bin/sh", "-c", "exit 3"}, &code), 0);
    EXPECT_EQ(code, 3);
    EXPECT_NE(platform::runProgram({dir.file("no-such-program")}, &code), 0);
    EXPECT_NE(platform::runProgram({}, &code), 0);
}

TEST(Programs, OutputFileTakesStandardOutputAndErrorAwayFromTheTerminal) {
    TempDir dir;
    std::string out = dir.write("out.txt", "old text that must go");
    int code = -1;
    // Standard input is /dev/null: "read" finds nothing instead of a key.
    ASSERT_EQ(platform::runProgram({"/bin/sh", "-c", "echo to-out; echo to-err >&2; read k; echo \"[$k]\"; exit 4"},
                                   &code, out),
              0);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(readWholeFile(out), "to-out\nto-err\n[]\n");
}

TEST(UniqueFiles, NewNamesNeverTouchAnExistingFile) {
    TempDir dir;
    std::string mine = dir.write("job-.pdf", "mine");
    std::string a, b;
    ASSERT_EQ(platform::createUniqueFile(dir.file("job-"), ".pdf", a), platform::FILE_OK);
    ASSERT_EQ(platform::createUniqueFile(dir.file("job-"), ".pdf", b), platform::FILE_OK);
    EXPECT_NE(a, b);
    for (const std::string& made : {a, b}) {
        EXPECT_EQ(made.rfind(dir.file("job-"), 0), 0u) << made;
        EXPECT_EQ(made.size(), dir.file("job-").size() + 6 + 4) << made;
        EXPECT_EQ(made.substr(made.size() - 4), ".pdf");
        EXPECT_TRUE(platform::fileExists(made));
        EXPECT_EQ(readWholeFile(made), "");
    }
    EXPECT_EQ(readWholeFile(mine), "mine");
    std::string none;
    EXPECT_NE(platform::createUniqueFile(dir.file("missing/job-"), ".pdf", none), platform::FILE_OK);
    EXPECT_EQ(none, "");
}

TEST(Clock, TestsCanFixIt) {
    platform::setClock({2024, 2, 29, 10, 0, 0, 0});
    EXPECT_EQ(platform::localNow().year, 2024);
    EXPECT_EQ(platform::localNow().day, 29);
    platform::resetClock();
    EXPECT_GE(platform::localNow().year, 2024);
}

TEST(Random, UniformAndReplaceable) {
    for (int i = 0; i < 1000; ++i) {
        double r = platform::randomUniform();
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
    }
    platform::setRandomHook([] { return 0.25; });
    EXPECT_EQ(platform::randomUniform(), 0.25);
    platform::setRandomHook(nullptr);
}

}  // namespace
