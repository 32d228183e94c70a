/*
 * Reads what the menu leaves for this module into the global session: environment variables, then
 * Sessio.ini in the temporary directory, then VurnTerm.ini there, then Vurn.ini in the root. The
 * menu and terminal values are gathered in a local Session and published before VurnTerm.ini is
 * read, because that file's path comes from session.tempDir. numericValue turns settings texts
 * into 16-bit numbers, and selectCurrency keeps the three currency letters in the global currency
 * state.
 */
#include "session/session.h"

#include <cmath>
#include <cstdlib>

#include "platform/system.h"
#include "session/settings.h"
#include "text/packed.h"

Session session;
std::string MODULE_NAME = "LSTCOBRA";
CurrencyState currency;

namespace {

// Five colour table entries of four digits each, two for the foreground and two for the
// background, as the loop in startSession reads them.
const char DEFAULT_COLOURS[] = "15000700000700070007";

// Only ASCII letters are raised; any other byte comes back unchanged.
char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The text in a field of exactly three characters.
std::string threeCharacters(const std::string& s) {
    // Pads or cuts to three characters, so "CA" gives "CA " and "CATALAN" gives "CAT".
    std::string t = s.substr(0, 3);
    t.resize(3, ' ');
    return t;
}

}  // namespace

std::string normaliseDirectory(const std::string& dir) {
    if (dir.empty()) return dir;
    char last = dir.back();
    // On Linux "/" ends a directory as well as "\".
    if (last == ':' || last == '\\' || last == '/') return dir;
    // "C:\TMP" gives "C:\TMP\"; an empty text stays empty, so it can be tested for as unset.
    return dir + "\\";
}

std::int16_t numericValue(const std::string& text) {
    // The longest number literal at the start: sign, digits, a decimal
    // point with digits, an exponent.
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    std::string literal;
    if (i < n && (text[i] == '+' || text[i] == '-')) literal += text[i++];
    std::size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') { literal += text[i++]; ++digits; }
    if (i < n && text[i] == '.') {
        literal += text[i++];
        while (i < n && text[i] >= '0' && text[i] <= '9') { literal += text[i++]; ++digits; }
    }
    // Only a sign or a point, or no number at all, gives 0.
    if (digits == 0) return 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < n && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        std::size_t expDigits = 0;
        // Exponent digits past six are ignored, and an "e" without digits is left out, so "1e"
        // reads as 1. "1e999999" overflows to infinity and is clamped below.
        while (j < n && text[j] >= '0' && text[j] <= '9' && expDigits < 6) { exponent += text[j++]; ++expDigits; }
        if (expDigits > 0) literal += exponent;
    }
    double v = std::strtod(literal.c_str(), nullptr);
    if (std::isnan(v)) return 0;
    // For example "  12.5abc" builds "12.5", which rounds to 12, and "-0.5" rounds to 0.
    v = std::nearbyint(v);  // the default rounding mode: halves to even
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<std::int16_t>(v);
}

Language sessionLanguage() {
    const std::string& code = session.languageCode;
    // Codes are matched exactly, case included, so "spa" or a blank code falls through to Catalan.
    if (code == "SPA") return LANG_SPANISH;
    if (code == "GLG") return LANG_GALICIAN;
    if (code == "OCI") return LANG_ARANESE;
    return LANG_CATALAN;
}

