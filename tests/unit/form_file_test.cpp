// The form definition file read from disk: items and quoted texts, comment
// lines where a record group begins, translation of its texts as they load,
// the module's start values, and every kind of invalid file refused with
// one message that names the file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "form_fixture.h"
#include "record_fixture.h"
#include "platform/files.h"
#include "forms/form.h"
#include "report/module.h"
#include "session/session.h"
#include "test_dirs.h"
#include "text/dates.h"
#include "text/module_texts.h"

using namespace testing_support;

namespace {

class FormFile : public ::testing::Test {
protected:
    void SetUp() override {
        resetForms();
        session.rootDir = dir.path() + "/";
        session.languageCode = "CAT";
        session.sessionDate = parseDate("15/03/2024");
        MODULE_NAME = "LSTCOBRA";
    }
    void TearDown() override {
        resetForms();
        session = Session();
    }
    // The file writeForm creates carries the same name as MODULE_NAME set in SetUp, so load finds
    // it under the FORMS folder of the session root.
    void writeForm(const std::string& text) { dir.write("FORMS/LSTCOBRA.KVF", text); }
    // Status and message are set to sentinels before each call so a test can tell that
    // loadFormFile wrote both; the valid-file test expects an empty message, which shows the "?"
    // was cleared.
    void load() {
        status = -99;
        message = "?";
        loadFormFile(status, &message);
    }
    // Screens and fields are indexed by the numbers the file uses. The valid file gives three
    // screen slots and five field slots for a field count of 4, so slot 0 is left unused and
    // numbering starts at 1.
    static const FormField& field(int s, int k) {
        return formScreens[static_cast<std::size_t>(s)].fields[static_cast<std::size_t>(k)];
    }

