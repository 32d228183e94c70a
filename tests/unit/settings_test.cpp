// The settings reader against real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "session/settings.h"
#include "test_dirs.h"

#include "platform/files.h"

using testing_support::TempDir;

namespace {

// The name only labels the case: it is used both when printing and as the generated test name.
struct SettingsCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    std::string expected;
};

// Printing just the name keeps the binary and long contents out of the test output.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SettingsCases : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsCases, ReadsTheValueAsDefined) {
    const SettingsCase& c = GetParam();
    TempDir dir;
    std::string path = dir.write("s.ini", c.content);
    EXPECT_EQ(readSettingsValue(path, c.section, c.key), c.expected);
}

// A value keeps the blanks around it and ends at ';'. Only double quotes at both ends are removed.
// Section and key names are compared with blanks trimmed and in any case, including accented
// bytes. Only the first matching section is searched, and it ends at the next header. CR, LF or
// CRLF each end a line. A tab is not trimmed. The binary case gives its length so that the zero
// byte stays in.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsCases,
    ::testing::Values(
        SettingsCase{"BlanksAroundValueStay", "[Sistema]\r\n  Idioma = CAT ; language\r\n", "Sistema", "Idioma", " CAT "},
        SettingsCase{"QuotesRemoved", "[Sistema]\r\nIdioma=\"CAT\"\r\n", "Sistema", "Idioma", "CAT"},
        SettingsCase{"SingleQuoteKept", "[Sistema]\r\nIdioma=\"\r\n", "Sistema", "Idioma", "\""},
        SettingsCase{"QuoteOnlyAtStartKept", "[Sistema]\r\nIdioma=\"CAT\r\n", "Sistema", "Idioma", "\"CAT"},
        SettingsCase{"SectionBlanksAndCase", "[ menu ]\r\nidioma=SPA\r\n", "Menu", "IDIOMA", "SPA"},
        SettingsCase{"RequestedNamesTrimmed", "[Menu]\r\nTitol=x\r\n", "  Menu ", " Titol ", "x"},
        SettingsCase{"SectionWithoutBracket", "[Menu\r\nTitol=T\r\n", "Menu", "Titol", "T"},
        SettingsCase{"OnlyFirstSectionSearched", "[Menu]\r\nA=1\r\n[Menu]\r\nTitol=T\r\n", "Menu", "Titol", ""},
        SettingsCase{"KeyBeforeAnySection", "Titol=T\r\n[Menu]\r\n", "Menu", "Titol", ""},
        SettingsCase{"KeyInOtherSection", "[Altre]\r\nTitol=T\r\n[Menu]\r\nX=1\r\n", "Menu", "Titol", ""},
        SettingsCase{"FirstEqualsSplits", "[Menu]\r\nTitol=a=b\r\n", "Menu", "Titol", "a=b"},
        SettingsCase{"FirstMatchWins", "[Menu]\r\nTitol=1\r\nTitol=2\r\n", "Menu", "Titol", "1"},
        SettingsCase{"EmptyValue", "[Menu]\r\nTitol=\r\n", "Menu", "Titol", ""},
        SettingsCase{"LfEnds", "[Menu]\nTitol=lf\n", "Menu", "Titol", "lf"},
        SettingsCase{"CrEnds", "[Altre]\rTitol=no\r[Menu]\rA=1\rTitol=cr\r", "Menu", "Titol", "cr"},
        SettingsCase{"MixedEnds", "[Menu]\r\nA=1\rB=2\nTitol=mix\r\n", "Menu", "Titol", "mix"},
        SettingsCase{"CrEndsTheSection", "[Menu]\rA=1\r[Altre]\rTitol=x\r", "Menu", "Titol", ""},
        SettingsCase{"NoFinalLineEnd", "[Menu]\r\nTitol=end", "Menu", "Titol", "end"},
        SettingsCase{"CommentedHeaderIgnored", ";[Menu]\r\nTitol=x\r\n", "Menu", "Titol", ""},
        SettingsCase{"CommentInsideHeader", "[Me;nu]\r\nTitol=x\r\n", "Me", "Titol", "x"},
        SettingsCase{"TabIsNotABlank", "[Menu]\r\n\tTitol=x\r\n", "Menu", "Titol", ""},
        SettingsCase{"TrailingBlanksOfKey", "[Menu]\r\nTitol   =x\r\n", "Menu", "Titol", "x"},
        SettingsCase{"LineWithoutEqualsSkipped", "[Menu]\r\nrubbish\r\nTitol=x\r\n", "Menu", "Titol", "x"},
        SettingsCase{"NextSectionEndsSearch", "[Menu]\r\n[Altre]\r\nTitol=x\r\n", "Menu", "Titol", ""},
        SettingsCase{"AccentedNamesMatchAnyCase", "[P\x85gina]\r\nCl\x82=v\r\n", "P\xB7GINA", "CL\x90", "v"},
        SettingsCase{"BinaryBytesInValue", std::string("[M]\r\nK=\x01\xff\x00z\r\n", 13), "M", "K", std::string("\x01\xff\x00z", 4)}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// A missing file or an empty path both give empty text and leave no fault note.
TEST(Settings, MissingFileOrEmptyPathGivesEmptyText) {
    TempDir dir;
    EXPECT_EQ(readSettingsValue(dir.file("none.ini"), "Menu", "Titol"), "");
    EXPECT_EQ(readSettingsValue("", "Menu", "Titol"), "");
}

// A directory given as the path reads as empty text, the same as a missing file.
TEST(Settings, DirectoryInsteadOfFileGivesEmptyText) {
    TempDir dir;
    EXPECT_EQ(readSettingsValue(dir.path(), "Menu", "Titol"), "");
}

// A file that is there but cannot be read is noted (the first one only) for
// the programs to tell at start-up; a missing file is the normal case and
// leaves no note. A FIFO with nobody at the other end is not waited on.
TEST(Settings, FilesThatAreThereButCannotBeReadAreNoted) {
    // make builds whatever kind of file is wanted at the path before it is read.
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
        int status;  // 0: nothing noted
    };
    // The device case links to /dev/zero, which never reaches end of file. Like the FIFO, it must
    // be turned away before any read.
    const Case cases[] = {
        {"missing", [](const std::string&) {}, 0},
        {"readable", [](const std::string& p) { std::ofstream(p) << "[Menu]\r\nTitol=x\r\n"; }, 0},
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, platform::FILE_NOT_REGULAR},
        {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }, platform::FILE_IS_DIRECTORY},
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         platform::FILE_NOT_REGULAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("Sessio.ini");
        c.make(path);
        // settingsFault is global and keeps the first note it gets, so each case starts with a
        // cleared note.
        settingsFault = SettingsFault();
        const auto start = std::chrono::steady_clock::now();
        readSettingsValue(path, "Menu", "Titol");
        // Taking a second or more would mean the reader blocked on the FIFO or kept reading the
        // device.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(settingsFault.status, c.status);
        EXPECT_EQ(settingsFault.fileName, c.status == 0 ? std::string() : path);
        // A second unreadable file keeps the first one's note.
        readSettingsValue(dir.path(), "Menu", "Titol");
        // For the missing and readable cases, the directory read is the first fault and does get
        // noted, so only a note made earlier is checked.
        if (c.status != 0) {
            EXPECT_EQ(settingsFault.fileName, path);
        }
    }
    // The note is cleared so that later tests start without one.
    settingsFault = SettingsFault();
}

