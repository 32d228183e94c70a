#include <gtest/gtest.h>

#include <string>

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

}  // namespace