    TempDir dir;
    std::int16_t status = 0;
    std::string message;
};

TEST_F(FormFile, AValidFileFillsTheTables) {
    writeForm(joinFormLines(reportFormLines()));
    load();
    ASSERT_EQ(status, FORM_LOADED) << message;
    EXPECT_EQ(message, "");
    ASSERT_EQ(formScreens.size(), 3u);
    EXPECT_EQ(formFieldMaximum, 4);
    // The comment before the header and those before each record are
    // skipped, and the line after each is read whole.
    const FormScreen& s1 = formScreens[1];
    // Exit keys are kept as one text with their commas and '=' signs, not split into items.
    EXPECT_EQ(s1.exitKeys, "1b,d,4800,5000,4900,5100,4f00=d,3c00,3e00,4400=2");
    EXPECT_EQ(s1.fieldCount, 4);
    EXPECT_EQ(s1.nextScreen, 0);
    EXPECT_EQ(s1.top, 0);
    // Five slots for a field count of 4: the four fields plus the unused slot 0.
    EXPECT_EQ(s1.fields.size(), 5u);
    EXPECT_EQ(field(1, 1).label, "Data inicial: ");
    EXPECT_EQ(field(1, 1).row, 5);
    EXPECT_EQ(field(1, 1).column, 3);
    EXPECT_EQ(field(1, 1).type, FIELD_TYPE_DATE);
    EXPECT_EQ(field(1, 3).type, FIELD_TYPE_NUMBER);
    EXPECT_EQ(field(1, 4).browseList, 1);
    const FormScreen& s2 = formScreens[2];
    EXPECT_EQ(s2.exitKeys, "1b,d");
    EXPECT_EQ(s2.top, 15);
    EXPECT_EQ(s2.left, 20);
    EXPECT_EQ(s2.bottom, 19);
    EXPECT_EQ(s2.right, 60);
    EXPECT_EQ(field(2, 1).extraWidth, 3);
    EXPECT_EQ(field(2, 1).choiceList, "|N,No|S,S\xA1");
    // The value is blank-filled to the field's width, which is 1 for this field, so it is one
    // blank.
    EXPECT_EQ(field(2, 1).value, " ");
    ASSERT_EQ(browseDefs.size(), 2u);
    EXPECT_EQ(browseDefs[1].dataFile, 506);
    EXPECT_EQ(browseDefs[1].keyNumber, 0);
    EXPECT_EQ(browseDefs[1].top, 4);
    EXPECT_EQ(browseDefs[1].right, 59);
    EXPECT_EQ(browseDefs[1].title, "FINQUES, PER CODI");
    EXPECT_EQ(browseDefs[1].chainedList, 0);
    // The module's start values, left-aligned in each field's width.
    EXPECT_EQ(field(1, 1).value, "150324    ");
    EXPECT_EQ(field(1, 2).value, "150324    ");
    EXPECT_EQ(field(1, 3).value, "1  ");
    EXPECT_EQ(field(1, 4).value, "999");
}

TEST_F(FormFile, ItemsAreReadAsTheFileWritesThem) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> change;
        std::function<void()> check;
        bool lineFeedsOnly = false;
    };
    const Case cases[] = {
        {"line feeds alone end lines too", [](std::vector<std::string>&) {},
         [] { EXPECT_EQ(field(1, 2).label, "Data final: "); }, true},
        {"blanks around numbers",
         [](std::vector<std::string>& l) { l[4] = "  5 , 3 ,\"Data inicial: \", 10,0,0,0,1,0,\"\""; },
         [] {
             // Blanks around numbers are ignored: " 5 " reads as 5 and " 10" as 10.
             EXPECT_EQ(field(1, 1).row, 5);
             EXPECT_EQ(field(1, 1).width, 10);
         }},
        {"an unquoted label keeps its trailing blanks",
         [](std::vector<std::string>& l) { l[4] = "5,3,Data inicial:  ,10,0,0,0,1,0,"; },
         [] {
             // Without quotes the label runs to the next comma with its blanks kept, and an empty
             // last item gives an empty choice list.
             EXPECT_EQ(field(1, 1).label, "Data inicial:  ");
             EXPECT_EQ(field(1, 1).choiceList, "");
         }},
        {"a record over several lines",
         [](std::vector<std::string>& l) {
             // The record is cut after the label and finished on the inserted line, so a line end
             // does not end a record. Every later line moves down by one.
             l[4] = "5,3,\"Data inicial: \",";
             l.insert(l.begin() + 5, "10,0,0,0,1,0,\"\"");
         },
         [] { EXPECT_EQ(field(1, 1).width, 10); }},
        {"a quoted text with commas", [](std::vector<std::string>&) {},
         [] { EXPECT_EQ(browseDefs[1].title, "FINQUES, PER CODI"); }},
        {"a negative number", [](std::vector<std::string>& l) { l[14] = "506,0,4,21,22,59,0,\"F\",-0"; },
         [] { EXPECT_EQ(browseDefs[1].chainedList, 0); }},
        {"an end-of-file mark ends the text",
         [](std::vector<std::string>& l) { l[14] += "\x1A"; l[15] = "506"; },
         [] { EXPECT_EQ(browseDefs.size(), 2u); }},
    };
    // Each case starts from empty tables and untouched lines, so one case's change never carries
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetForms();
        std::vector<std::string> lines = reportFormLines();
        c.change(lines);
        std::string text = joinFormLines(lines);
        // Dropping every carriage return that joinFormLines wrote leaves bare line feeds as the
        // only line ends.
        if (c.lineFeedsOnly) {
            std::string lf;
            for (char ch : text)
                if (ch != '\r') lf += ch;
            text = lf;
        }
        writeForm(text);
        load();
        ASSERT_EQ(status, FORM_LOADED) << message;
        c.check();
    }
}

