// Galician-Portuguese texts are written in the suite's own orthography
// ("NOM SE PODE ACEDER AO FICHEIRO", "ESPERE UM MOMENTO", "Ajuda", "Sim",
// "Nom", "Página"), wherever they live: the module's texts, QUBPRINT's, the
// demo installation's language file and the help sources. Each text is cut
// into words and no word may be one of the other spelling's.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "messages.h"
#include "platform/codepage.h"
#include "session/session.h"
#include "test_dirs.h"
#include "text/language.h"
#include "text/module_texts.h"

namespace {

// Lower-case code page 850 words of the other spelling (and of Spanish where
// it slipped in), as they would be written in the suite's texts.
const std::set<std::string> OTHER_SPELLING = {
    "non", "unha", "un", "sen", "xa", "hai", "en", "con", "ata", "fai", "ese", "esa", "nesa",
    "rexistro", "rexistros", "xestor", "lonxitude", "axuda", "p\xA0xina", "p\xA0xinas", "listaxe",
    "gardar", "gardado", "gardando", "gardou", "impresi\xA2n", "impresora", "ning\xA3n", "ningunha",
    "servizo", "baleira", "baleiro", "atopa", "atopou", "cheo", "escribir", "dereita", "desco\xA4" "ecido",
    "c\xA2mpren", "orixe", "t\xA0" "boa", "posici\xA2n", "proceso", "datos", "amosar", "rematado", "puido",
    "xerar", "rexeitou", "traballo", "li\xA4" "a", "volver", "dicionario", "formulario", "directorio",
    "cartafol", "lectura", "f\xA2ra", "m\xA0is", "orde", "permiso", "incorrectos", "xaneiro", "creando",
    "temporal",
};

// Upper-case letters of code page 850 that have a lower-case form used here.
char lowerCp850(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
    switch (b) {
        case 0xB5: return '\xA0';  // Á
        case 0xB7: return '\x85';  // À
        case 0x90: return '\x82';  // É
        case 0xD6: return '\xA1';  // Í
        case 0xE0: return '\xA2';  // Ó
        case 0xE9: return '\xA3';  // Ú
        case 0x80: return '\x87';  // Ç
        case 0xC7: return '\xC6';  // Ã
        case 0xA5: return '\xA4';  // Ñ
        default: return c;
    }
}

bool isLetter(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= 0x80 && b <= 0xA5) || b == 0xB5 ||
           b == 0xB7 || b == 0xC6 || b == 0xC7 || b == 0xD6 || b == 0xE0 || b == 0xE9;
}

// The words of the text that belong to the other spelling.
std::vector<std::string> otherSpellingWords(const std::string& text) {
    std::vector<std::string> found;
    std::string word;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && isLetter(text[i])) {
            word += lowerCp850(text[i]);
            continue;
        }
        if (OTHER_SPELLING.count(word)) found.push_back(platform::cp850ToUtf8(word));
        word.clear();
    }
    return found;
}

std::string joined(const std::vector<std::string>& words) {
    std::string all;
    for (const std::string& w : words) all += (all.empty() ? "" : ", ") + w;
    return all;
}

TEST(GalicianSpelling, TheCheckFindsTheOtherSpelling) {
    EXPECT_EQ(joined(otherSpellingWords("F1:Axuda G:P\xA0xina")), "axuda, páxina");
    EXPECT_EQ(joined(otherSpellingWords("O FICHEIRO NON EXISTE")), "non");
    EXPECT_EQ(joined(otherSpellingWords("NOM SE PODE ACEDER AO FICHEIRO, ESPERE UM MOMENTO")), "");
}

TEST(GalicianSpelling, ModuleTexts) {
    for (int id = 0; id < MODULE_TEXT_COUNT; ++id) {
        const std::string& text = moduleText(static_cast<ModuleTextId>(id), LANG_GALICIAN);
        EXPECT_EQ(joined(otherSpellingWords(text)), "") << "text " << id << ": " << platform::cp850ToUtf8(text);
    }
}

TEST(GalicianSpelling, PrintProgramTexts) {
    qubprint::setMessageLanguage(LANG_GALICIAN);
    for (int id = 0; id < qubprint::MSG_COUNT; ++id) {
        const std::string& text = qubprint::message(static_cast<qubprint::MessageId>(id));
        EXPECT_EQ(joined(otherSpellingWords(text)), "") << "message " << id << ": " << platform::cp850ToUtf8(text);
    }
    qubprint::setMessageLanguage(LANG_CATALAN);
}

TEST(GalicianSpelling, DemoLanguageFile) {
    const std::string content =
        testing_support::readWholeFile(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/LOCALE/LSTCOBRA.LNG");
    ASSERT_FALSE(content.empty());
    LanguageFieldReader reader;
    startFieldReader(reader, content);
    int entries = 0;
    while (!atEndOfFields(reader)) {
        const std::string key = readLanguageField(reader);
        const std::string galician = readLanguageField(reader);
        readLanguageField(reader);
        readLanguageField(reader);
        ++entries;
        EXPECT_EQ(joined(otherSpellingWords(galician)), "") << platform::cp850ToUtf8(key);
    }
    EXPECT_GT(entries, 0);
}

TEST(GalicianSpelling, HelpSources) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(LSTCOBRA_SOURCE_DIR) / "install" / "help" / "GLG";
    ASSERT_TRUE(fs::is_directory(dir));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt") continue;
        ++files;
        // The sources are UTF-8.
        const std::string text = platform::utf8ToCp850(testing_support::readWholeFile(entry.path().string()));
        EXPECT_EQ(joined(otherSpellingWords(text)), "") << entry.path();
    }
    EXPECT_GT(files, 0);
}

}  // namespace
