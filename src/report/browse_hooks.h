// What this module's browse lists show and what a pick does: list 1 lists
// the buildings file, one line a building (its code in as many digits as the
// building fields hold, three on this module's form, two blanks, its
// address), and a pick puts the code into the field. Buildings whose code
// the fields cannot hold (1000 and up for three digits) are not listed.
#pragma once
#include <cstdint>
#include <string>

std::int16_t moduleBrowseStartKey(std::int16_t list, std::string& startKey, std::string& keyPrefix);
std::string moduleBrowseLineText(std::int16_t list);
void moduleApplyBrowsePick(std::int16_t list, std::int16_t screen, std::int16_t field);

// Installs the three into the list machinery (forms/browse.h) and the list
// into the form engine's F4 (forms/form.h); done at start-up.
void installBrowseHooks();