TEST_F(FormFile, TextsAreTranslatedAsTheyLoad) {
    // The LNG file pairs each text, matched whole, with translations in fixed columns. SPA takes
    // the fourth column and OCI the third; a text with no line, such as "Data final: ", loads as
    // written.
    session.languageCode = "SPA";
    dir.write("LOCALE/LSTCOBRA.LNG",
              "\"Data inicial: \",\"Data inicial: \",\"Data iniciau: \",\"Fecha inicial larga: \"\r\n"
              "\"|N,No|S,S\xA1\",\"|N,Nom|S,Sim\",\"|N,Non|S,\xE3" "c\",\"|N,No|S,S\xA1\"\r\n"
              "\"FINQUES, PER CODI\",\"PR\x90" "DIOS\",\"BASTIMENTS\",\"FINCAS, POR C\xE0" "DIGO\"\r\n");
    writeForm(joinFormLines(reportFormLines()));
    load();
    ASSERT_EQ(status, FORM_LOADED) << message;
    EXPECT_EQ(field(1, 1).label, "Fecha inicial larga: ");
    EXPECT_EQ(field(1, 2).label, "Data final: ");  // no entry: as written
    EXPECT_EQ(browseDefs[1].title, "FINCAS, POR C\xE0" "DIGO");

    resetForms();
    // The same form and LNG files are loaded again with only the language changed; the tables are
    // reset first so the second load starts empty.
    session.languageCode = "OCI";
    load();
    ASSERT_EQ(status, FORM_LOADED) << message;
    EXPECT_EQ(field(2, 1).choiceList, "|N,Non|S,\xE3" "c");
    EXPECT_EQ(field(1, 1).label, "Data iniciau: ");
}

