// The operating-system seam: paths, text lines, sharing modes, programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/tempfiles.h"
#include "small_mount.h"
#include "test_dirs.h"

using testing_support::readWholeFile;
using testing_support::SmallTmpfs;
using testing_support::TempDir;

namespace {

TEST(HostPath, BackslashesAndCodePage) {
    // hostPath turns each backslash into a slash and code page 850 bytes into UTF-8, so the byte
    // 0x80 becomes the two bytes of Ç.
    EXPECT_EQ(platform::hostPath("DADES\\CobramV.dat"), "DADES/CobramV.dat");
    EXPECT_EQ(platform::hostPath("C\x80S\\a"), "C\xC3\x87S/a");  // Ç as UTF-8
    EXPECT_EQ(platform::hostPath(""), "");
}

TEST(HostPath, ShownInOneFormWithoutDoubledSeparators) {
    // shownPath joins any run of slashes and backslashes into one slash and keeps a trailing
    // separator. Unlike hostPath, it leaves code page 850 bytes as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"roterm/\\Browse.tmp", "roterm/Browse.tmp"},
        {"term//qubprint.pdf", "term/qubprint.pdf"},
        {"/inst/DADES\\CobramV", "/inst/DADES/CobramV"},
        {"C:\\\\TMP\\", "C:/TMP/"},
        {"C\x80S\\a", "C\x80S/a"},  // code page 850 kept
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [given, shown] : cases) EXPECT_EQ(platform::shownPath(given), shown) << given;
}

TEST(CodePage, RoundTripOfEveryByte) {
    // All 256 bytes must survive the trip to UTF-8 and back, so no two bytes share a character.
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

TEST(TextFiles, LinesEndInCrLfLfAloneOrCrAlone) {
    TempDir dir;
    // Trace: "one" ends at CR LF, "two" at LF, "three" at CR and "x" at CR LF. Then CR LF, CR and
    // CR give three empty lines, and "last", with no ending at all, is still returned as a line.
    std::string path = dir.write("t.txt", "one\r\ntwo\nthree\rx\r\n\r\n\r\rlast");
    platform::File f;
    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_READ, platform::SHARE_READ_WRITE), 0);
    std::vector<std::string> lines;
    std::string line;
    while (platform::readLine(f, line)) lines.push_back(line);
    platform::closeFile(f);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "x", "", "", "", "last"}));

    // A CR LF split between two reads of the file is still one line end.
    for (std::size_t before : {65535u, 65536u, 65534u}) {
        SCOPED_TRACE(before);
        // The three lengths put the CR and its LF around the 65536-byte mark. The limit of 1 << 20
        // keeps the long line from being cut, as a limit of 100 cuts one in LongLinesAreCut.
        path = dir.write("long.txt", std::string(before, 'a') + "\r\nnext\r\n");
        ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_READ, platform::SHARE_READ_WRITE), 0);
        lines.clear();
        while (platform::readLine(f, line, 1 << 20)) lines.push_back(line);
        platform::closeFile(f);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].size(), before);
        EXPECT_EQ(lines[1], "next");
    }

    // ACCESS_WRITE_TRUNCATE empties the file. writeLine ends each line with CR LF, whatever
    // endings the file had.
    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE), 0);
    EXPECT_EQ(platform::writeLine(f, "a"), platform::FILE_OK);
    EXPECT_EQ(platform::writeLine(f, "b"), platform::FILE_OK);
    EXPECT_EQ(platform::closeFile(f), platform::FILE_OK);
    EXPECT_EQ(readWholeFile(path), "a\r\nb\r\n");
}

// Written by the program itself and by a thread of its own alike.
class WrittenText : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks the writing path: when true, writeInBackground is called right after the
    // open, so the file's writes go through its own thread.
    void open(platform::File& f, const std::string& path, platform::FileAccess access, platform::FileShare share) {
        ASSERT_EQ(platform::openFile(f, path, access, share), 0);
        if (GetParam()) platform::writeInBackground(f);
    }
};

