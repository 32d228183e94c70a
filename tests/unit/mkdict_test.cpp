// mkdict, the build step that makes the dictionaries from their readable
// sources: what it writes, the installed dictionaries being up to date, and
// the sources it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "record_files.h"
#include "recman.h"
#include "recman_spec_builder.h"
#include "shell_capture.h"
#include "test_dirs.h"

namespace {

using recman_test::SpecBuilder;
using testing_support::TempDir;

// LSTCOBRA_BIN_DIR comes from the build and names the directory holding the mkdict program.
const std::string MKDICT = std::string(LSTCOBRA_BIN_DIR) + "/mkdict";

// Runs mkdict through the shell with quoted paths. stderr is merged into stdout so messages get
// both streams. Returns -1 if shellCapture never sets the exit code.
int mkdict(const std::string& source, const std::string& output, std::string* messages = nullptr) {
    int exitCode = -1;
    std::string out = shellCapture(shellQuote(MKDICT) + " " + shellQuote(source) + " " + shellQuote(output) + " 2>&1",
                                   &exitCode);
    if (messages) *messages = out;
    return exitCode;
}

// Segment positions are counted from 1. The key's duplicates option is expected on each of that
// key's segments. The collating table reverses byte values, so it differs from an identity table.
TEST(Mkdict, WritesTheLengthAndTheCreationLayout) {
    TempDir dir;
    std::string table(256, '\0');
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<char>(255 - i);
    dir.write("upper.tbl", table);
    const std::string source = dir.write("x.ddf",
                                         "; a comment line\n"
                                         "record 40   ; trailing comment\n"
                                         "key 0 duplicates\n"
                                         "segment 1 2 binary\n"
                                         "segment 5 3 collated\n"
                                         "key 1\n"
                                         "segment 10 4\n"
                                         "collating REVERSE " + dir.file("upper.tbl") + "\n");
    ASSERT_EQ(mkdict(source, dir.file("x.xdf")), 0);
    const std::string expected =
        SpecBuilder(40)
            .key({{1, 2, RM_SEGMENT_BINARY | RM_SEGMENT_DUPLICATES}, {5, 3, RM_SEGMENT_COLLATED | RM_SEGMENT_DUPLICATES}})
            .key({{10, 4, 0}})
            .collating(table, "REVERSE")
            .build();
    // The file is compared with SpecBuilder's specification as dictionaryBytes turns it into file
    // bytes.
    EXPECT_EQ(testing_support::readWholeFile(dir.file("x.xdf")), testing_support::dictionaryBytes(expected));
    // The record manager takes it.
    EXPECT_EQ(testing_support::makeRecordFile(dir.file("x.dat"), expected, {std::string(40, 'a')}), 0);
}

// Each installed dictionary must match, byte for byte, what mkdict makes from its .ddf source.
TEST(Mkdict, TheInstalledDictionariesAreMadeFromTheirSources) {
    TempDir dir;
    const std::string sources = std::string(LSTCOBRA_SOURCE_DIR) + "/install/ddf/";
    for (const char* name : {"FinquesV", "DepartaV", "CobramV"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mkdict(sources + name + ".ddf", dir.file(name)), 0);
        EXPECT_EQ(testing_support::readWholeFile(dir.file(name)),
                  testing_support::readWholeFile(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/ddf/" + name +
                                                 ".xdf"));
    }
}

// The limits shown: a record length from 1 to 4096 and keys numbered from 0 in order. At most 24
// keys, with 65 segments refused in one key. A key's segments total at most 255 bytes, and 200 +
// 56 = 256 is refused.
TEST(Mkdict, RefusesSourcesTheRecordManagerWouldNotTake) {
    std::string manyKeys = "record 100\n";
    for (int k = 0; k < 25; ++k) manyKeys += "key " + std::to_string(k) + "\nsegment 1 2\n";
    std::string manySegments = "record 100\nkey 0\n";
    for (int s = 0; s < 65; ++s) manySegments += "segment 1 1\n";
    struct Case {
        const char* what;
        std::string source;
        const char* message;
    };
    const Case cases[] = {
        {"record length 0", "record 0\n", "record length"},
        {"record too long", "record 4097\n", "record length"},
        {"keys out of order", "record 10\nkey 1\nsegment 1 2\n", "numbered"},
        {"segment before a key", "record 10\nsegment 1 2\n", "before any key"},
        {"segment outside the record", "record 10\nkey 0\nsegment 8 4\n", "within the record"},
        {"segment at position 0", "record 10\nkey 0\nsegment 0 4\n", "within the record"},
        {"unknown line", "record 10\nfield 1 2\n", "unknown line"},
        {"unknown key option", "record 10\nkey 0 unique\n", "unknown key option"},
        {"unknown segment option", "record 10\nkey 0\nsegment 1 2 packed\n", "unknown segment option"},
        {"collated without a table", "record 10\nkey 0\nsegment 1 2 collated\n", "collating"},
        {"no key", "record 10\n", "a key"},
        {"key without segments", "record 10\nkey 0\n", "without segments"},
        {"key longer than 255", "record 300\nkey 0\nsegment 1 200\nsegment 201 56\n", "255"},
        {"25 keys", manyKeys, "24 keys"},
        {"65 segments", manySegments, "64 segments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string source = dir.write("bad.ddf", c.source);
        std::string messages;
        // A refusal exits with 1, names the source after "mkdict: " and leaves no output file.
        EXPECT_EQ(mkdict(source, dir.file("bad.xdf"), &messages), 1);
        EXPECT_NE(messages.find("mkdict: " + source + ":"), std::string::npos) << messages;
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_FALSE(std::filesystem::exists(dir.file("bad.xdf")));
    }
}

}  // namespace