TEST_F(FormFile, InvalidFilesAreRefusedNamingTheLine) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        ModuleTextId reason;
        int line;
    };
    const Case cases[] = {
        {"screen count 0", [](Lines& l) { l[1] = "0,4"; }, TEXT_FORM_NO_SCREENS, 2},
        {"a negative screen count", [](Lines& l) { l[1] = "-2,4"; }, TEXT_FORM_NO_SCREENS, 2},
        {"a screen count past the limit", [](Lines& l) { l[1] = "30000,4"; }, TEXT_FORM_TOO_MANY_SCREENS, 2},
        {"field maximum 0", [](Lines& l) { l[1] = "2,0"; }, TEXT_FORM_BAD_FIELD_MAXIMUM, 2},
        {"more fields than the field maximum", [](Lines& l) { l[3] = "\"1b\",5,0,0,0,0,0"; },
         TEXT_FORM_BAD_FIELD_COUNT, 4},
        {"a screen without fields", [](Lines& l) { l[9] = "\"1b,d\",0,0,15,20,19,60"; }, TEXT_FORM_BAD_FIELD_COUNT,
         10},
        {"screen 1 with three fields",
         [](Lines& l) {
             l[3] = "\"1b\",3,0,0,0,0,0";
             l.erase(l.begin() + 7);
         },
         TEXT_FORM_FIRST_SCREEN_FIELDS, 4},
        {"no confirmation screen",
         [](Lines& l) {
             l[1] = "1,4";
             l.erase(l.begin() + 8, l.begin() + 11);
         },
         TEXT_FORM_NO_CONFIRMATION, 2},
        {"a next screen that does not exist", [](Lines& l) { l[3] = "\"1b\",4,3,0,0,0,0"; },
         TEXT_FORM_BAD_NEXT_SCREEN, 4},
        {"a browse record that does not exist", [](Lines& l) { l[6] = "9,3,\"Finca inicial: \",3,0,0,0,2,2,\"\""; },
         TEXT_FORM_BAD_BROWSE_LIST, 7},
        {"a chained list that does not exist", [](Lines& l) { l[14] = "506,0,4,21,22,59,0,\"F\",2"; },
         TEXT_FORM_BAD_BROWSE_LIST, 15},
        {"a search screen that does not exist", [](Lines& l) { l[14] = "506,0,4,21,22,59,7,\"F\",0"; },
         TEXT_FORM_BAD_NEXT_SCREEN, 15},
        {"a window upside down", [](Lines& l) { l[9] = "\"1b,d\",1,0,15,20,10,60"; }, TEXT_FORM_BAD_WINDOW, 10},
        {"a window past the largest console", [](Lines& l) { l[9] = "\"1b,d\",1,0,15,20,19,160"; },
         TEXT_FORM_BAD_WINDOW, 10},
        {"a field of width 0", [](Lines& l) { l[5] = "7,3,\"Data final: \",0,0,0,0,1,0,\"\""; },
         TEXT_FORM_BAD_FIELD_PLACE, 6},
        {"a label wider than any console",
         [](Lines& l) { l[5] = "7,3,\"" + std::string(100, 'x') + "\",10,0,0,0,1,0,\"\""; },
         TEXT_FORM_BAD_FIELD_PLACE, 6},
        {"a field at row 0", [](Lines& l) { l[5] = "0,3,\"Data final: \",10,0,0,0,1,0,\"\""; },
         TEXT_FORM_BAD_FIELD_PLACE, 6},
        {"a field below the last row", [](Lines& l) { l[5] = "26,3,\"Data final: \",10,0,0,0,1,0,\"\""; },
         TEXT_FORM_FIELD_OUTSIDE, 6},
        {"a field at row 99", [](Lines& l) { l[5] = "99,3,\"Data final: \",10,0,0,0,1,0,\"\""; },
         TEXT_FORM_FIELD_OUTSIDE, 6},
        {"a field past the last column", [](Lines& l) { l[5] = "7,60,\"Data final: \",10,0,0,0,1,0,\"\""; },
         TEXT_FORM_FIELD_OUTSIDE, 6},
        {"a label that starts past the last column", [](Lines& l) { l[5] = "7,81,\"D\",1,0,0,0,1,0,\"\""; },
         TEXT_FORM_FIELD_OUTSIDE, 6},
        {"extra columns past the last column", [](Lines& l) { l[5] = "7,3,\"Data final: \",10,0,60,0,1,0,\"\""; },
         TEXT_FORM_FIELD_OUTSIDE, 6},
        {"a field of several lines past the last row",
         [](Lines& l) { l[5] = "24,3,\"Data final: \",10,4,0,0,1,0,\"\""; }, TEXT_FORM_FIELD_OUTSIDE, 6},
        {"a field below its window's inside", [](Lines& l) { l[10] = "4,4,\"Confirmeu: \",1,0,3,0,0,0,\"\""; },
         TEXT_FORM_FIELD_OUTSIDE, 11},
        {"a choice text past its window's side", [](Lines& l) { l[10] = "2,26,\"Confirmeu: \",1,0,3,0,0,0,\"\""; },
         TEXT_FORM_FIELD_OUTSIDE, 11},
        {"a window past the smallest console's last row", [](Lines& l) { l[9] = "\"1b,d\",1,0,15,20,26,60"; },
         TEXT_FORM_BAD_WINDOW, 10},
        {"a list window past the smallest console's last column",
         [](Lines& l) { l[14] = "506,0,4,21,22,81,0,\"F\",0"; }, TEXT_FORM_BAD_WINDOW, 15},
        {"a list over a negative key", [](Lines& l) { l[14] = "506,-1,4,21,22,59,0,\"F\",0"; },
         TEXT_FORM_BAD_BROWSE_KEY, 15},
        {"a list over a negative file code", [](Lines& l) { l[14] = "-506,0,4,21,22,59,0,\"F\",0"; },
         TEXT_FORM_BAD_BROWSE_FILE, 15},
        {"a word where a number belongs", [](Lines& l) { l[4] = "5,tres,\"Data inicial: \",10,0,0,0,1,0,\"\""; },
         TEXT_FORM_NUMBER_EXPECTED, 5},
        {"a number past 16 bits", [](Lines& l) { l[4] = "5,40000,\"Data inicial: \",10,0,0,0,1,0,\"\""; },
         TEXT_FORM_NUMBER_EXPECTED, 5},
        {"a comment between two fields is data", [](Lines& l) { l.insert(l.begin() + 5, "' not here"); },
         TEXT_FORM_NUMBER_EXPECTED, 6},
        {"the file ends inside a field", [](Lines& l) { l.resize(5); l[4] = "5,3,\"Data inicial: \",10"; },
         TEXT_FORM_ENDS_EARLY, 5},
        {"the file ends before the browse count", [](Lines& l) { l.resize(11); }, TEXT_FORM_ENDS_EARLY, 11},
        {"the file ends inside a browse record", [](Lines& l) { l.resize(15); l[14] = "506,0,4,21"; },
         TEXT_FORM_ENDS_EARLY, 15},
        {"a quoted text never closed", [](Lines& l) { l.resize(15); l[14] = "506,0,4,21,22,59,0,\"FINQUES"; },
         TEXT_FORM_ENDS_EARLY, 15},
        {"an empty file", [](Lines& l) { l.clear(); }, TEXT_FORM_ENDS_EARLY, 1},
        {"comments only", [](Lines& l) { l = {"' nothing", "' else"}; }, TEXT_FORM_ENDS_EARLY, 2},
    };
    // The expected path joins FORMS and the file name with a backslash and is then passed through
    // platform::shownPath, so the expected message follows whatever display form that call gives.
    const std::string path = dir.path() + "/FORMS\\LSTCOBRA.KVF";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetForms();
        Lines lines = reportFormLines();
        c.change(lines);
        writeForm(joinFormLines(lines));
        load();
        EXPECT_EQ(status, FORM_FILE_INVALID);
        EXPECT_EQ(message, "FORMULARI INCORRECTE " + platform::shownPath(path) + ", L\xD6NIA " + std::to_string(c.line) + ": " +
                               moduleText(c.reason));
        // The tables are left as they were.
        EXPECT_TRUE(formScreens.empty());
        // A refused file fills neither table, so the browse table is also still empty.
        EXPECT_TRUE(browseDefs.empty());
    }
}