TEST_P(WrittenText, GatheredTextKeepsItsOrderAndReachesTheFileBeforeOtherAccess) {
    TempDir dir;
    platform::File f;
    const std::string path = dir.file("w.txt");
    open(f, path, platform::ACCESS_READ_WRITE, platform::SHARE_NONE);
    std::string expected;
    // Small pieces, pieces larger than a block, then small pieces again;
    // several blocks of the writing thread in all.
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "line " + std::to_string(i);
        ASSERT_EQ(platform::writeLine(f, line), 0);
        expected += line + "\r\n";
    }
    for (char c = 'a'; c <= 'l'; ++c) {
        // The twelve big pieces are 200097 to 200108 bytes long ('a' is 97), so each has a length
        // of its own.
        const std::string big(200000 + c, c);
        ASSERT_EQ(platform::writeText(f, big), 0);
        expected += big;
    }
    ASSERT_EQ(platform::writeText(f, "tail"), 0);
    expected += "tail";
    // fileSize and readAt are called while text may still be gathered. The size must already count
    // every byte written and the read must see the first line, so both depend on the gathered text
    // reaching the file first.
    std::int64_t size = 0;
    ASSERT_EQ(platform::fileSize(f, &size), 0);
    EXPECT_EQ(size, static_cast<std::int64_t>(expected.size()));
    char first[4] = {};
    std::size_t got = 0;
    ASSERT_EQ(platform::readAt(f, 0, first, 4, &got), 0);
    EXPECT_EQ(std::string(first, got), "line");
    // A write after the read still lands at the end, after "tail".
    ASSERT_EQ(platform::writeText(f, "end"), 0);
    expected += "end";
    ASSERT_EQ(platform::closeFile(f), 0);
    EXPECT_EQ(readWholeFile(path), expected);
}

// The failure is reported by a write or by the close, never lost; written
// directly, by the write that failed.
TEST_P(WrittenText, AFullDiskIsReportedAsSuch) {
    TempDir dir;
    // A 64 KiB file system that the 200000-byte writes overfill; where it cannot be mounted, the
    // test is skipped.
    SmallTmpfs disk(dir.file("disk"), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    platform::File f;
    open(f, dir.file("disk/out.txt"), platform::ACCESS_APPEND, platform::SHARE_READ_WRITE);
    ASSERT_EQ(platform::writeLine(f, "a short line"), 0);  // gathered, not yet written
    std::vector<platform::FileStatus> reported;
    // Each report must be FILE_OK or FILE_DISK_FULL, with at least one full. Which call carries it
    // depends on when the gathered text reaches the disk.
    for (int i = 0; i < 8; ++i) reported.push_back(platform::writeText(f, std::string(200000, 'x')));
    reported.push_back(platform::closeFile(f));
    EXPECT_GE(std::count(reported.begin(), reported.end(), platform::FILE_DISK_FULL), 1);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), platform::FILE_DISK_FULL) +
                  std::count(reported.begin(), reported.end(), platform::FILE_OK),
              static_cast<long>(reported.size()));
    // One 200000-byte piece cannot fit in 64 KiB, so when written directly the first big write
    // already reports the full disk.
    if (!GetParam()) {
        EXPECT_EQ(reported[0], platform::FILE_DISK_FULL);
    }
}

// Names the two runs "InBackground" and "Directly" after the parameter.
INSTANTIATE_TEST_SUITE_P(TextFiles, WrittenText, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "InBackground" : "Directly"); });

// Only regular files are opened: a FIFO (with nobody at its other end), a
// device or a directory under the name is refused at once, whatever the
// access wanted.
TEST(OpenFile, OnlyRegularFilesAreOpened) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        platform::FileAccess access;
        int expected;
    };
    const Case cases[] = {
        {fifo, platform::ACCESS_READ, platform::FILE_NOT_REGULAR},
        {fifo, platform::ACCESS_READ_WRITE, platform::FILE_NOT_REGULAR},
        {fifo, platform::ACCESS_WRITE_TRUNCATE, platform::FILE_NOT_REGULAR},
        {fifo, platform::ACCESS_APPEND, platform::FILE_NOT_REGULAR},
        {"/dev/full", platform::ACCESS_APPEND, platform::FILE_NOT_REGULAR},
        {"/dev/zero", platform::ACCESS_READ, platform::FILE_NOT_REGULAR},
        {dir.path(), platform::ACCESS_READ, platform::FILE_IS_DIRECTORY},
    };
    for (const Case& c : cases) {
        // Each open is timed. A plain open of a FIFO for reading waits for a writer, so a refusal
        // within a second shows the kind is checked without blocking.
        const std::int64_t start = platform::steadyMilliseconds();
        platform::File f;
        EXPECT_EQ(platform::openFile(f, c.path, c.access, platform::SHARE_READ_WRITE), c.expected)
            << c.path << " " << c.access;
        // A refused open leaves f closed.
        EXPECT_FALSE(platform::isOpen(f));
        EXPECT_LT(platform::steadyMilliseconds() - start, 1000) << c.path;
    }
}

