// Language texts: the field reader of the language file and translateText.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/files.h"
#include "session/session.h"
#include "text/language.h"
#include "test_dirs.h"

using testing_support::TempDir;

namespace {

// Reads fields until atEndOfFields, ignoring line structure.
std::vector<std::string> allFields(const std::string& content) {
    LanguageFieldReader r;
    startFieldReader(r, content);
    std::vector<std::string> fields;
    while (!atEndOfFields(r)) fields.push_back(readLanguageField(r));
    return fields;
}

// Unquoted fields lose leading blanks but keep trailing ones; quotes keep commas, line ends and
// blanks; tab and a lone LF are dropped inside a field; a lone CR separates fields; an empty line
// gives an empty field; text after a closing quote is skipped up to the comma; byte 26 ends the
// content even inside quotes; "a," adds no field but "a,\r\n" adds an empty one.
TEST(LanguageFields, Cases) {
    using V = std::vector<std::string>;
    const std::pair<std::string, V> cases[] = {
        {"a,b,c,d\r\n", V{"a", "b", "c", "d"}},
        {"a,b\r\nc,d", V{"a", "b", "c", "d"}},
        {"  a b ,  c  ,d", V{"a b ", "c  ", "d"}},
        {"\"x, y\r\nz\",\" q \"", V{"x, y\r\nz", " q "}},
        {"a\tb\nc,d", V{"abc", "d"}},
        {"a\rb", V{"a", "b"}},
        {"a,,b", V{"a", "", "b"}},
        {"a,b\r\n\r\nc", V{"a", "b", "", "c"}},
        {"\"q\"junk,x", V{"q", "x"}},
        {"\"unclosed, to the end", V{"unclosed, to the end"}},
        {"a,b\x1A" "c,d", V{"a", "b"}},
        {"\"a\x1A" "b\"", V{"a"}},
        {"\x1A" "a,b", V{}},
        {"", V{}},
        {"a,", V{"a"}},
        {"a,\r\n", V{"a", ""}},
    };
    for (const auto& [content, expected] : cases) EXPECT_EQ(allFields(content), expected) << "'" << content << "'";
}

// A session root with a LOCALE directory, the session in the given language.
class TranslateTest : public ::testing::Test {
protected:
    // The global session is saved here and restored in TearDown so rootDir and languageCode do not
    // leak into other tests; the root must end with a separator because the file path is appended
    // to it.
    void SetUp() override {
        saved = session;
        mkdir(dir.file("LOCALE").c_str(), 0777);
        session.rootDir = dir.path() + "/";
        session.languageCode = "SPA";
    }
    void TearDown() override { session = saved; }
    void writeFile(const std::string& content) { dir.write("LOCALE/LSTCOBRA.LNG", content); }
    std::string filePath() const { return dir.file("LOCALE/LSTCOBRA.LNG"); }
    bool fileExists() const {
        struct stat st {};
        return stat(filePath().c_str(), &st) == 0;
    }
    TempDir dir;
    Session saved;
};

TEST_F(TranslateTest, PathIsUnderTheRoot) {
    // The file name is joined to the root with a backslash, whatever separator the root uses.
    EXPECT_EQ(languageFilePath(), session.rootDir + "LOCALE\\LSTCOBRA.LNG");
}

// Catalan texts are returned unchanged without the language file being read or created.
TEST_F(TranslateTest, CatalanNeverTouchesTheFile) {
    session.languageCode = "CAT";
    EXPECT_EQ(translateText("TOTAL"), "TOTAL");
    EXPECT_FALSE(fileExists());
}

// A missing file is created empty, and with no entries the text stays as it is.
TEST_F(TranslateTest, MissingFileIsCreatedEmptyAndTextsStay) {
    EXPECT_EQ(translateText("TOTAL"), "TOTAL");
    EXPECT_TRUE(fileExists());
    EXPECT_EQ(testing_support::readWholeFile(filePath()), "");
}

// Without a LOCALE directory the file cannot be created, and the text stays in Catalan.
TEST_F(TranslateTest, MissingDirectoryLeavesTextsInCatalan) {
    session.rootDir = dir.path() + "/nowhere/";
    EXPECT_EQ(translateText("TOTAL"), "TOTAL");
}

// Each entry is key, Galician, Occitan and Spanish, chosen by the codes GLG, OCI and SPA; any
// other code returns the text unchanged, and a key matches only byte for byte, case and accents
// included.
TEST_F(TranslateTest, LanguagesAndMatching) {
    writeFile("REBUT,RECIBO G,REBUT O,RECIBO\r\n"
              "TOTAL,TOTAL G,TOTAL O,TOTAL S\r\n"
              "TOTAL,second G,second O,second S\r\n"
              "\"    COBRAT\",\"    COBRADO G\",\"    COBRAT O\",\"    COBRADO\"\r\n"
              "    TORNAT,x,y,z\r\n"
              "P\xB7GINA ,P\xB5GINA G,PAGINA O,P\xB5GINA \r\n"
              "\" I \",\" E \",\" E \",\" Y \"\r\n"
              "ADRE\x80" "A,ENDERE\x80O,ADRE\x80" "A O,DIRECCI\xE0N\r\n"
              "BUIT,,,\r\n");
    struct Case { const char* language; const char* text; const char* expected; };
    const Case cases[] = {
        {"GLG", "REBUT", "RECIBO G"}, {"OCI", "REBUT", "REBUT O"}, {"SPA", "REBUT", "RECIBO"},
        {"SPA", "TOTAL", "TOTAL S"},            // the first of two entries counts
        {"CAT", "REBUT", "REBUT"},  {"   ", "REBUT", "REBUT"}, {"ENG", "REBUT", "REBUT"},
        {"SPA", "rebut", "rebut"},              // case matters
        {"SPA", "    COBRAT", "    COBRADO"},   // a quoted key keeps its leading blanks
        {"SPA", "    TORNAT", "    TORNAT"},    // an unquoted one loses them
        {"SPA", "TORNAT", "z"},
        {"SPA", "P\xB7GINA ", "P\xB5GINA "},    // the trailing blank before the comma stays
        {"SPA", " I ", " Y "},
        {"GLG", "ADRE\x80" "A", "ENDERE\x80O"},
        {"SPA", "ADRECA", "ADRECA"},            // accents matter
        {"SPA", "BUIT", ""},                    // an empty translation empties the text
        {"SPA", "UNKNOWN", "UNKNOWN"},
    };
    for (const auto& c : cases) {
        session.languageCode = c.language;
        EXPECT_EQ(translateText(c.text), c.expected) << c.language << " '" << c.text << "'";
    }
}

// Entries are taken four fields at a time: B's fifth field shifts what follows, so "extra" becomes
// a key with C2 as its Spanish, and the entry starting at C3 reads past the end as empty.
TEST_F(TranslateTest, FieldsAreCountedNotLines) {
    writeFile("A\r\nA1,A2,A3\r\nB,B1,B2,B3,extra\r\nC,C1,C2,C3\r\nD,D1");
    EXPECT_EQ(translateText("A"), "A3");        // an entry spread over two lines
    EXPECT_EQ(translateText("B"), "B3");
    EXPECT_EQ(translateText("C"), "C");         // shifted by the fifth field of B
    EXPECT_EQ(translateText("extra"), "C2");    // "extra,C,C1,C2" then "C3,D,D1,(end)"
    EXPECT_EQ(translateText("C3"), "");         // a last entry reads missing fields as empty
    writeFile("A,A1,A2,A3\r\nLAST");
    EXPECT_EQ(translateText("LAST"), "LAST");   // a key that is the last field is ignored
}

// The file is read again on every call, so a change shows up at once.
TEST_F(TranslateTest, AChangedFileIsSeenAtTheNextCall) {
    writeFile("TOTAL,G,O,ONE\r\n");
    EXPECT_EQ(translateText("TOTAL"), "ONE");
    writeFile("TOTAL,G,O,TWO\r\n");
    EXPECT_EQ(translateText("TOTAL"), "TWO");
}

// A ten-megabyte key is read through; an unclosed quote swallows every later entry; byte 26 hides
// what follows it; a file of commas holds only empty fields; an empty text stays empty.
TEST_F(TranslateTest, ContentOfAnyKindGivesTextsTranslatedOrUnchanged) {
    // no line ends, an unclosed quote, byte 26 in the middle, 10 MB
    writeFile(std::string(10 * 1024 * 1024, 'x') + ",a,b,c,TOTAL,G,O,S");
    EXPECT_EQ(translateText("TOTAL"), "S");
    writeFile("TOTAL,G,O,S\r\n\"open, and never closed\r\nREBUT,G,O,R\r\n");
    EXPECT_EQ(translateText("TOTAL"), "S");
    EXPECT_EQ(translateText("REBUT"), "REBUT");
    writeFile("TOTAL,G,O,S\r\n\x1AREBUT,G,O,R\r\n");
    EXPECT_EQ(translateText("REBUT"), "REBUT");
    EXPECT_EQ(translateText("TOTAL"), "S");
    writeFile(std::string(10 * 1024 * 1024, ','));
    EXPECT_EQ(translateText("TOTAL"), "TOTAL");
    EXPECT_EQ(translateText(""), "");
}

TEST_F(TranslateTest, ReadFailureLeavesTheTextUnchanged) {
    writeFile("TOTAL,G,O,S\r\n");
    // The hook makes every read fail with FILE_IO_ERROR and lets other operations through, so the
    // text must come back untranslated.
    platform::setFileFaultHook([](const char* op, const std::string&) {
        return std::string(op) == "read" ? platform::FILE_IO_ERROR : 0;
    });
    EXPECT_EQ(translateText("TOTAL"), "TOTAL");
    // Clearing the hook lets the next call read the file and translate again.
    platform::setFileFaultHook(nullptr);
    EXPECT_EQ(translateText("TOTAL"), "S");
}

}  // namespace
