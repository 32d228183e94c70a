// Browse lists: a framed pop-up listing the records of a data file in the
// order of one of its keys, read lazily and cached in Browse.tmp in the
// session's tempDir, from which the user picks one line.
#pragma once
#include <cstdint>
#include <string>

// The name of the list cache, after the session's tempDir.
extern const char* const BROWSE_CACHE_FILE;

// Results of a list without a data file.
extern std::int32_t pickedValue;
extern std::string pickedText;

// The module's hooks, installed at start-up; the list machinery knows
// nothing of what it lists.
// status 0 to go on; the start key and the key prefix (both may be empty).
using BrowseStartKeyProcedure = std::int16_t (*)(std::int16_t list, std::string& startKey,
                                                 std::string& keyPrefix);
// The display line of the record in the file's record buffer ("" skips it).
using BrowseLineTextProcedure = std::string (*)(std::int16_t list);
// What a pick does to the form.
using BrowsePickProcedure = void (*)(std::int16_t list, std::int16_t screen, std::int16_t field);
extern BrowseStartKeyProcedure browseStartKey;
extern BrowseLineTextProcedure browseLineText;
extern BrowsePickProcedure applyBrowsePick;

// Opens list `list` (a browse record of the form). error 0: a line was
// picked; -1: cancelled; any other value: the status of reading the pick.
void browseList(std::int16_t list, std::int16_t& error);