TEST(TextFiles, LongLinesAreCut) {
    TempDir dir;
    std::string path = dir.write("t.txt", std::string(5000, 'x') + "\nnext");
    platform::File f;
    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_READ, platform::SHARE_READ_WRITE), 0);
    std::string line;
    // The 5000-byte line is cut to the limit of 100 and the rest of it is skipped, so the next
    // read gives "next", not more x's.
    ASSERT_TRUE(platform::readLine(f, line, 100));
    EXPECT_EQ(line.size(), 100u);
    ASSERT_TRUE(platform::readLine(f, line, 100));
    EXPECT_EQ(line, "next");
}

TEST(BinaryFiles, ReadAndWriteAtPositions) {
    TempDir dir;
    platform::File f;
    ASSERT_EQ(platform::openFile(f, dir.file("b.bin"), platform::ACCESS_READ_WRITE, platform::SHARE_NONE), 0);
    // Writing 3 bytes at offset 10 of the new empty file makes it 13 bytes long. Reading 8 bytes
    // from offset 11 then gets only the 2 bytes up to that end.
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
    // The child opens with the asked mode and exits with openFile's status as its exit code, which
    // the parent reads back. _exit ends the child without running the exit handlers and stdio
    // flushing it shares with the test process. WEXITSTATUS keeps only the low 8 bits, so the
    // statuses compared must lie in 0..255.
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
    // While the parent holds the file for writing with SHARE_NONE, the child's exclusive write and
    // its SHARE_READ read are refused, and a read that allows reading and writing by others gets
    // in. After the close, the exclusive open succeeds.
    ASSERT_EQ(platform::openFile(f, path, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE), 0);
    EXPECT_EQ(openInChild(path, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE), platform::FILE_SHARING_VIOLATION);
    EXPECT_EQ(openInChild(path, platform::ACCESS_READ, platform::SHARE_READ), platform::FILE_SHARING_VIOLATION);
    EXPECT_EQ(openInChild(path, platform::ACCESS_READ, platform::SHARE_READ_WRITE), 0);
    platform::closeFile(f);
    EXPECT_EQ(openInChild(path, platform::ACCESS_WRITE_TRUNCATE, platform::SHARE_NONE), 0);

    // A reader holding SHARE_READ lets another SHARE_READ reader in but keeps a truncating writer
    // out.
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
    // The truncating open is refused before it empties anything, so the text read back after the
    // close is unchanged.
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
    // The shell gives "$0" the argument after the -c script, so the file holds "a b;$HOME" exactly
    // as passed.
    EXPECT_EQ(readWholeFile(dir.file("out")), "a b;$HOME");
    // runProgram returns 0 when the program ran; its own exit status arrives in code.
    ASSERT_EQ(platform::runProgram({"/bin/sh", "-c", "exit 3"}, &code), 0);
    EXPECT_EQ(code, 3);
    // A program that cannot be started and an empty argument vector both give a nonzero return.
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
    // The third argument names the file that takes both output streams in the order they were
    // written. Its old text is replaced, not appended to.
    EXPECT_EQ(code, 4);
    EXPECT_EQ(readWholeFile(out), "to-out\nto-err\n[]\n");
}

TEST(UniqueFiles, NewNamesNeverTouchAnExistingFile) {
    TempDir dir;
    std::string mine = dir.write("job-.pdf", "mine");
    std::string a, b;
    // Two calls with the same prefix and suffix must give two different new, empty files named
    // prefix, six characters and suffix, leaving the existing "job-.pdf" untouched.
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
    // In a directory that does not exist, creation fails and leaves the name empty.
    EXPECT_NE(platform::createUniqueFile(dir.file("missing/job-"), ".pdf", none), platform::FILE_OK);
    EXPECT_EQ(none, "");
}

TEST(Clock, TestsCanFixIt) {
    // localNow gives the fixed time until resetClock gives back the real clock.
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
    // The hook replaces the random source until it is set back to nullptr.
    platform::setRandomHook([] { return 0.25; });
    EXPECT_EQ(platform::randomUniform(), 0.25);
    platform::setRandomHook(nullptr);
}

}  // namespace

