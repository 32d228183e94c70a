// Browse lists: a framed pop-up listing the records of a data file in the
// order of one of its keys, read lazily and cached in Browse.tmp in the
// session's tempDir, from which the user picks one line.
#pragma once
#include <cstdint>
#include <string>

#include "input/keys.h"
#include "platform/files.h"

// The name of the list cache, after the session's tempDir.
extern const char* const BROWSE_CACHE_FILE;

// Results of a list without a data file.
extern std::int32_t pickedValue;
extern std::string pickedText;

// The module's hooks, installed at start-up; the list machinery knows
// nothing of what it lists.
// status 0 to go on; the start key and the key prefix (both may be empty).
using BrowseStartKeyProcedure = std::int16_t (*)(std::int16_t list, std::string& startKey, std::string& keyPrefix);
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

// One line of the list cache: a 10-byte header (back link, record position,
// text length; 32, 32 and 16-bit little-endian) and the text.
constexpr std::int32_t BROWSE_ENTRY_HEADER = 10;
struct BrowseEntry {
    std::int32_t backLink = 0;        // cache position of the line before; 0 for the first
    std::int32_t recordPosition = 0;  // in the data file; 0 when none
    std::string text;                 // code page 850, no trailing blanks
};

// The state of one open list. Cache positions are 1-based byte offsets.
struct BrowseState {
    std::int16_t list = 0;
    std::int16_t dataFile = 0;
    std::int16_t keyNumber = 0;
    std::string title;
    std::int16_t pageHeight = 0;  // lines shown (D)
    std::int16_t pageWidth = 0;   // columns shown (H)
    std::string startKey;
    std::string keyPrefix;

    platform::File cache;
    std::string cachePath;           // system form
    std::int64_t cacheSize = 0;      // bytes in the cache
    std::int64_t cachePosition = 1;  // where the next line is read

    BrowseEntry current;
    std::int64_t currentPosition = 1;
    std::int64_t pageStart = 1;
    std::int64_t afterPage = 0;  // 0: the page's last line is the list's last
    std::int16_t highlightRow = 1;
    std::int16_t columnOffset = 1;  // 1, 9, 17, ...
    std::int16_t overflow = 0;
    bool started = false;
    bool exhausted = false;
    std::int64_t lastWritten = 0;
    bool atFirst = true;
    bool atLast = false;
    bool cacheFailed = false;     // the cache could not be written or read
    bool readingGivenUp = false;  // Escape while waiting for a locked file
};

// The steps of browseList, for the list loop and for tests: the page drawn
// from a cache position, the title line, and one key (false: the key ends
// the list).
void drawBrowsePage(BrowseState& state, std::int64_t from);
void drawBrowseTitle(const BrowseState& state);
bool browseKey(BrowseState& state, KeyCode key);
