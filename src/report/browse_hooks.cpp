#include "report/browse_hooks.h"

#include "forms/browse.h"
#include "forms/form.h"
#include "records/record_layouts.h"
#include "report/collections.h"
#include "text/packed.h"

namespace {

constexpr std::int16_t BUILDING_LIST = 1;

// The last three digits of the code of the building in the record buffer.
std::string buildingCodeDigits() {
    const std::string digits =
        unpackDigits(std::string(reinterpret_cast<const char*>(BuildingRecord) + BUILDING_CODE, BUILDING_CODE_LENGTH));
    return digits.substr(digits.size() - 3);
}

}  // namespace

std::int16_t moduleBrowseStartKey(std::int16_t, std::string& startKey, std::string& keyPrefix) {
    startKey.clear();
    keyPrefix.clear();
    return 0;
}

std::string moduleBrowseLineText(std::int16_t list) {
    if (list != BUILDING_LIST) return std::string();
    return buildingCodeDigits() + "  " +
           std::string(reinterpret_cast<const char*>(BuildingRecord) + BUILDING_ADDRESS, BUILDING_ADDRESS_LENGTH);
}

void moduleApplyBrowsePick(std::int16_t list, std::int16_t screen, std::int16_t field) {
    if (list != BUILDING_LIST) return;
    storeFieldValue(screen, buildingCodeDigits(), field, 0);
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