namespace {

// Sorted, so directory listings compare the same whatever order the directory gives the names in.
std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A replacement: the new text in place when all went well, else the old
// file as it was and nothing else in the directory.
int replaceWith(const std::string& path, const std::string& text) {
    // Returns the first nonzero status. The new version is abandoned only when the write fails
    // after beginReplacement succeeded; finishReplacement's status is returned as it comes.
    platform::Replacement r;
    if (int s = platform::beginReplacement(r, path)) return s;
    if (int s = platform::writeText(r.file, text)) {
        platform::abandonReplacement(r);
        return s;
    }
    return platform::finishReplacement(r);
}

}  // namespace

TEST(Replacement, PutsTheNewVersionInPlaceWhole) {
    TempDir dir;
    const std::string path = dir.write("out.txt", "old");
    ::chmod(path.c_str(), 0640);
    // The 0640 mode set on the old file must carry over to the new version, and the 300000 bytes
    // must arrive whole.
    ASSERT_EQ(replaceWith(path, std::string(300000, 'n')), 0);
    EXPECT_EQ(readWholeFile(path), std::string(300000, 'n'));
    // Only out.txt is left, so no new-version file remains after the finish.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.txt"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the old file's permissions

    // With no earlier file, the replacement simply creates it.
    ASSERT_EQ(replaceWith(dir.file("new.txt"), "first"), 0);  // no earlier file
    EXPECT_EQ(readWholeFile(dir.file("new.txt")), "first");
}

