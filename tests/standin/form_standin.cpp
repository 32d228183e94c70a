// The form's tables and entry points as far as the browse-list tests need
// them, for a tree that does not have the form engine yet: a picked value is
// stored into the field's table entry, padded to the field's width.
#include "forms/form.h"

std::vector<FormScreen> formScreens;
std::int16_t formFieldMaximum = 0;
std::vector<BrowseDef> browseDefs;
std::int16_t lastLeftScreen = 0;
FormCheckProcedure formCheck = nullptr;

void loadFormFile(std::int16_t& status, std::string*) { status = -1; }

KeyCode runForm(std::int16_t&, std::int16_t, std::int16_t, KeyCode& code) {
    code = KC_ESCAPE;
    return KC_ESCAPE;
}

void drawFormScreen(std::int16_t) {}
void showFieldValue(std::int16_t, std::int16_t) {}

std::int16_t storeFieldValue(std::int16_t screen, const std::string& text, std::int16_t field, KeyCode) {
    FormField& f = formScreens.at(static_cast<std::size_t>(screen)).fields.at(static_cast<std::size_t>(field));
    f.value = text;
    f.value.resize(static_cast<std::size_t>(f.width), ' ');
    return 0;
}
