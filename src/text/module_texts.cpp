#include "text/module_texts.h"

#include "session/session.h"

namespace {

struct TextRow {
    ModuleTextId id;
    const char* texts[4];  // Catalan, Spanish, Galician-Portuguese, Aranese
};

// Code page 850 bytes, in the order of ModuleTextId.
const TextRow TEXTS[] = {
    {TEXT_FILE_NOT_ACCESSIBLE,
     {"NO ES POT ACCEDIR AL FITXER ", "NO SE PUEDE ACCEDER AL FICHERO ", "NOM SE PODE ACEDER AO FICHEIRO ",
      "NON SE P\xE3T ACCEDIR ATH FICH\xD4R "}},
    {TEXT_FILE_LOCKED_WAIT,
     {"FITXER BLOQUEJAT. ESPEREU UN MOMENT.", "FICHERO BLOQUEADO. ESPERE UN MOMENTO.",
      "FICHEIRO BLOQUEADO. ESPERE UM MOMENTO.", "FICH\xD4R BLOQUEJAT. ESPERATZ UN MOMENT."}},
    {TEXT_PRINT_FILE_NOT_WRITTEN,
     {"NO ES POT ESCRIURE EL FITXER D'IMPRESSI\xE0 ", "NO SE PUEDE ESCRIBIR EL FICHERO DE IMPRESI\xE0N ",
      "NOM SE PODE ESCREVER O FICHEIRO DE IMPRESSOM ", "NON SE P\xE3T ESCRIUER ETH FICH\xD4R D'IMPRESSION "}},
    {TEXT_PRINT_PROGRAM_FAILED,
     {"NO ES POT EXECUTAR EL PROGRAMA D'IMPRESSI\xE0 ", "NO SE PUEDE EJECUTAR EL PROGRAMA DE IMPRESI\xE0N ",
      "NOM SE PODE EXECUTAR O PROGRAMA DE IMPRESSOM ", "NON SE P\xE3T EXECUTAR ETH PROGRAMA D'IMPRESSION "}},
    {TEXT_CALENDAR_WEEKDAYS,
     {"DL DT DC DJ DV DS DG", " L  M  X  J  V  S  D", " L  M  X  J  V  S  D", "DL DT DC DJ DD DS DG"}},
};
static_assert(sizeof(TEXTS) / sizeof(TEXTS[0]) == MODULE_TEXT_COUNT, "one row for each text");

}  // namespace

const std::string& moduleText(ModuleTextId id, int language) {
    static std::string table[MODULE_TEXT_COUNT][4];
    static bool filled = false;
    if (!filled) {
        for (const TextRow& row : TEXTS)
            for (int l = 0; l < 4; ++l) table[row.id][l] = row.texts[l];
        filled = true;
    }
    if (language < 0 || language > 3) language = 0;
    return table[id][language];
}

const std::string& moduleText(ModuleTextId id) {
    return moduleText(id, static_cast<int>(sessionLanguage()));
}