void startSession() {
    Session s;
    // Cleared so that only faults met by this start-up are recorded.
    settingsFault = SettingsFault();
    // Texts cross to the system through platform::getEnv and hostPath, which
    // convert between code page 850 and the system's UTF-8.
    s.rootDir = platform::getEnv("QUBROOT");
    s.exeDir = platform::getEnv("QUBEXE");
    s.tempDir = normaliseDirectory(platform::getEnv("QUBTMP"));

    const std::string sessionFile = s.tempDir + "Sessio.ini";
    s.menuTitle = " ";
    s.menuTitle.append(readSettingsValue(sessionFile, "Menu", "Titol"));
    s.menuTitle.push_back(' ');
    s.menuName = readSettingsValue(sessionFile, "Menu", "NomMenu");
    s.menu = readSettingsValue(sessionFile, "Menu", "Menu");
    s.menuChain = readSettingsValue(sessionFile, "Menu", "ChnMenu");
    s.operatorName = readSettingsValue(sessionFile, "Menu", "Operador");
    s.operatorType = numericValue(readSettingsValue(sessionFile, "Menu", "QubTipOper"));
    std::string terminal = readSettingsValue(sessionFile, "Terminal", "Dir");
    if (terminal.empty()) terminal = platform::getEnv("TERM");
    s.terminalDir = normaliseDirectory(terminal);
    // Without QUBTMP the terminal directory holds the temporary files, Sessio.ini having been
    // looked for at the bare name.
    if (s.tempDir.empty()) s.tempDir = s.terminalDir;
    // Published here because terminalFile below is built from session.tempDir.
    session = s;

    selectCurrency("a,E");

    const std::string terminalFile = session.tempDir + "VurnTerm.ini";
    std::int16_t selection = numericValue(readSettingsValue(terminalFile, "Pantalla", "Seleccio"));
    // A missing Seleccio reads as 0 and so looks up "Col0".
    std::string colours = readSettingsValue(terminalFile, "Pantalla", "Col" + std::to_string(selection));
    if (colours.empty()) colours = DEFAULT_COLOURS;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j) {
            std::size_t pos = static_cast<std::size_t>(i * 4 + j * 2);
            // A colours text shorter than twenty characters leaves the entries past its end at 0;
            // an entry cut in half reads its one digit.
            session.colourTable[i][j] = pos < colours.size() ? numericValue(colours.substr(pos, 2)) : 0;
        }

    session.sessionDate = packDigits(readSettingsValue(terminalFile, "Sistema", "Data"));
    session.outputDevice = readSettingsValue(terminalFile, "Sistema", "Sortida");
    session.languageCode = threeCharacters(readSettingsValue(terminalFile, "Sistema", "Idioma"));
    // Read even when the terminal names the language, so that a Vurn.ini
    // that cannot be read is told at start-up like the other two files.
    const std::string userLanguage = readSettingsValue(session.rootDir + "Vurn.ini", "Usuari", "Idioma");
    // The user's language is used only when the terminal's code is all blanks.
    if (trimBlanks(session.languageCode).empty()) session.languageCode = threeCharacters(userLanguage);

    // CGI is tested first, so a web request counts as CGI even on Windows.
    if (!platform::getEnv("HTTP_USER_AGENT").empty() || !platform::getEnv("HTTP_ACCEPT").empty())
        session.platformCode = "CGI";
    else if (!platform::getEnv("WINDIR").empty() || !platform::getEnv("SYSTEMROOT").empty())
        session.platformCode = "WIN";
    else
        session.platformCode = "DOS";
}

void selectCurrency(const std::string& command) {
    std::size_t comma = command.find(',');
    char first = command.empty() ? '\0' : upperLetter(command[0]);
    if (comma != std::string::npos) {
        std::string rest = trimBlanks(command.substr(comma + 1));
        std::string letter = rest.empty() ? std::string() : std::string(1, upperLetter(rest[0]));
        if (first == 'A') {
            // "a," with nothing after the comma makes the default "E", and setting the default
            // always selects it as well.
            currency.defaultCurrency = rest.empty() ? std::string("E") : letter;
            currency.currentCurrency = currency.defaultCurrency;
        } else {
            // Any first letter other than A sets the listing currency; "b," falls back to the
            // default.
            currency.listingCurrency = rest.empty() ? currency.defaultCurrency : letter;
        }
        return;
    }
    // Without a comma, "p" picks the listing currency, or the default when none is set; any other
    // command picks the default.
    if (first == 'P')
        currency.currentCurrency = currency.listingCurrency.empty() ? currency.defaultCurrency : currency.listingCurrency;
    else
        currency.currentCurrency = currency.defaultCurrency;
}