TEST(Settings, UnreadableFileGivesEmptyText) {
    TempDir dir;
    std::string path = dir.write("s.ini", "[Menu]\r\nTitol=x\r\n");
    // The hook fails only "open", and returning 0 for every other operation lets those go through.
    platform::setFileFaultHook([](const char* op, const std::string&) {
        return std::string(op) == "open" ? platform::FILE_ACCESS_DENIED : 0;
    });
    std::string value = readSettingsValue(path, "Menu", "Titol");
    // The file hook is process-wide, so it is cleared before the checks run.
    platform::setFileFaultHook(nullptr);
    EXPECT_EQ(value, "");
}

TEST(Settings, ReadErrorMidFileGivesWhatWasFound) {
    // Longer than one read (64 KB): the key before the failing read is found,
    // the one after it is not.
    TempDir dir;
    // Each filler line is 69 bytes, and the filler reaches 98304 bytes or more, so Titol lies in
    // the first 64 KB read and Later lies beyond it.
    std::string filler;
    while (filler.size() < 3 * 65536 / 2) filler += "Filler=" + std::string(60, '.') + "\r\n";
    std::string path = dir.write("s.ini", "[Menu]\r\nTitol=x\r\n" + filler + "Later=y\r\n");
    // This proves Later can be found without faults, so an empty result later comes from the
    // injected failure.
    ASSERT_EQ(readSettingsValue(path, "Menu", "Later"), "y");

    int reads = 0;
    platform::setFileFaultHook([&reads](const char* op, const std::string&) {
        // The first read succeeds, and the second and every later read fail.
        return std::string(op) == "read" && ++reads >= 2 ? platform::FILE_IO_ERROR : 0;
    });
    std::string before = readSettingsValue(path, "Menu", "Titol");
    reads = 0;
    std::string after = readSettingsValue(path, "Menu", "Later");
    // A count of 2 shows that the reader stops at the first failed read and does not retry it.
    const int readsTried = reads;
    platform::setFileFaultHook(nullptr);
    EXPECT_EQ(before, "x");
    EXPECT_EQ(after, "");
    EXPECT_EQ(readsTried, 2) << "the second read failed, after a first one that succeeded";
}

TEST(Settings, OneMegabyteLineIsReadWhole) {
    TempDir dir;
    // At 1 MiB the value spans many 64 KB reads, yet it must come back whole, and the key after it
    // must still be found.
    std::string big(1 << 20, 'x');
    std::string path = dir.write("s.ini", "[Menu]\r\nLong=" + big + "\r\nTitol=after\r\n");
    EXPECT_EQ(readSettingsValue(path, "Menu", "Long"), big);
    EXPECT_EQ(readSettingsValue(path, "Menu", "Titol"), "after");
}

TEST(Settings, BackslashPathsAreTheSystemForm) {
    TempDir dir;
    dir.write("sub/s.ini", "[Menu]\r\nTitol=x\r\n");
    // A path written with backslashes must reach the file that was written with slashes.
    EXPECT_EQ(readSettingsValue(dir.path() + "\\sub\\s.ini", "Menu", "Titol"), "x");
}

}  // namespace
