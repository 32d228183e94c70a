// The module's whole job on a real terminal (tmux), typed as a user would:
// the form with its start values, dates in both typing forms, Ctrl+Y, Tab
// and Shift+Tab, a click, an invalid date, inverted ranges, the
// confirmation refused and accepted, the listing written and handed to
// QUBPRINT (whose device is a text file, so that it ends by itself), back on
// the form with the values kept, a second listing, and Escape to the end.
// Also: help on F1, the languages of the confirmation, a missing or invalid
// form file, and a terminal smaller than the form.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

#include "report_fixture.h"
#include "small_mount.h"
#include "test_dirs.h"
#include "tmux_session.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

const std::string BIN = LSTCOBRA_BIN_DIR;

// A fixture installation with a few receipts, the demo form, a session whose
// date is 15/03/2024 and whose print device is a text file.
class FormLoop : public ::testing::Test {
protected:
    explicit FormLoop(const std::string& language = "CAT") : inst(language), language_(language) {}
    void SetUp() override {
        if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
        inst.load({buildingRecord(1, "C/ de la Merc\x8A, 12"), buildingRecord(2, "Pl. Major, 3"),
                   buildingRecord(3, "Av. del Port, 40")},
                  {unitRecord(1, 1, "N\xA3ria Sol\x82", "1r 1a"), unitRecord(2, 1, "Pere Mart\xA1", "Baixos"),
                   unitRecord(3, 1, "Anna Roca", "2n")},
                  {collectionRecord(1, 1, "20240105", "20240110", 12345, 'C'),
                   collectionRecord(2, 1, "20240201", "20240215", 50000, 'C'),
                   collectionRecord(2, 1, "20240301", "20240305", 50000, 'D'),
                   collectionRecord(3, 1, "20240401", "20240410", 7000, 'C')});
        fs::copy(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/FORMS", inst.root() + "/FORMS");
        writeFile(inst.terminal() + "/Sessio.ini",
                  "[Menu]\r\nTitol=FINQUES PROVA\r\nNomMenu=LSTCOBRA\r\n[Terminal]\r\nDir=" + inst.terminal() + "/\r\n");
        writeFile(inst.terminal() + "/VurnTerm.ini",
                  "[Sistema]\r\nData=20240315\r\nSortida=listing.txt\r\nIdioma=" + language_ + "\r\n");
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // A help file of 30 numbered lines, longer than the help window.
    void writeNumberedHelp() {
        std::string help;
        for (int n = 1; n <= 30; ++n) {
            std::string line = "LINIA " + std::to_string(n) + " DE L'AJUDA DEL LLISTAT";
            line.resize(80, ' ');
            help += line;
        }
        writeFile(inst.root() + "/AJUDA/LSTCOBRA.HLP", help);
    }
    // lstcobra in a pane; afterwards its exit code and whether the terminal
    // is back in canonical mode.
    std::unique_ptr<TmuxSession> start(int columns = 80, int rows = 25, const std::string& exeDir = BIN + "/") {
        const std::string command = "env QUBROOT=" + shellQuote(inst.root() + "/") + " QUBTMP=" +
                                    shellQuote(inst.terminal() + "/") + " QUBEXE=" + shellQuote(exeDir) + " " +
                                    shellQuote(BIN + "/lstcobra") +
                                    "; echo ENDED rc=$?; stty -a | tr ' ' '\\n' | grep -x -- '-\\?icanon'; sleep 60";
        return std::make_unique<TmuxSession>(command, columns, rows);
    }
    static std::string row(TmuxSession& t, int r) {
        const auto lines = t.capture();
        return r <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(r - 1)] : std::string();
    }
    // Waits until the screen row holds the text.
    static bool rowShows(TmuxSession& t, int r, const std::string& text, int timeoutMs = 5000) {
        return eventually([&] { return row(t, r).find(text) != std::string::npos; }, timeoutMs);
    }
    // Waits until the screen row, without its trailing blanks, ends with the
    // text (a value at the end of its line).
    static bool rowEnds(TmuxSession& t, int r, const std::string& text, int timeoutMs = 5000) {
        return eventually(
            [&] {
                std::string line = row(t, r);
                line.erase(line.find_last_not_of(' ') + 1);
                return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
            },
            timeoutMs);
    }
    // A click (press and release) of the left button at a screen cell.
    static void click(TmuxSession& t, int r, int c) {
        const std::string at = std::to_string(c) + ";" + std::to_string(r);
        t.sendLiteral("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
    }
    static void typeInto(TmuxSession& t, const std::string& text, const std::string& then) {
        t.sendKey("C-y");
        t.sendLiteral(text);
        t.sendKey(then);
    }
    static void endWithEscape(TmuxSession& t) {
        t.sendKey("Escape");
        ASSERT_TRUE(t.waitForText("ENDED rc=0")) << t.captureJoined();
        EXPECT_TRUE(t.waitForText("\nicanon")) << t.captureJoined();
    }

    ReportInstallation inst;
    std::string language_;
};

// Rows of the demo form on 80 x 25.
constexpr int ROW_FIRST_DATE = 6, ROW_LAST_DATE = 8, ROW_FIRST_BUILDING = 11, ROW_LAST_BUILDING = 13,
              ROW_QUESTION = 17;

TEST_F(FormLoop, TheWholeLoopTypedAsAUser) {
    auto t = start();
    TmuxSession& tmux = *t;
    const std::string printFile = inst.printFile();
    const std::string textFile = inst.terminal() + "/listing.txt";

    // The start values: the session date in both date fields (the first as
    // it is typed, since it is being edited), buildings 1 to 999.
    ASSERT_TRUE(rowShows(tmux, ROW_LAST_DATE, "Data final ................: 15/3/2024")) << tmux.captureJoined();
    EXPECT_NE(row(tmux, 1).find("FINQUES PROVA"), std::string::npos);
    EXPECT_NE(row(tmux, ROW_FIRST_DATE).find("Data inicial ..............: 150324"), std::string::npos);
    EXPECT_NE(row(tmux, ROW_FIRST_BUILDING).find("Finca inicial .............: 1"), std::string::npos);
    EXPECT_NE(row(tmux, ROW_LAST_BUILDING).find("Finca final ...............: 999"), std::string::npos);

    // DDMMYY, Tab; DD/MM/YYYY, Shift+Tab back to the first date.
    typeInto(tmux, "010124", "Tab");
    ASSERT_TRUE(rowEnds(tmux, ROW_FIRST_DATE, ": 1/1/2024")) << tmux.captureJoined();
    typeInto(tmux, "31/03/2024", "BTab");
    ASSERT_TRUE(rowShows(tmux, ROW_LAST_DATE, ": 31/3/2024")) << tmux.captureJoined();

    // An invalid date is refused: the field stays current, with the text.
    typeInto(tmux, "321324", "Enter");
    ASSERT_TRUE(rowShows(tmux, ROW_FIRST_DATE, ": 321324")) << tmux.captureJoined();
    typeInto(tmux, "020124", "Enter");  // typed into the same field
    ASSERT_TRUE(rowEnds(tmux, ROW_FIRST_DATE, ": 2/1/2024")) << tmux.captureJoined();
    EXPECT_TRUE(rowEnds(tmux, ROW_LAST_DATE, ": 31/03/2024")) << tmux.captureJoined();  // edited now

    // A click on the last building's label; inverted buildings send the
    // user back to the first field without asking.
    click(tmux, ROW_LAST_BUILDING, 25);
    typeInto(tmux, "1", "BTab");  // stored; up to the first building
    ASSERT_TRUE(rowEnds(tmux, ROW_LAST_BUILDING, "...: 1")) << tmux.captureJoined();
    typeInto(tmux, "2", "Enter");  // down to the last building
    ASSERT_TRUE(rowEnds(tmux, ROW_FIRST_BUILDING, "...: 2")) << tmux.captureJoined();
    tmux.sendKey("Enter");  // on the last field: the check
    typeInto(tmux, "010124", "Tab");  // back on the first field
    ASSERT_TRUE(rowEnds(tmux, ROW_FIRST_DATE, ": 1/1/2024")) << tmux.captureJoined();
    EXPECT_EQ(tmux.captureJoined().find("llistat?"), std::string::npos);

    // Buildings 1 to 2; the confirmation shows "No" first: refused.
    tmux.sendKey("Tab");
    typeInto(tmux, "1", "Tab");
    typeInto(tmux, "2", "Enter");
    ASSERT_TRUE(rowShows(tmux, ROW_QUESTION, "Voleu fer el llistat?")) << tmux.captureJoined();
    EXPECT_NE(row(tmux, ROW_QUESTION).find("No"), std::string::npos);
    tmux.sendKey("Enter");
    ASSERT_TRUE(tmux.waitFor([](const std::string& s) { return s.find("llistat?") == std::string::npos; }))
        << tmux.captureJoined();
    EXPECT_FALSE(fs::exists(printFile));

    // From the first field again: Enter through the form, S, Enter.
    tmux.sendKey("Enter");
    tmux.sendKey("Enter");
    tmux.sendKey("Enter");
    tmux.sendKey("Enter");
    ASSERT_TRUE(rowShows(tmux, ROW_QUESTION, "Voleu fer el llistat?")) << tmux.captureJoined();
    tmux.sendLiteral("s");
    ASSERT_TRUE(rowShows(tmux, ROW_QUESTION, "S\xC3\xAD")) << tmux.captureJoined();
    tmux.sendKey("Enter");
    ASSERT_TRUE(eventually([&] { return fs::exists(textFile); }, 10000)) << tmux.captureJoined();
    const std::string first = readWholeFile(printFile);
    expectGolden("form/first.tmp", first);

    // Back on the form with the values kept.
    ASSERT_TRUE(rowEnds(tmux, ROW_LAST_BUILDING, "...: 2")) << tmux.captureJoined();
    EXPECT_TRUE(rowEnds(tmux, ROW_FIRST_DATE, ": 010124")) << tmux.captureJoined();  // being edited: as typed
    EXPECT_TRUE(rowEnds(tmux, ROW_LAST_DATE, ": 31/3/2024")) << tmux.captureJoined();
    EXPECT_EQ(tmux.captureJoined().find("llistat?"), std::string::npos);

    // A second listing: buildings 2 to 3 over the whole year.
    fs::remove(textFile);
    tmux.sendKey("Tab");
    typeInto(tmux, "311224", "Tab");
    typeInto(tmux, "2", "Tab");
    typeInto(tmux, "3", "Enter");
    ASSERT_TRUE(rowShows(tmux, ROW_QUESTION, "Voleu fer el llistat?")) << tmux.captureJoined();
    tmux.sendLiteral("S");
    tmux.sendKey("Enter");
    ASSERT_TRUE(eventually([&] { return fs::exists(textFile); }, 10000)) << tmux.captureJoined();
    expectGolden("form/second.tmp", readWholeFile(printFile));
    ASSERT_TRUE(rowEnds(tmux, ROW_LAST_BUILDING, "...: 3")) << tmux.captureJoined();

    endWithEscape(tmux);

    // The first listing is the one the report writes for those parameters.
    EXPECT_EQ(first, inst.listing("010124", "310324", 1, 2));
}

TEST_F(FormLoop, EscapeOnTheFirstFormEndsWithoutAListing) {
    auto t = start();
    ASSERT_TRUE(rowShows(*t, ROW_LAST_DATE, "15/3/2024")) << t->captureJoined();
    t->sendKey("Down");
    t->sendKey("Down");
    t->sendKey("Escape");  // to the first field
    // Two Escapes in one read would be one Alt+Escape.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    t->sendKey("Escape");  // and out
    ASSERT_TRUE(t->waitForText("ENDED rc=0")) << t->captureJoined();
    EXPECT_TRUE(t->waitForText("\nicanon")) << t->captureJoined();
    EXPECT_FALSE(fs::exists(inst.printFile()));
}

TEST_F(FormLoop, AListingThatFailsIsToldAndTheFormComesBack) {
    struct Case {
        const char* what;
        bool printFileBlocked;  // a directory where the print file goes
        std::string exeDir;
        std::string message;
    };
    const Case cases[] = {
        {"the print file cannot be written", true, BIN + "/", "NO ES POT ESCRIURE EL FITXER D'IMPRESSI\xC3\x93"},
        {"the print program cannot be started", false, inst.root() + "/nowhere/",
         "NO ES POT EXECUTAR EL PROGRAMA D'IMPRESSI\xC3\x93"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(inst.printFile());
        if (c.printFileBlocked) fs::create_directories(inst.printFile());
        auto t = start(80, 25, c.exeDir);
        ASSERT_TRUE(rowShows(*t, ROW_LAST_DATE, "15/3/2024")) << t->captureJoined();
        typeInto(*t, "010124", "Enter");
        for (int k = 0; k < 3; ++k) t->sendKey("Enter");
        ASSERT_TRUE(rowShows(*t, ROW_QUESTION, "Voleu fer el llistat?")) << t->captureJoined();
        t->sendLiteral("S");
        t->sendKey("Enter");
        ASSERT_TRUE(t->waitForText(c.message)) << t->captureJoined();
        t->sendKey("x");
        ASSERT_TRUE(t->waitFor([&](const std::string& s) { return s.find(c.message) == std::string::npos; }))
            << t->captureJoined();
        EXPECT_TRUE(rowEnds(*t, ROW_FIRST_DATE, ": 010124")) << t->captureJoined();  // the values kept
        endWithEscape(*t);
    }
    fs::remove_all(inst.printFile());
}

TEST_F(FormLoop, HelpOnF1At80And120Columns) {
    // Help lines are records of 80 bytes whatever the console's width.
    writeNumberedHelp();
    for (int columns : {80, 120}) {
        SCOPED_TRACE(columns);
        auto t = start(columns, 25);
        ASSERT_TRUE(rowShows(*t, ROW_LAST_DATE, "15/3/2024")) << t->captureJoined();
        t->sendLiteral("9");  // typed, then dropped by F1
        t->sendKey("F1");
        ASSERT_TRUE(t->waitForText("LINIA 1 DE L'AJUDA DEL LLISTAT")) << t->captureJoined();
        EXPECT_NE(t->captureJoined().find("LINIA 2 DE L'AJUDA DEL LLISTAT "), std::string::npos) << t->captureJoined();
        EXPECT_NE(t->captureJoined().find("LINIA 17 DE L'AJUDA DEL LLISTAT "), std::string::npos) << t->captureJoined();
        t->sendKey("Escape");
        ASSERT_TRUE(t->waitFor([](const std::string& s) { return s.find("LINIA 1 ") == std::string::npos; }))
            << t->captureJoined();
        EXPECT_TRUE(rowShows(*t, ROW_FIRST_DATE, ": 150324")) << t->captureJoined();
        endWithEscape(*t);
    }
}

// On a terminal wider than the console's 99 columns: F11, F12 and their
// Shift form, and clicks in columns beyond 99, end nothing: the user stays
// on the field and the confirmation is never asked.
TEST_F(FormLoop, FunctionKeysAndClicksFarRightStayOnTheField) {
    auto t = start(130, 25);
    ASSERT_TRUE(rowShows(*t, ROW_FIRST_DATE, ": 150324")) << t->captureJoined();
    // Each alone, then a date typed: it lands in the first field.
    const std::function<void()> strays[] = {
        [&] { t->sendKey("F11"); },
        [&] { t->sendKey("S-F12"); },
        [&] { click(*t, ROW_LAST_BUILDING, 110); },
    };
    int day = 2;
    for (const auto& stray : strays) {
        SCOPED_TRACE(day);
        stray();
        typeInto(*t, "0" + std::to_string(day) + "0224", "Tab");
        ASSERT_TRUE(rowShows(*t, ROW_FIRST_DATE, ": " + std::to_string(day) + "/2/2024")) << t->captureJoined();
        EXPECT_TRUE(rowShows(*t, ROW_LAST_DATE, ": 150324")) << t->captureJoined();
        EXPECT_EQ(t->captureJoined().find("Voleu"), std::string::npos) << t->captureJoined();
        t->sendKey("BTab");
        ASSERT_TRUE(rowShows(*t, ROW_FIRST_DATE, ": 0" + std::to_string(day) + "0224")) << t->captureJoined();
        ++day;
    }
    endWithEscape(*t);
}

// A terminal folder where the window-save file cannot be written (read-only,
// or full): F1, Alt+C, Alt+X and the confirmation each say so in a box that
// names the folder, a key takes the box away and leaves the form exactly as
// it was (nothing half drawn, the module still running), no listing is made
// and no file is left in the folder.
TEST_F(FormLoop, ATerminalFolderThatCannotBeWrittenIsNamedAndNothingIsHalfDrawn) {
    if (::geteuid() != 0) GTEST_SKIP() << "the folder is made read-only or full by a mount";
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "read-only");
        const std::string folder = inst.root() + (full ? "/term-full" : "/term-ro");
        std::unique_ptr<SmallTmpfs> tmpfs;
        if (full) {
            tmpfs = std::make_unique<SmallTmpfs>(folder, 64 * 1024);
            if (!tmpfs->mounted()) GTEST_SKIP() << "no right to mount a tmpfs here";
        }
        writeFile(folder + "/Sessio.ini",
                  "[Menu]\r\nTitol=FINQUES PROVA\r\nNomMenu=LSTCOBRA\r\n[Terminal]\r\nDir=" + folder + "/\r\n");
        writeFile(folder + "/VurnTerm.ini", "[Sistema]\r\nData=20240315\r\nSortida=listing.txt\r\nIdioma=CAT\r\n");
        std::unique_ptr<ReadOnlyBind> readOnly;
        if (full) {
            // Every block taken: new files can be made, nothing written to them.
            std::ofstream filler(folder + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {}
        } else {
            readOnly = std::make_unique<ReadOnlyBind>(folder);
            if (!readOnly->mounted()) GTEST_SKIP() << "no right to make a read-only mount here";
        }
        const std::string command = "env QUBROOT=" + shellQuote(inst.root() + "/") + " QUBTMP=" +
                                    shellQuote(folder + "/") + " QUBEXE=" + shellQuote(BIN + "/") + " " +
                                    shellQuote(BIN + "/lstcobra") +
                                    "; echo ENDED rc=$?; stty -a | tr ' ' '\\n' | grep -x -- '-\\?icanon'; sleep 60";
        TmuxSession t(command);
        ASSERT_TRUE(rowShows(t, ROW_LAST_DATE, "15/3/2024")) << t.captureJoined();
        const std::string message = "NO ES POT OBRIR LA FINESTRA: NO ES POT ESCRIURE A LA CARPETA";
        // The folder named in the box, whose text may go on over two lines.
        auto boxNamesTheFolder = [&](const std::string& screen) {
            std::string squeezed;
            for (char ch : screen)
                if (ch != ' ' && ch != '\n' && ch != '\xE2' && ch != '\x94' && ch != '\x82') squeezed += ch;
            return squeezed.find("CARPETA" + folder + "/(") != std::string::npos;
        };
        const std::vector<std::string> form = t.capture();
        for (const char* key : {"F1", "M-c", "M-x"}) {
            SCOPED_TRACE(key);
            t.sendKey(key);
            ASSERT_TRUE(t.waitForText(message)) << t.captureJoined();
            EXPECT_TRUE(boxNamesTheFolder(t.captureJoined())) << t.captureJoined();
            t.sendKey("Escape");  // taken by the box, not by the form
            ASSERT_TRUE(t.waitFor([&](const std::string& s) { return s.find(message) == std::string::npos; }))
                << t.captureJoined();
            EXPECT_TRUE(eventually([&] { return t.capture() == form; })) << t.captureJoined();
        }
        // The confirmation: told, then back on the form without a listing.
        typeInto(t, "010124", "Enter");
        for (int k = 0; k < 3; ++k) t.sendKey("Enter");
        ASSERT_TRUE(t.waitForText(message)) << t.captureJoined();
        EXPECT_EQ(t.captureJoined().find("Voleu fer el llistat?"), std::string::npos);
        t.sendKey("x");
        ASSERT_TRUE(t.waitFor([&](const std::string& s) { return s.find(message) == std::string::npos; }))
            << t.captureJoined();
        EXPECT_TRUE(rowEnds(t, ROW_FIRST_DATE, ": 010124")) << t.captureJoined();
        EXPECT_EQ(t.captureJoined().find("Voleu fer el llistat?"), std::string::npos) << t.captureJoined();
        EXPECT_EQ(t.captureJoined().find("ENDED"), std::string::npos);
        endWithEscape(t);
        EXPECT_FALSE(fs::exists(folder + "/WinPush.tmp"));
        EXPECT_FALSE(fs::exists(folder + "/qubprint.tmp"));
        EXPECT_FALSE(fs::exists(folder + "/listing.txt"));
    }
}

class FormLoopAranese : public FormLoop {
protected:
    FormLoopAranese() : FormLoop("OCI") {}
};

TEST_F(FormLoopAranese, TheConfirmationIsAnsweredInTheSessionsLanguage) {
    auto t = start();
    ASSERT_TRUE(rowShows(*t, ROW_LAST_DATE, "Data finau ................: 15/3/2024")) << t->captureJoined();
    typeInto(*t, "010124", "Enter");
    t->sendKey("Enter");
    t->sendKey("Enter");
    t->sendKey("Enter");
    ASSERT_TRUE(rowShows(*t, ROW_QUESTION, "Voletz h\xC3\xA8r eth listat?")) << t->captureJoined();
    EXPECT_NE(row(*t, ROW_QUESTION).find("Non"), std::string::npos);
    t->sendLiteral("o");  // for "Òc": the stored answer is S
    ASSERT_TRUE(rowShows(*t, ROW_QUESTION, "\xC3\x92" "c")) << t->captureJoined();
    t->sendKey("Enter");
    ASSERT_TRUE(eventually([&] { return fs::exists(inst.terminal() + "/listing.txt"); }, 10000))
        << t->captureJoined();
    endWithEscape(*t);
}

TEST_F(FormLoop, AFormFileThatCannotBeUsedEndsAfterAKey) {
    struct Case {
        const char* what;
        std::string formText;  // empty: no form file
        std::string message;   // after the installation root
    };
    const Case cases[] = {
        {"missing", "", "NO ES POT LLEGIR EL FORMULARI %FORMS/LSTCOBRA.KVF"},
        {"screen 1 with three fields",
         "2,4\r\n\"1b\",3,0,0,0,0,0\r\n1,1,\"A\",1,0,0,0,0,0,\"\"\r\n2,1,\"B\",1,0,0,0,0,0,\"\"\r\n"
         "3,1,\"C\",1,0,0,0,0,0,\"\"\r\n\"1b\",1,0,0,0,0,0\r\n1,1,\"S\",1,0,0,0,0,0,\"\"\r\n0\r\n",
         "FORMULARI INCORRECTE %FORMS/LSTCOBRA.KVF, L\xC3\x8DNIA 2"},
        {"ends early", "2,4\r\n\"1b\",4,0,0,0,0,0\r\n1,1,\"A\",1,0,0,0,0,0,\"\"\r\n",
         "FORMULARI INCORRECTE %FORMS/LSTCOBRA.KVF, L\xC3\x8DNIA 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(inst.root() + "/FORMS");
        fs::remove_all(inst.root() + "/DADES");
        fs::create_directories(inst.root() + "/DADES");
        if (!c.formText.empty()) writeFile(inst.root() + "/FORMS/LSTCOBRA.KVF", c.formText);
        std::string message = c.message;
        message.replace(message.find('%'), 1, inst.root() + "/");
        auto t = start();
        ASSERT_TRUE(t->waitFor([&](const std::string& s) {
            // The message may be laid out over two lines of the box.
            std::string joined;
            for (char ch : s) joined += ch == '\n' ? ' ' : ch;
            std::string squeezed;
            for (char ch : joined)
                if (ch != ' ' && ch != '\xE2' && ch != '\x94' && ch != '\x82') squeezed += ch;
            std::string want;
            for (char ch : message)
                if (ch != ' ') want += ch;
            return squeezed.find(want) != std::string::npos;
        })) << t->captureJoined();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(t->captureJoined().find("ENDED"), std::string::npos);  // it waits for a key
        t->sendKey("x");
        ASSERT_TRUE(t->waitForText("ENDED rc=0")) << t->captureJoined();
        EXPECT_TRUE(t->waitForText("\nicanon")) << t->captureJoined();
        // The data files were not opened (an absent one would be created).
        EXPECT_TRUE(fs::is_empty(inst.root() + "/DADES"));
    }
}

TEST_F(FormLoop, ATerminalSmallerThanTheFormShowsAMessageUntilItGrows) {
    auto t = start(70, 20);
    ASSERT_TRUE(t->waitForText("80 COLUMNES I 25")) << t->captureJoined();
    EXPECT_EQ(t->captureJoined().find("Data inicial"), std::string::npos);
    t->sendLiteral("77");  // dropped while the form cannot be shown
    t->resize(80, 25);
    ASSERT_TRUE(rowShows(*t, ROW_LAST_DATE, "Data final ................: 15/3/2024")) << t->captureJoined();
    EXPECT_TRUE(rowShows(*t, ROW_FIRST_DATE, ": 150324")) << t->captureJoined();
    // Typing goes on in the field, then the terminal shrinks while the form
    // waits, and grows larger than before.
    t->sendLiteral("01");
    ASSERT_TRUE(rowShows(*t, ROW_FIRST_DATE, ": 010324")) << t->captureJoined();
    t->resize(80, 24);
    ASSERT_TRUE(t->waitForText("80 COLUMNES I 25")) << t->captureJoined();
    t->resize(100, 30);
    ASSERT_TRUE(rowShows(*t, ROW_LAST_DATE, "Data final ................: 15/3/2024")) << t->captureJoined();
    EXPECT_TRUE(rowShows(*t, ROW_FIRST_DATE, ": 010324")) << t->captureJoined();  // the text being typed
    EXPECT_EQ(t->captureJoined().find("COLUMNES"), std::string::npos);
    // A resize that keeps the form whole redraws it too.
    t->resize(90, 27);
    ASSERT_TRUE(rowShows(*t, ROW_LAST_DATE, "Data final ................: 15/3/2024")) << t->captureJoined();
    t->sendLiteral("0124");
    t->sendKey("Tab");
    ASSERT_TRUE(rowShows(*t, ROW_FIRST_DATE, ": 1/1/2024")) << t->captureJoined();
    t->sendKey("Escape");  // from the second field to the first
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    endWithEscape(*t);
}

// A resize while a window is open over the form (help, a browse list, the
// calendar, the calculator, a message box): larger, the window and the form
// show at once as they were; smaller than the form, the message; back to
// 80 x 25, everything as it was, the cursor included; the window then
// closes onto the form as it was, with what was typed.
TEST_F(FormLoop, AResizeWhileAWindowIsOpenShowsEverythingAsItWas) {
    writeNumberedHelp();
    struct Case {
        const char* what;
        std::string exeDir;
        std::function<void(TmuxSession&)> open;
        std::string shows;  // a text of the open window only
        std::vector<std::string> close;  // keys, a moment apart
        enum { AS_STARTED, TYPED, ON_FIRST_BUILDING } before;  // TYPED: 0201 into the first date
    };
    const Case cases[] = {
        {"help", BIN + "/", [](TmuxSession& t) { t.sendKey("F1"); }, "LINIA 1 DE L'AJUDA DEL LLISTAT", {"Escape"},
         Case::AS_STARTED},
        {"browse list", BIN + "/", [](TmuxSession& t) { t.sendKey("F4"); }, "Pl. Major, 3", {"Escape"},
         Case::ON_FIRST_BUILDING},
        {"calendar", BIN + "/", [](TmuxSession& t) { t.sendKey("M-c"); }, "DL DT DC DJ DV DS DG", {"Escape"},
         Case::TYPED},
        {"calculator", BIN + "/", [](TmuxSession& t) { t.sendKey("M-x"); }, "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80",
         {"Escape"}, Case::TYPED},
        {"calendar over the calculator",
         BIN + "/",
         [](TmuxSession& t) {
             t.sendKey("M-x");
             ASSERT_TRUE(t.waitForText("\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80")) << t.captureJoined();
             t.sendKey("M-c");
         },
         "DL DT DC DJ DV DS DG", {"Escape", "Escape"}, Case::TYPED},
        {"message box",
         inst.root() + "/nowhere/",
         [](TmuxSession& t) {
             for (int k = 0; k < 4; ++k) t.sendKey("Enter");
             ASSERT_TRUE(rowShows(t, ROW_QUESTION, "Voleu fer el llistat?")) << t.captureJoined();
             t.sendLiteral("S");
             t.sendKey("Enter");
         },
         "NO ES POT EXECUTAR EL PROGRAMA D'IMPRESSI\xC3\x93", {"x"}, Case::AS_STARTED},
    };
    auto trimmed = [](std::string line) {
        line.erase(line.find_last_not_of(' ') + 1);
        return line;
    };
    // The screen as it was, in the top left corner of a terminal of `rows`
    // rows, with nothing else on it.
    auto showsAsItWas = [&](TmuxSession& t, const std::vector<std::string>& was, int rows) {
        return eventually([&] {
            const auto now = t.capture();
            for (int r = 0; r < rows; ++r) {
                const std::string line = r < static_cast<int>(now.size()) ? trimmed(now[static_cast<std::size_t>(r)]) : "";
                const std::string expected = r < static_cast<int>(was.size()) ? trimmed(was[static_cast<std::size_t>(r)]) : "";
                if (line != expected) return false;
            }
            return true;
        });
    };
    const std::string CURSOR = "#{cursor_x},#{cursor_y},#{cursor_flag}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = start(80, 25, c.exeDir);
        ASSERT_TRUE(rowShows(*t, ROW_LAST_DATE, "15/3/2024")) << t->captureJoined();
        if (c.before == Case::TYPED) {
            t->sendLiteral("0201");
            ASSERT_TRUE(rowShows(*t, ROW_FIRST_DATE, ": 020124")) << t->captureJoined();
        } else if (c.before == Case::ON_FIRST_BUILDING) {
            t->sendKey("Tab");
            t->sendKey("Tab");
            ASSERT_TRUE(rowEnds(*t, ROW_FIRST_DATE, ": 15/3/2024")) << t->captureJoined();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto form = t->capture();
        c.open(*t);
        ASSERT_TRUE(t->waitForText(c.shows)) << t->captureJoined();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto withWindow = t->capture();
        const std::string cursor = t->display(CURSOR);

        t->resize(100, 30);
        EXPECT_TRUE(showsAsItWas(*t, withWindow, 30)) << t->captureJoined();
        EXPECT_EQ(t->display(CURSOR), cursor);

        t->resize(70, 20);
        ASSERT_TRUE(t->waitForText("80 COLUMNES I 25")) << t->captureJoined();
        EXPECT_EQ(t->captureJoined().find(c.shows), std::string::npos) << t->captureJoined();
        t->sendLiteral("9");  // dropped: the user cannot see what it would do

        t->resize(80, 25);
        EXPECT_TRUE(showsAsItWas(*t, withWindow, 25)) << t->captureJoined();
        EXPECT_EQ(t->display(CURSOR), cursor);

        for (const std::string& key : c.close) {
            t->sendKey(key);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_TRUE(t->waitFor([&](const std::string& s) { return s.find(c.shows) == std::string::npos; }))
            << t->captureJoined();
        if (c.exeDir == BIN + "/") {
            EXPECT_TRUE(showsAsItWas(*t, form, 25)) << t->captureJoined();
        } else {
            // The form comes back after a failed listing with its values.
            EXPECT_TRUE(rowShows(*t, ROW_FIRST_DATE, ": 150324")) << t->captureJoined();
            EXPECT_TRUE(rowShows(*t, 23, "F1 Ajuda")) << t->captureJoined();
        }
        if (c.before == Case::TYPED) {
            t->sendKey("Tab");
            EXPECT_TRUE(rowEnds(*t, ROW_FIRST_DATE, ": 2/1/2024")) << t->captureJoined();
        }
        t->sendKey("Escape");  // to the first field, where it is not already
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        endWithEscape(*t);
    }
}

// The same installation with its three data files on the PostgreSQL server
// named by LSTCOBRA_PG (link files in DADES): the module's listing typed on
// the form comes out as the same golden print file.
class FormLoopOnServer : public FormLoop {
protected:
    void SetUp() override {
        if (recman_test::pgServer().empty()) GTEST_SKIP() << recman_test::PG_SKIP_MESSAGE;
        FormLoop::SetUp();
        if (IsSkipped()) return;
        inst.moveToServer(tables);
    }
    void TearDown() override { tables.drop(); }
    // Types the listing of the golden file form/first.tmp and confirms it.
    static void askForTheListing(TmuxSession& tmux) {
        ASSERT_TRUE(rowShows(tmux, ROW_FIRST_DATE, "Data inicial")) << tmux.captureJoined();
        typeInto(tmux, "010124", "Tab");
        typeInto(tmux, "31/03/2024", "Tab");
        typeInto(tmux, "1", "Tab");
        typeInto(tmux, "2", "Enter");
        ASSERT_TRUE(rowShows(tmux, ROW_QUESTION, "Voleu fer el llistat?")) << tmux.captureJoined();
        tmux.sendLiteral("s");
        ASSERT_TRUE(rowShows(tmux, ROW_QUESTION, "S\xC3\xAD")) << tmux.captureJoined();
        tmux.sendKey("Enter");
    }
    // The listing came out right, written to the text file the session's
    // output device names.
    void expectTheListing(TmuxSession& tmux) {
        const std::string textFile = inst.terminal() + "/listing.txt";
        ASSERT_TRUE(eventually([&] { return fs::exists(textFile); }, 20000)) << tmux.captureJoined();
        expectGolden("form/first.tmp", readWholeFile(inst.printFile()));
        ASSERT_TRUE(rowEnds(tmux, ROW_LAST_BUILDING, "...: 2")) << tmux.captureJoined();
    }
    recman_test::PgTables tables;
};

TEST_F(FormLoopOnServer, TheListingTypedOnTheFormMatchesItsGoldenFile) {
    auto t = start();
    TmuxSession& tmux = *t;
    ASSERT_TRUE(rowShows(tmux, ROW_LAST_DATE, "Data final ................: 15/3/2024")) << tmux.captureJoined();
    askForTheListing(tmux);
    expectTheListing(tmux);
    endWithEscape(tmux);
}

// The same on a server of the test's own, which is restarted or stopped
// under the running module.
class FormLoopOnOwnServer : public FormLoopOnServer {
protected:
    void SetUp() override {
        if (recman_test::pgServer().empty()) GTEST_SKIP() << recman_test::PG_SKIP_MESSAGE;
        FormLoop::SetUp();
        if (IsSkipped()) return;
        server = own.start();
        ASSERT_NE(server, "");
        inst.moveToServer(tables, server);
    }
    recman_test::OwnServer own;
    std::string server;
};

// Stopped and started again (on the same address) while the form waits:
// the next listing connects again and is right.
TEST_F(FormLoopOnOwnServer, TheListingAfterTheServerRestartedIsRight) {
    auto t = start();
    TmuxSession& tmux = *t;
    ASSERT_TRUE(rowShows(tmux, ROW_LAST_DATE, "Data final ................: 15/3/2024")) << tmux.captureJoined();
    ASSERT_TRUE(own.stop());
    ASSERT_EQ(own.start(), server);
    askForTheListing(tmux);
    expectTheListing(tmux);
    endWithEscape(tmux);
}

// A server that stops answering during a listing: the wait message comes,
// Escape gives the wait up (the listing fails as a failed read does, and
// the Escape does not reach the form); once the server goes on, the next
// listing is right.
TEST_F(FormLoopOnOwnServer, AServerThatStopsAnsweringIsWaitedForUntilEscape) {
    auto t = start();
    TmuxSession& tmux = *t;
    ASSERT_TRUE(rowShows(tmux, ROW_LAST_DATE, "Data final ................: 15/3/2024")) << tmux.captureJoined();
    own.signal(SIGSTOP);
    askForTheListing(tmux);
    ASSERT_TRUE(tmux.waitForText("FITXER BLOQUEJAT. ESPEREU UN MOMENT.", 10000)) << tmux.captureJoined();
    tmux.sendKey("Escape");
    ASSERT_TRUE(tmux.waitForText("NO ES POT ACCEDIR AL FITXER", 10000)) << tmux.captureJoined();
    EXPECT_NE(tmux.captureJoined().find(" (2)"), std::string::npos) << tmux.captureJoined();
    EXPECT_FALSE(fs::exists(inst.terminal() + "/listing.txt"));
    own.signal(SIGCONT);
    tmux.sendKey("Enter");  // the key the failure message waits for
    askForTheListing(tmux);
    expectTheListing(tmux);
    endWithEscape(tmux);
}

}  // namespace