TEST_F(FormFile, FieldsThatJustFitAreTakenAndLongTranslationsAreCutToTheScreen) {
    std::vector<std::string> lines = reportFormLines();
    // Ends in column 80 of row 25; ends in the last inside column (39) of
    // the window's last inside row (3).
    lines[5] = "25,59,\"Data final: \",10,0,0,0,1,0,\"\"";
    lines[10] = "3,25,\"Confirmeu: \",1,0,3,0,0,0,\"|N,No|S,S\xA1\"";
    writeForm(joinFormLines(lines));
    load();
    ASSERT_EQ(status, FORM_LOADED) << message;

    // A translation longer than the room left: the field still ends in column 80.
    session.languageCode = "SPA";
    // Only the fourth column, used by SPA, holds a translation; the empty columns play no part
    // here.
    dir.write("LOCALE/LSTCOBRA.LNG", "\"Data final: \",\"\",\"\",\"Fecha final del periodo listado: \"\r\n");
    resetForms();
    load();
    ASSERT_EQ(status, FORM_LOADED) << message;
    // The 33-character translation is cut to the 12 characters of room left before column 80, the
    // same length as the original label, so the field still ends at 59 - 1 + 12 + 10 = 80.
    EXPECT_EQ(field(1, 2).label, "Fecha final ");
    EXPECT_EQ(field(1, 2).column - 1 + static_cast<int>(field(1, 2).label.size()) + field(1, 2).width, 80);
}

// Lists are checked against the data files once they are open: a key the
// file lacks, or a file the module has not opened, would only show an empty
// list.
class FormBrowseKeys : public testing_support::RecordFiles {
protected:
    // RecordFiles is set up before the form tables are reset, and TearDown undoes these steps in
    // the reverse order.
    void SetUp() override {
        RecordFiles::SetUp();
        resetForms();
        MODULE_NAME = "LSTCOBRA";
    }
    void TearDown() override {
        resetForms();
        RecordFiles::TearDown();
    }
};

