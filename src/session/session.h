// The session: what the suite's menu leaves for the module on its terminal
// (environment variables and settings files), read once at start-up, and the
// currency selector.
#pragma once
#include <cstdint>
#include <string>

struct Session {
    std::string rootDir;        // QUBROOT, as it stands
    std::string exeDir;         // QUBEXE, as it stands
    std::string tempDir;        // QUBTMP normalised, else terminalDir
    std::string menuTitle;      // " " + [Menu] Titol + " "
    std::string menuName;       // [Menu] NomMenu
    std::string menu;           // [Menu] Menu
    std::string menuChain;      // [Menu] ChnMenu
    std::string operatorName;   // [Menu] Operador
    std::int16_t operatorType = 0;  // [Menu] QubTipOper
    std::string terminalDir;    // [Terminal] Dir, else TERM, normalised
    std::int16_t colourTable[5][2] = {};  // [entry][0 foreground, 1 background]
    std::string sessionDate;    // PackedDate of VurnTerm.ini [Sistema] Data
    std::string outputDevice;   // [Sistema] Sortida, as read
    std::string languageCode = "   ";  // exactly 3 characters
    std::string platformCode = "DOS";  // "CGI", "WIN" or "DOS"
};

extern Session session;

// The module's name ("LSTCOBRA"): it names the form file
// (FORMS\<name>.KVF) and the language file (LOCALE\<name>.LNG).
extern std::string MODULE_NAME;

// The terminal's print file, in tempDir: the module writes its listings
// into it and QUBPRINT reads them from it.
constexpr const char* PRINT_FILE_NAME = "qubprint.tmp";

// The currency letters: "E" euros, "P" pesetas; empty at program start.
struct CurrencyState {
    std::string defaultCurrency;
    std::string listingCurrency;
    std::string currentCurrency;
};

extern CurrencyState currency;

// Fills `session` and sets the default currency ("a,E").
void startSession();

// Changes the currency state by a command text: "a,E" sets the default,
// "b,X" the listing currency, "p" selects the listing currency, "" the
// default one.
void selectCurrency(const std::string& command);

// A directory text with "\" appended unless it is empty or already ends in
// ":", "\" or "/".
std::string normaliseDirectory(const std::string& dir);

// The number at the start of a text (leading blanks skipped; no number
// gives 0), rounded to the nearest integer with halves to even, clamped to
// 16 bits.
std::int16_t numericValue(const std::string& text);

// The language code chosen by the session: 0 Catalan, 1 Spanish,
// 2 Galician-Portuguese, 3 Aranese. Every fixed text is chosen by it.
enum Language { LANG_CATALAN = 0, LANG_SPANISH = 1, LANG_GALICIAN = 2, LANG_ARANESE = 3 };
Language sessionLanguage();
