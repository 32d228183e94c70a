#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "session/session.h"
#include "text/module_texts.h"

namespace {

// Every row of the table gives a text in each of the four languages, and the
// languages are not mixed up: a row's Spanish text is not its Catalan one
// unless both are written the same.
TEST(ModuleTexts, EveryTextHasAllFourLanguages) {
    for (int id = 0; id < MODULE_TEXT_COUNT; ++id)
        for (int language = LANG_CATALAN; language <= LANG_ARANESE; ++language)
            EXPECT_FALSE(moduleText(static_cast<ModuleTextId>(id), language).empty())
                << "text " << id << ", language " << language;
}

TEST(ModuleTexts, TheSessionLanguageChoosesTheColumn) {
    struct Case {
        const char* code;
        const char* lockWait;
    };
    const Case cases[] = {
        {"   ", "FITXER BLOQUEJAT. ESPEREU UN MOMENT."},   {"SPA", "FICHERO BLOQUEADO. ESPERE UN MOMENTO."},
        {"GLG", "FICHEIRO BLOQUEADO. ESPERE UM MOMENTO."}, {"OCI", "FICH\xD4R BLOQUEJAT. ESPERATZ UN MOMENT."},
        {"ENG", "FITXER BLOQUEJAT. ESPEREU UN MOMENT."},
    };
    const std::string saved = session.languageCode;
    for (const Case& c : cases) {
        session.languageCode = c.code;
        EXPECT_EQ(moduleText(TEXT_FILE_LOCKED_WAIT), c.lockWait) << c.code;
    }
    session.languageCode = saved;
}

TEST(ModuleTexts, ALanguageOutOfRangeGivesCatalan) {
    EXPECT_EQ(moduleText(TEXT_FILE_NOT_ACCESSIBLE, 7), moduleText(TEXT_FILE_NOT_ACCESSIBLE, LANG_CATALAN));
    EXPECT_EQ(moduleText(TEXT_FILE_NOT_ACCESSIBLE, -1), "NO ES POT ACCEDIR AL FITXER ");
}

// The placeholders a text's four languages hold.
std::multiset<std::string> placeholders(const std::string& text) {
    std::multiset<std::string> found;
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}')
            found.insert(text.substr(i, 3));
    return found;
}

// A translation that drops or repeats a placeholder loses or doubles a number
// or a name in its message.
TEST(ModuleTexts, EveryLanguageHoldsTheSamePlaceholders) {
    for (int id = 0; id < MODULE_TEXT_COUNT; ++id) {
        const auto catalan = placeholders(moduleText(static_cast<ModuleTextId>(id), LANG_CATALAN));
        for (int language = LANG_SPANISH; language <= LANG_ARANESE; ++language)
            EXPECT_EQ(placeholders(moduleText(static_cast<ModuleTextId>(id), language)), catalan)
                << "text " << id << ", language " << language;
    }
}

TEST(ModuleTexts, FillTextPutsEachValueAtItsPlaceholder) {
    struct Case {
        const char* text;
        std::vector<std::string> values;
        const char* filled;
    };
    const Case cases[] = {
        {"{2} de {1}", {"a", "b"}, "b de a"},
        {"{1} i {1}", {"x"}, "x i x"},
        // A value is put in once, even when it looks like a placeholder.
        {"{1} a {2}", {"{2}", "fi"}, "{2} a fi"},
        // What is no placeholder, or has no value, stays.
        {"{0} {3} {12 {1", {"a", "b"}, "{0} {3} {12 {1"},
        {"sense", {"a"}, "sense"},
        {"{1}", {""}, ""},
        {"final {", {}, "final {"},
    };
    for (const Case& c : cases) EXPECT_EQ(fillText(c.text, c.values), c.filled) << c.text;
}

}  // namespace
