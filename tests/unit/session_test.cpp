// Session start-up against real settings files and environment variables.
#include <gtest/gtest.h>

#include "session/session.h"
#include "test_dirs.h"

using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// A terminal directory with its settings files, the environment pointing at
// it, and every other variable the start-up reads unset.
class SessionStart : public ::testing::Test {
protected:
    // Only the temporary directory is handed over without a trailing separator, so the first test
    // shows that start-up adds a backslash to QUBTMP but keeps the slash already at the end of
    // QUBROOT.
    TempDir root, temp;
    ScopedEnv qubroot{"QUBROOT", root.path() + "/"};
    ScopedEnv qubexe{"QUBEXE", "/opt/qub/"};
    ScopedEnv qubtmp{"QUBTMP", temp.path()};
    ScopedEnv term{"TERM"};
    ScopedEnv ua{"HTTP_USER_AGENT"}, accept{"HTTP_ACCEPT"}, windir{"WINDIR"}, sysroot{"SYSTEMROOT"};

    // Both settings files go into the QUBTMP directory, which is where start-up is expected to
    // look for them.
    void terminalFile(const std::string& content) { temp.write("VurnTerm.ini", content); }
    void sessionFile(const std::string& content) { temp.write("Sessio.ini", content); }
};

TEST_F(SessionStart, ReadsDirectoriesMenuAndSystemValues) {
    // The title comes back with one blank added at each side, while Sortida keeps its own blanks.
    // The leading blank of QubTipOper is skipped when the number is read.
    sessionFile("[Menu]\r\nTitol=FINQUES\r\nNomMenu=MENU01\r\nOperador=ANNA\r\nQubTipOper= 2.5\r\n"
                "[Terminal]\r\nDir=C:\\TERM01\r\n");
    terminalFile("[Sistema]\r\nData=20261211\r\nSortida= LPT1 \r\nIdioma=SPA\r\n");
    startSession();
    EXPECT_EQ(session.rootDir, root.path() + "/");
    EXPECT_EQ(session.exeDir, "/opt/qub/");
    EXPECT_EQ(session.tempDir, temp.path() + "\\");
    EXPECT_EQ(session.menuTitle, " FINQUES ");
    EXPECT_EQ(session.menuName, "MENU01");
    EXPECT_EQ(session.operatorName, "ANNA");
    EXPECT_EQ(session.operatorType, 2);  // 2.5 rounds to even
    EXPECT_EQ(session.terminalDir, "C:\\TERM01\\");
    // Data=20261211 is not kept as digits: the session holds these four bytes instead.
    EXPECT_EQ(session.sessionDate, std::string("\x94\x9A\x8C\x8B"));
    EXPECT_EQ(session.outputDevice, " LPT1 ");
    EXPECT_EQ(session.languageCode, "SPA");
    // With none of the platform variables set, the platform falls back to "DOS", and the currency
    // starts as "E".
    EXPECT_EQ(session.platformCode, "DOS");
    EXPECT_EQ(currency.defaultCurrency, "E");
    EXPECT_EQ(currency.currentCurrency, "E");
}