// A link is replaced where it leads (the link stays); a FIFO or a directory
// under the name is refused, not replaced by a file.
TEST(Replacement, LinksAreFollowedAndOtherKindsRefused) {
    TempDir dir;
    const std::string real = dir.write("real.txt", "old");
    std::filesystem::create_symlink(real, dir.file("link.txt"));
    // Replacing through the link writes the target's text, and the link stays a link.
    ASSERT_EQ(replaceWith(dir.file("link.txt"), "new"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(readWholeFile(real), "new");

    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(replaceWith(dir.file("fifo"), "new"), platform::FILE_NOT_REGULAR);
    EXPECT_EQ(replaceWith(dir.path(), "new"), platform::FILE_IS_DIRECTORY);
    // After the two refusals the listing is unchanged, with no part file left.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fifo", "link.txt", "real.txt"}));
}

TEST(Replacement, AFailureAtAnyStepKeepsTheOldFileAndLeavesNothing) {
    const struct {
        const char* operation;
        int status;
    } faults[] = {{"write", platform::FILE_DISK_FULL}, {"sync", platform::FILE_IO_ERROR},
                  {"close", platform::FILE_DISK_FULL}, {"rename", platform::FILE_ACCESS_DENIED},
                  {"open", platform::FILE_ACCESS_DENIED}};
    for (const auto& fault : faults) {
        TempDir dir;
        const std::string path = dir.write("out.txt", "the earlier good file");
        const std::string op = fault.operation;
        const int status = fault.status;
        // The hook is asked about each operation by name and fails only the chosen one, returning
        // that status; every other operation gets 0. replaceWith must return the same status.
        platform::setFileFaultHook([&](const char* o, const std::string&) { return op == o ? status : 0; });
        EXPECT_EQ(replaceWith(path, std::string(300000, 'n')), status) << op;
        // Cleared before the checks so nothing after this case is made to fail.
        platform::setFileFaultHook(nullptr);
        EXPECT_EQ(readWholeFile(path), "the earlier good file") << op;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.txt"}) << op;
    }
}

TEST(Replacement, AFullDiskKeepsTheOldFileAndLeavesNothing) {
    TempDir dir;
    SmallTmpfs disk(dir.file("disk"), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    const std::string path = dir.file("disk/out.txt");
    // The first, short replacement fits on the 64 KiB disk; the second, of 200000 bytes, cannot.
    ASSERT_EQ(replaceWith(path, "the earlier good file"), 0);
    EXPECT_EQ(replaceWith(path, std::string(200000, 'n')), platform::FILE_DISK_FULL);
    EXPECT_EQ(readWholeFile(path), "the earlier good file");
    EXPECT_EQ(namesIn(dir.file("disk")), std::vector<std::string>{"out.txt"});
}

// A process killed while it wrote a new version (SIGKILL: no handler runs)
// leaves it behind under a name that says whose it was; the next
// replacement in that folder removes it, while a live writer's new version,
// another machine's and the user's own files stay.
TEST(Replacement, LeftoversOfKilledWritersAreRemovedAtTheNextSave) {
    TempDir dir;
    const std::string target = dir.file("qubprint.pdf");
    // Forks a writer that begins a replacement of target, writes and syncs "half", then sends one
    // byte through the pipe and waits forever. The parent reads that byte before returning, so the
    // part file exists before it is counted. Both writers share the pipe, but each byte is read
    // before the next fork.
    auto writerInChild = [&](int ready[2]) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            platform::Replacement r;
            if (platform::beginReplacement(r, target) != 0 || platform::writeText(r.file, "half") != 0 ||
                platform::syncFile(r.file) != 0)
                ::_exit(1);
            char c = 'r';
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        return pid;
    };
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t live = writerInChild(ready);
    const pid_t killed = writerInChild(ready);
    ::close(ready[0]);
    ::close(ready[1]);
    // Counts one process's part files: names holding "~pid." and not "elsewhere". The dot after
    // the number keeps pid 12 from matching "~123.".
    auto partsOf = [&](pid_t pid) {
        int n = 0;
        for (const std::string& name : namesIn(dir.path()))
            if (name.find("~" + std::to_string(pid) + ".") != std::string::npos && name.find("elsewhere") == std::string::npos)
                ++n;
        return n;
    };
    ASSERT_EQ(partsOf(live), 1);
    ASSERT_EQ(partsOf(killed), 1);
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    // The killed writer ran no handler, so its part file stays; waitpid has reaped it. These three
    // names must survive cleaning: another machine's part file carrying the same number, a part
    // file with no number, and a user's file that merely holds "~".
    const std::string others[] = {".qubprint.pdf.elsewhere~" + std::to_string(killed) + ".Ab3dE9.part",
                                  ".qubprint.pdf.part", "mine~1.txt"};
    for (const std::string& name : others) dir.write(name, "kept");

    // This save removes the killed writer's part file but not the live writer's, nor any of the
    // three others.
    ASSERT_EQ(replaceWith(target, "whole"), 0);
    EXPECT_EQ(partsOf(killed), 0);
    EXPECT_EQ(partsOf(live), 1);
    for (const std::string& name : others) EXPECT_EQ(readWholeFile(dir.file(name)), "kept") << name;

    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    // Once the live writer is killed too, a save of a different file in the same folder removes
    // its part file, and the target keeps "whole".
    ASSERT_EQ(replaceWith(dir.file("other.txt"), "x"), 0);  // any save into the folder
    EXPECT_EQ(partsOf(live), 0);
    EXPECT_EQ(readWholeFile(target), "whole");
}

// Registered temporary files go with the program however it ends: a
// normal exit and each signal whose default action ends it.
TEST(TemporaryFiles, RemovedOnExitAndOnEndingSignals) {
    // 0 stands for a normal exit through std::exit; the rest are signals whose default action ends
    // the process.
    const int endings[] = {0, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU};
    for (int sig : endings) {
        TempDir dir;
        const std::string kept = dir.write("kept.tmp", "x");
        const std::string gone = dir.write("WinPush.tmp", "x");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        // In the child, kept is registered and then unregistered, so only gone is to be removed.
        // For a signal, the child writes a byte after registering, so the parent never kills it
        // before then, and then pauses.
        if (child == 0) {
            platform::registerTemporaryFile(kept);
            platform::registerTemporaryFile(gone);
            platform::unregisterTemporaryFile(kept);
            // std::exit, unlike _exit, runs the exit handlers, which is the normal ending under
            // test.
            if (sig == 0) std::exit(0);
            char b = 1;
            if (::write(ready[1], &b, 1) != 1) _exit(3);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char b = 0;
        // The parent has closed its copy of the write end and waits for the child's byte before
        // sending the signal.
        if (sig != 0) {
            ASSERT_EQ(::read(ready[0], &b, 1), 1);
            ::kill(child, sig);
        }
        ::close(ready[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (sig != 0) {
            ASSERT_TRUE(WIFSIGNALED(status)) << sig;
            EXPECT_EQ(WTERMSIG(status), sig);  // still ended as the signal says
        }
        // gone must be removed and kept, which was unregistered, must stay, for every ending.
        EXPECT_FALSE(std::filesystem::exists(gone)) << sig;
        EXPECT_TRUE(std::filesystem::exists(kept)) << sig;
    }
}