TEST_F(FormBrowseKeys, AListOverAKeyOrAFileThatIsNotThereNamesTheFormLine) {
    // The dictionary declares a single key, so key 0 exists and keys 1 and 7 do not.
    writeDictionary("FinquesV", recman_test::SpecBuilder(24).key({{1, 4, 0}}).build());  // one key: 0
    unsigned char buildings[1536];
    // Only file code 506 is opened; the case with 509 relies on that code never being opened.
    ASSERT_EQ(open(506, "DADES\\FinquesV", buildings, sizeof buildings), 0);
    struct Case {
        const char* browse;
        ModuleTextId fault;  // MODULE_TEXT_COUNT: none
    };
    const Case cases[] = {
        {"506,0,4,21,22,59,0,\"F\",0", MODULE_TEXT_COUNT},
        {"0,0,4,21,22,59,0,\"F\",0", MODULE_TEXT_COUNT},  // a list without a data file
        {"506,1,4,21,22,59,0,\"F\",0", TEXT_FORM_BAD_BROWSE_KEY},
        {"506,7,4,21,22,59,0,\"F\",0", TEXT_FORM_BAD_BROWSE_KEY},
        {"509,0,4,21,22,59,0,\"F\",0", TEXT_FORM_BAD_BROWSE_FILE},  // not opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browse);
        std::vector<std::string> lines = reportFormLines();
        lines[14] = c.browse;
        std::int16_t status = -1;
        std::string message;
        // parseFormText reads the text directly, and formFilePath supplies the name used in
        // messages. Parsing has to succeed first, because checkBrowseKeys is a separate step run
        // after the files are open.
        parseFormText(joinFormLines(lines), formFilePath(), status, &message);
        ASSERT_EQ(status, FORM_LOADED) << message;
        // Resetting the message lets a passing case print anything checkBrowseKeys might write.
        message = "?";
        const bool good = checkBrowseKeys(&message);
        if (c.fault == MODULE_TEXT_COUNT) {
            EXPECT_TRUE(good) << message;
        } else {
            EXPECT_FALSE(good);
            EXPECT_EQ(message, "FORMULARI INCORRECTE " + root + "FORMS/LSTCOBRA.KVF, L\xD6NIA 15: " + moduleText(c.fault));
        }
    }
}

TEST_F(FormFile, AMissingOrUnreadableFileIsReportedInTheSessionsLanguage) {
    session.languageCode = "SPA";
    // No form file has been written in this fresh directory, so the load fails on a missing file.
    load();
    EXPECT_EQ(status, FORM_FILE_UNREADABLE);
    // rfind from position 0 returns 0 only when the message starts with this prefix, so this
    // checks how the message begins.
    EXPECT_EQ(message.rfind("NO SE PUEDE LEER EL FORMULARIO " + dir.path() + "/FORMS/LSTCOBRA.KVF (", 0), 0u)
        << message;
    // The status is followed by its cause in words.
    const std::string missing = "): el fichero no existe";
    // The min keeps substr's start within the message: if the message is shorter than the expected
    // ending, the whole message is compared instead of substr throwing.
    EXPECT_EQ(message.substr(message.size() - std::min(message.size(), missing.size())), missing) << message;
    // Writing a file inside LSTCOBRA.KVF makes that name a directory, which gives the second
    // unreadable cause.
    dir.write("FORMS/LSTCOBRA.KVF/x", "");  // a directory where the file should be
    load();
    EXPECT_EQ(status, FORM_FILE_UNREADABLE) << message;
    EXPECT_NE(message.find("): no es un fichero normal"), std::string::npos) << message;
    // After the failed loads the screen table is still empty.
    EXPECT_TRUE(formScreens.empty());
}

}  // namespace