TEST_F(SessionStart, SettingsFilesWithAnyLineEndGiveTheSameSession) {
    // Files copied from other systems end their lines in CR alone or in LF.
    for (const char* end : {"\r\n", "\r", "\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        const std::string e = end;
        // Vurn.ini in the root says SPA but VurnTerm.ini says GLG, and GLG is expected: the
        // terminal file wins. The [Pantalla] section placed before [Sistema] checks that each kind
        // of line end still closes a section.
        sessionFile("[Menu]" + e + "Titol=FINQUES" + e + "NomMenu=MENU01" + e + "[Terminal]" + e + "Dir=T01" + e);
        terminalFile("[Pantalla]" + e + "Seleccio=1" + e + "[Sistema]" + e + "Data=20261211" + e + "Idioma=GLG" + e);
        root.write("Vurn.ini", "[Usuari]" + e + "Idioma=SPA" + e);
        startSession();
        EXPECT_EQ(session.menuTitle, " FINQUES ");
        EXPECT_EQ(session.menuName, "MENU01");
        EXPECT_EQ(session.terminalDir, "T01\\");
        EXPECT_EQ(session.sessionDate, std::string("\x94\x9A\x8C\x8B"));
        EXPECT_EQ(session.languageCode, "GLG");
    }
}

TEST_F(SessionStart, MissingFilesGiveTheFallbacks) {
    startSession();
    // An empty title still gets its two added blanks, and a missing language becomes three blanks.
    EXPECT_EQ(session.menuTitle, "  ");
    EXPECT_EQ(session.operatorType, 0);
    EXPECT_EQ(session.terminalDir, "");
    EXPECT_EQ(session.sessionDate, "");
    EXPECT_EQ(session.languageCode, "   ");
    // These are the fallback colour pairs, one row per table entry, used when no settings file is
    // found.
    const std::int16_t expected[5][2] = {{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(session.colourTable[i][j], expected[i][j]) << i << "," << j;
}

TEST_F(SessionStart, TemporaryDirectoryFallsBackToTerminalDirectory) {
    ScopedEnv noTmp{"QUBTMP"};
    // With QUBTMP unset, the temporary directory is taken from the terminal directory, including
    // its added backslash.
    ScopedEnv termDir{"TERM", "C:\\TERM01"};
    startSession();
    EXPECT_EQ(session.terminalDir, "C:\\TERM01\\");
    EXPECT_EQ(session.tempDir, "C:\\TERM01\\");
}

// A variable set to the empty string gets no separator added, because normaliseDirectory("") stays
// empty.
TEST_F(SessionStart, EmptyVariablesAreLikeUnsetOnes) {
    ScopedEnv emptyTmp{"QUBTMP", ""};
    ScopedEnv emptyRoot{"QUBROOT", ""};
    ScopedEnv emptyTerm{"TERM", ""};
    startSession();
    EXPECT_EQ(session.rootDir, "");
    EXPECT_EQ(session.tempDir, "");
    EXPECT_EQ(session.terminalDir, "");
}

TEST_F(SessionStart, ColourSelectionPicksItsKey) {
    // Seleccio=3 picks the Col3 key, so Col0 is never read. "1501" gives only one two-digit pair,
    // (15, 1), and every pair after it is zero.
    terminalFile("[Pantalla]\r\nSeleccio=3\r\nCol0=01020304050607080910\r\nCol3=1501\r\n");
    startSession();
    EXPECT_EQ(session.colourTable[0][0], 15);
    EXPECT_EQ(session.colourTable[0][1], 1);
    for (int i = 1; i < 5; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(session.colourTable[i][j], 0);
}

TEST_F(SessionStart, LanguageCutToThreeOrTakenFromInstallation) {
    // The six letters are cut to their first three.
    terminalFile("[Sistema]\r\nIdioma=CATALA\r\n");
    startSession();
    EXPECT_EQ(session.languageCode, "CAT");

    // A value made only of blanks counts as missing, so the [Usuari] Idioma from Vurn.ini in the
    // root is used.
    terminalFile("[Sistema]\r\nIdioma=   \r\n");
    root.write("Vurn.ini", "[Usuari]\r\nIdioma=SPA\r\n");
    startSession();
    EXPECT_EQ(session.languageCode, "SPA");
    EXPECT_EQ(sessionLanguage(), LANG_SPANISH);
}

struct PlatformCase {
    const char* userAgent;
    const char* accept;
    const char* windir;
    const char* systemRoot;
    const char* expected;
};

TEST_F(SessionStart, PlatformFromEnvironment) {
    // Either HTTP variable gives CGI even when WINDIR is also set. WINDIR or SYSTEMROOT alone
    // gives WIN. Empty values count as unset and give DOS.
    const PlatformCase cases[] = {
        {"", "", "", "", "DOS"},
        {"", "text/html", "C:\\WINDOWS", "", "CGI"},
        {"Mozilla", "", "", "", "CGI"},
        {"", "", "C:\\WINDOWS", "", "WIN"},
        {"", "", "", "C:\\WINDOWS", "WIN"},
    };
    for (const auto& c : cases) {
        ScopedEnv a{"HTTP_USER_AGENT", c.userAgent}, b{"HTTP_ACCEPT", c.accept}, w{"WINDIR", c.windir},
            s{"SYSTEMROOT", c.systemRoot};
        startSession();
        EXPECT_EQ(session.platformCode, c.expected) << c.userAgent << "|" << c.accept << "|" << c.windir;
    }
}

TEST(Directories, Normalised) {
    // A backslash is added only when the text is not empty and does not already end in a colon, a
    // backslash or a slash.
    EXPECT_EQ(normaliseDirectory(""), "");
    EXPECT_EQ(normaliseDirectory("D:"), "D:");
    EXPECT_EQ(normaliseDirectory("D:\\TMP"), "D:\\TMP\\");
    EXPECT_EQ(normaliseDirectory("D:\\TMP\\"), "D:\\TMP\\");
    EXPECT_EQ(normaliseDirectory("term/"), "term/");
}

TEST(NumericValue, ReadsTheLeadingNumber) {
    // Halves round to even (2.5 to 2, 3.5 to 4, -2.5 to -2). An exponent is applied, but a bare
    // "e" is dropped ("1.5e" gives 2). Results are clamped to 16-bit limits, and text with no
    // leading digit gives 0.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"abc", 0}, {"  12x", 12}, {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"1e2", 100},
        {"99999999", 32767}, {"-99999999", -32768}, {"+7", 7}, {".5", 0}, {"1.5e", 2}, {"e5", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(numericValue(text), value) << text;
}

struct CurrencyCase {
    std::vector<std::string> commands;
    const char* defaultLetter;
    const char* listingLetter;
    const char* currentLetter;
};

TEST(Currency, Commands) {
    // "a,X" sets the default and current letter, and "b,X" sets the listing letter, with an empty
    // letter meaning E. Letters are upper-cased and a blank is skipped. "p" switches to the
    // listing letter only when one is set, "" goes back to the default, and an unknown command
    // changes nothing.
    const CurrencyCase cases[] = {
        {{"a,E"}, "E", "", "E"},
        {{"a,E", "p"}, "E", "", "E"},
        {{"a,E", "b,"}, "E", "E", "E"},
        {{"a, p"}, "P", "", "P"},
        {{"a,"}, "E", "", "E"},
        {{"a,E", "b,p", "p"}, "E", "P", "P"},
        {{"a,E", "b,p", "p", ""}, "E", "P", "E"},
        {{"A,e", "x"}, "E", "", "E"},
    };
    for (const auto& c : cases) {
        // The currency state is global, so each case starts from a fresh one.
        currency = CurrencyState{};
        for (const auto& cmd : c.commands) selectCurrency(cmd);
        EXPECT_EQ(currency.defaultCurrency, c.defaultLetter);
        EXPECT_EQ(currency.listingCurrency, c.listingLetter);
        EXPECT_EQ(currency.currentCurrency, c.currentLetter);
    }
}

}  // namespace
