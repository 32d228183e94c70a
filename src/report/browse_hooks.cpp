#include "report/browse_hooks.h"

#include <algorithm>

#include "forms/browse.h"
#include "forms/form.h"
#include "records/record_layouts.h"
#include "report/collections.h"
#include "screen/console.h"
#include "text/packed.h"

namespace {

constexpr std::int16_t BUILDING_LIST = 1;
// The digits of a building code: 2 packed bytes.
constexpr std::size_t BUILDING_CODE_DIGITS = 2 * BUILDING_CODE_LENGTH;
// The width of this module's building fields, for a list no field names.
constexpr std::size_t BUILDING_FIELD_DIGITS = 3;

// The digits of the building codes the list hands out: as many as the
// narrowest field that picks from it holds. A building with a longer code
// is not listed, since the field could only take it cut into another code
// (5011 would become 011, building 11).
std::size_t buildingDigitsHeld(std::int16_t list) {
    std::size_t digits = 0;
    for (const FormScreen& screen : formScreens)
        for (const FormField& field : screen.fields)
            if (field.browseList == list && field.width > 0 &&
                (digits == 0 || static_cast<std::size_t>(field.width) < digits))
                digits = static_cast<std::size_t>(field.width);
    if (digits == 0) digits = BUILDING_FIELD_DIGITS;
    return std::min(digits, BUILDING_CODE_DIGITS);
}

std::string buildingCode() {
    return unpackDigits(
        std::string(reinterpret_cast<const char*>(BuildingRecord) + BUILDING_CODE, BUILDING_CODE_LENGTH));
}

// The last `digits` digits of the code of the building in the record buffer.
std::string buildingCodeDigits(std::size_t digits) {
    const std::string code = buildingCode();
    return code.substr(code.size() - std::min(digits, code.size()));
}

}  // namespace

std::int16_t moduleBrowseStartKey(std::int16_t list, std::string& startKey, std::string& keyPrefix) {
    startKey.clear();
    keyPrefix.clear();
    // The list is in code order: it ends after the largest code the fields
    // hold ("0999" for three digits), read no further.
    const std::size_t digits = buildingDigitsHeld(list);
    if (list == BUILDING_LIST && digits < BUILDING_CODE_DIGITS)
        keyPrefix = packDigits(std::string(BUILDING_CODE_DIGITS - digits, '0') + std::string(digits, '9'));
    return 0;
}

std::string moduleBrowseLineText(std::int16_t list) {
    if (list != BUILDING_LIST) return std::string();
    const std::size_t digits = buildingDigitsHeld(list);
    // Never a line for a building the field cannot hold.
    if (buildingCode().find_first_not_of('0') < BUILDING_CODE_DIGITS - digits) return std::string();
    return buildingCodeDigits(digits) + "  " +
           std::string(reinterpret_cast<const char*>(BuildingRecord) + BUILDING_ADDRESS, BUILDING_ADDRESS_LENGTH);
}

void moduleApplyBrowsePick(std::int16_t list, std::int16_t screen, std::int16_t field) {
    if (list != BUILDING_LIST) return;
    const std::size_t digits = buildingDigitsHeld(list);
    // A code the field cannot hold whole is never stored cut.
    if (buildingCode().find_first_not_of('0') < BUILDING_CODE_DIGITS - digits) {
        beep();
        return;
    }
    storeFieldValue(screen, buildingCodeDigits(digits), field, 0);
}

namespace {

// The form engine's F4 pick goes to whatever pick hook is installed.
void applyPickThroughHook(std::int16_t list, std::int16_t screen, std::int16_t field) {
    if (applyBrowsePick) applyBrowsePick(list, screen, field);
}

}  // namespace

void installBrowseHooks() {
    browseStartKey = moduleBrowseStartKey;
    browseLineText = moduleBrowseLineText;
    applyBrowsePick = moduleApplyBrowsePick;
    formBrowse = browseList;
    formBrowsePick = applyPickThroughHook;
}
