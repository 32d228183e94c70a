#include "forms/browse.h"

#include <algorithm>
#include <limits>

#include "forms/form.h"
#include "input/field_editor.h"
#include "platform/byte_order.h"
#include "platform/tempfiles.h"
#include "records/access.h"
#include "records/recordui.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/module_texts.h"

const char* const BROWSE_CACHE_FILE = "Browse.tmp";

std::int32_t pickedValue = 0;
std::string pickedText;

BrowseStartKeyProcedure browseStartKey = nullptr;
BrowseLineTextProcedure browseLineText = nullptr;
BrowsePickProcedure applyBrowsePick = nullptr;

namespace {

// Frame characters of the title line (code page 850) and the two markers
// that say more text lies to the left or to the right.
constexpr char TITLE_LEFT_CORNER = '\xC9';
constexpr char TITLE_RIGHT_CORNER = '\xBB';
constexpr char TITLE_FRAME_LINE = '\xCD';
constexpr char MORE_ON_THE_LEFT = '\x11';   // U+25C4
constexpr char MORE_ON_THE_RIGHT = '\x10';  // U+25BA
constexpr std::int16_t COLUMN_STEP = 8;
constexpr std::int16_t MESSAGE_ROW = 24;

std::string withoutTrailingBlanks(std::string text) {
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// Writes the line's columns from the column offset, as many as the page is
// wide, at a row of the window.
void showLine(const BrowseState& state, std::int16_t row, const std::string& text) {
    locateInWindow(row, 1);
    std::string shown;
    const std::size_t from = static_cast<std::size_t>(state.columnOffset - 1);
    if (from < text.size()) shown = text.substr(from, static_cast<std::size_t>(state.pageWidth));
    print(shown);
    printBlanks(static_cast<std::int16_t>(state.pageWidth - static_cast<std::int16_t>(shown.size())));
}

void blankRow(const BrowseState& state, std::int16_t row) {
    locateInWindow(row, 1);
    printBlanks(state.pageWidth);
}

// The entry at a cache position; false when nothing sound is stored there.
bool readEntryAt(BrowseState& state, std::int64_t position, BrowseEntry& entry, std::int64_t& next) {
    if (position < 1 || position - 1 + BROWSE_ENTRY_HEADER > state.cacheSize) return false;
    unsigned char header[BROWSE_ENTRY_HEADER];
    std::size_t got = 0;
    if (platform::readAt(state.cache, position - 1, header, sizeof header, &got) != 0 || got != sizeof header)
        return false;
    const std::int32_t backLink = getInt32(header);
    const auto length = getInt16(header + 8);
    if (length < 0 || position - 1 + BROWSE_ENTRY_HEADER + length > state.cacheSize) return false;
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length > 0 &&
        (platform::readAt(state.cache, position - 1 + BROWSE_ENTRY_HEADER, text.data(), text.size(), &got) != 0 ||
         got != text.size()))
        return false;
    // A link must lead back; anything else is taken as the first line, so
    // that a damaged cache can never send the moves round in a circle.
    entry.backLink = (backLink >= 1 && backLink < position) ? backLink : 0;
    entry.recordPosition = getInt32(header + 4);
    entry.text = std::move(text);
    next = position + BROWSE_ENTRY_HEADER + length;
    return true;
}

// Appends a line to the cache; false when it could not be written.
bool appendEntry(BrowseState& state, std::int32_t recordPosition, const std::string& text) {
    const std::int64_t length =
        std::min<std::int64_t>(static_cast<std::int64_t>(text.size()), std::numeric_limits<std::int16_t>::max());
    if (state.cacheSize + BROWSE_ENTRY_HEADER + length >= std::numeric_limits<std::int32_t>::max()) return false;
    std::string bytes(BROWSE_ENTRY_HEADER, '\0');
    putUint32(bytes, 0, static_cast<std::uint32_t>(state.lastWritten));
    putUint32(bytes, 4, static_cast<std::uint32_t>(recordPosition));
    putUint16(bytes, 8, static_cast<std::uint32_t>(length));
    bytes.append(text, 0, static_cast<std::size_t>(length));
    if (platform::writeAt(state.cache, state.cacheSize, bytes.data(), bytes.size()) != 0) return false;
    const std::int64_t position = state.cacheSize + 1;
    state.current.backLink = static_cast<std::int32_t>(state.lastWritten);
    state.current.recordPosition = recordPosition;
    state.current.text = bytes.substr(BROWSE_ENTRY_HEADER);
    state.cacheSize += static_cast<std::int64_t>(bytes.size());
    state.lastWritten = position;
    state.currentPosition = position;
    state.cachePosition = state.cacheSize + 1;
    return true;
}

// Whether the record in the file's buffer lies past the key prefix.
bool pastPrefix(const BrowseState& state) {
    if (state.keyPrefix.empty()) return false;
    std::string key = currentKeyText(state.dataFile);
    key.resize(std::min(key.size(), state.keyPrefix.size()));
    return keyCompareText(key, state.dataFile) > state.keyPrefix;
}

// Reads records until one gives a line, appends it and fetches the record
// after it. False when no line was appended.
bool readNextRecordLine(BrowseState& state) {
    lockWaitGivenUp = false;
    std::int16_t status = 0;
    if (!state.started) {
        state.started = true;
        findByKey(state.dataFile, state.keyNumber, state.startKey, 1, status);
        if (!state.keyPrefix.empty()) state.keyPrefix = keyCompareText(state.keyPrefix, state.dataFile);
        if (status != 0 || pastPrefix(state)) state.exhausted = true;
    }
    bool appended = false;
    while (!state.exhausted && !appended && !lockWaitGivenUp) {
        const std::string line = withoutTrailingBlanks(browseLineText ? browseLineText(state.list) : std::string());
        if (!line.empty()) {
            if (!appendEntry(state, recordPosition(state.dataFile, 0), line)) {
                state.cacheFailed = true;
                state.exhausted = true;
                break;
            }
            appended = true;
        }
        stepRecords(state.dataFile, 1, status);
        if (status != 0 || pastPrefix(state)) {
            state.exhausted = true;
        } else {
            // Escape typed while the records are read ends the list here;
            // anything else typed ahead is dropped.
            KeyCode code = 0;
            std::int16_t button = 0, row = 0, column = 0;
            pollKey(code, button, row, column);
            if (code == KC_ESCAPE) state.exhausted = true;
        }
    }
    if (lockWaitGivenUp) {
        state.readingGivenUp = true;
        state.exhausted = true;
    }
    lockWaitGivenUp = false;
    return appended;
}

// Reads the line at the cache position into the current entry: from the
// cache when it is there, else from the data file. When there is no further
// line the current entry stays as it was (the list ends on it). True when a
// line was read.
bool readNextLine(BrowseState& state) {
    const std::int64_t p = state.cachePosition;
    bool got = false;
    if (p - 1 < state.cacheSize) {
        BrowseEntry entry;
        std::int64_t next = 0;
        if (readEntryAt(state, p, entry, next)) {
            state.current = std::move(entry);
            state.currentPosition = p;
            state.cachePosition = next;
            got = true;
        } else {
            // What follows cannot be read: the list ends before it.
            state.cacheSize = p - 1;
            state.exhausted = true;
            if (state.dataFile > 0) state.cacheFailed = true;
        }
    } else if (!state.exhausted && state.dataFile > 0) {
        got = readNextRecordLine(state);
    }
    state.atFirst = state.current.backLink == 0;
    state.atLast = state.cachePosition - 1 >= state.cacheSize && state.exhausted;
    return got;
}

std::int16_t moveForward(BrowseState& state, std::int16_t lines) {
    std::int16_t moved = 0;
    // The cache stands just after the current entry.
    while (moved < lines && !state.atLast) {
        if (!readNextLine(state)) break;
        ++moved;
    }
    return moved;
}

std::int16_t moveBack(BrowseState& state, std::int16_t lines) {
    std::int16_t moved = 0;
    while (moved < lines) {
        if (state.current.backLink == 0) {
            state.atFirst = true;
            break;
        }
        state.cachePosition = state.current.backLink;
        if (!readNextLine(state)) break;
        ++moved;
    }
    return moved;
}

// The cache position of the line after the one at position, or 0.
std::int64_t lineAfter(BrowseState& state, std::int64_t position) {
    BrowseEntry entry;
    std::int64_t next = 0;
    return readEntryAt(state, position, entry, next) ? next : 0;
}

std::int32_t backLinkAt(BrowseState& state, std::int64_t position) {
    BrowseEntry entry;
    std::int64_t next = 0;
    return readEntryAt(state, position, entry, next) ? entry.backLink : 0;
}

void showCacheFailure(const BrowseState& state) {
    showRecordMessage(moduleText(TEXT_BROWSE_CACHE_NOT_WRITTEN) + platform::shownPath(state.cachePath), MESSAGE_ROW);
    waitForKeyAfterBell();
    removeRecordMessage();
}

bool windowFitsScreen(const BrowseDef& def) {
    return def.top >= 1 && def.left >= 1 && def.bottom <= screenRows() && def.right <= screenColumns() &&
           def.top <= def.bottom && def.left <= def.right;
}

}  // namespace

void drawBrowseTitle(const BrowseState& state) {
    setColour("+n");
    locateInWindow(0, 0);
    std::string line(1, state.columnOffset == 1 ? TITLE_LEFT_CORNER : MORE_ON_THE_LEFT);
    const std::size_t from = static_cast<std::size_t>(state.columnOffset - 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.pageWidth); ++i) {
        const std::size_t at = from + i;
        char c = at < state.title.size() ? state.title[at] : TITLE_FRAME_LINE;
        if (c == '_') c = ' ';
        else if (c == ' ') c = TITLE_FRAME_LINE;
        line += c;
    }
    const bool moreOnTheRight =
        state.columnOffset <= state.overflow || state.title.size() > from + static_cast<std::size_t>(state.pageWidth);
    line += moreOnTheRight ? MORE_ON_THE_RIGHT : TITLE_RIGHT_CORNER;
    print(line);
    setColour("-");
}

void drawBrowsePage(BrowseState& state, std::int64_t from) {
    const std::int64_t saved = state.currentPosition;
    const std::int16_t overflowBefore = state.overflow;
    state.cachePosition = from;
    state.pageStart = from;
    for (std::int16_t r = 1; r <= state.pageHeight; ++r) {
        const bool got = readNextLine(state);
        if (got) {
            showLine(state, r, state.current.text);
            const int length = static_cast<int>(state.current.text.size());
            state.overflow = static_cast<std::int16_t>(std::max<int>(state.overflow, length - state.pageWidth));
        }
        if (!got || state.atLast) {
            // The list ends on this row (or, when nothing more came, on the
            // row before): the highlight cannot stand below it.
            const std::int16_t lastRow = got ? r : std::max<std::int16_t>(1, static_cast<std::int16_t>(r - 1));
            if (state.highlightRow > lastRow) state.highlightRow = lastRow;
            for (std::int16_t b = got ? static_cast<std::int16_t>(r + 1) : r; b <= state.pageHeight; ++b)
                blankRow(state, b);
            state.atLast = true;
            break;
        }
    }
    state.afterPage = state.atLast ? 0 : state.cachePosition;
    state.cachePosition = saved;
    readNextLine(state);
    // Longer lines came into view: the title's right marker says so.
    if (state.overflow != overflowBefore) drawBrowseTitle(state);
}

bool browseKey(BrowseState& state, KeyCode key) {
    switch (key) {
        case KC_LEFT:
            if (state.columnOffset > 1) {
                state.columnOffset = static_cast<std::int16_t>(state.columnOffset - COLUMN_STEP);
                drawBrowseTitle(state);
                drawBrowsePage(state, state.pageStart);
            }
            return true;
        case KC_RIGHT:
            if (state.columnOffset <= state.overflow) {
                state.columnOffset = static_cast<std::int16_t>(state.columnOffset + COLUMN_STEP);
                drawBrowseTitle(state);
                drawBrowsePage(state, state.pageStart);
            }
            return true;
        case KC_UP:
            if (!state.atFirst && moveBack(state, 1) == 1) {
                if (state.highlightRow > 1) --state.highlightRow;
                else drawBrowsePage(state, state.currentPosition);
            }
            return true;
        case KC_DOWN:
            if (!state.atLast && moveForward(state, 1) == 1) {
                if (state.highlightRow < state.pageHeight) {
                    ++state.highlightRow;
                } else {
                    const std::int64_t second = lineAfter(state, state.pageStart);
                    drawBrowsePage(state, second > 0 ? second : state.currentPosition);
                }
            }
            return true;
        case KC_PGUP:
            if (state.pageStart != 1) {
                moveBack(state, state.pageHeight);
                std::int64_t start = state.pageStart;
                std::int16_t left = state.pageHeight;
                while (left > 0) {
                    const std::int32_t back = backLinkAt(state, start);
                    if (back == 0) break;
                    start = back;
                    --left;
                }
                if (left > 0)
                    state.highlightRow =
                        std::max<std::int16_t>(1, static_cast<std::int16_t>(state.highlightRow - left));
                drawBrowsePage(state, start);
            }
            return true;
        case KC_PGDN:
            if (state.afterPage != 0) {
                const std::int64_t next = state.afterPage;
                if (moveForward(state, state.pageHeight) > 0) drawBrowsePage(state, next);
                else state.afterPage = 0;
            }
            return true;
        default: return false;
    }
}

void browseList(std::int16_t list, std::int16_t& error) {
    error = -1;
    if (list < 1 || static_cast<std::size_t>(list) >= browseDefs.size()) return;
    const BrowseDef def = browseDefs[static_cast<std::size_t>(list)];

    if (def.searchScreen > 0) {
        std::int16_t screen = def.searchScreen;
        KeyCode code = 0;
        if (runForm(screen, 0, 0, code) == KC_ESCAPE) return;
    }
    BrowseState state;
    error = browseStartKey ? browseStartKey(list, state.startKey, state.keyPrefix) : 0;
    if (error != 0) return;
    error = -1;
    state.list = list;
    state.dataFile = def.dataFile;
    state.keyNumber = def.keyNumber;
    state.title = def.title;
    state.pageHeight = static_cast<std::int16_t>(def.bottom - def.top - 1);
    state.pageWidth = static_cast<std::int16_t>(def.right - def.left - 1);
    state.cachePath = session.tempDir + BROWSE_CACHE_FILE;
    if (state.pageHeight < 1 || state.pageWidth < 1) return;

    std::int16_t status = 0;
    if (def.dataFile > 0) setLockMode(def.dataFile, "+d", status);
    setColour("+n");
    if (!pushWindow(def.top, def.left, def.bottom, def.right)) {
        setColour("-");
        if (def.dataFile > 0) setLockMode(def.dataFile, "-", status);
        // A window that fits the screen and still cannot be saved: the
        // temporary directory cannot be written, which the cache needs too.
        if (windowFitsScreen(def)) showCacheFailure(state);
        return;
    }
    drawWindowFrame(FRAME_DOUBLE);
    setColour("h");
    // The list's "-" alone would leave the field it was opened from with the
    // keys from before that field: the whole state is put back instead.
    const EditKeysState editKeys = currentEditKeysState();
    setEditKeys("+ea", "d,1b,4800,5000,4900,5100,4b00,4d00");
    if (def.chainedList > 0) setEditKeys("a", "3e00");

    bool cacheOpen = platform::openFile(state.cache, state.cachePath, platform::ACCESS_READ_WRITE,
                                        platform::SHARE_READ_WRITE) == platform::FILE_OK;
    if (cacheOpen) {
        // Removed on every way out, an ending signal included.
        platform::registerTemporaryFile(state.cachePath);
        if (def.dataFile > 0) cacheOpen = platform::truncateFile(state.cache, 0) == platform::FILE_OK;
        else cacheOpen = platform::fileSize(state.cache, &state.cacheSize) == platform::FILE_OK;
    }
    state.exhausted = def.dataFile <= 0;
    state.cacheFailed = !cacheOpen;

    KeyCode key = 0;
    if (!state.cacheFailed) {
        drawBrowseTitle(state);
        drawBrowsePage(state, 1);
        for (;;) {
            if (state.cacheFailed || state.readingGivenUp) {
                key = 0;
                break;
            }
            setColour("u");
            showLine(state, state.highlightRow, state.current.text);
            key = waitKey();
            setColour("h");
            showLine(state, state.highlightRow, state.current.text);
            if (!browseKey(state, key)) break;
        }
    }

    if (key == KC_ENTER) {
        if (def.dataFile <= 0) {
            pickedValue = state.current.recordPosition;
            pickedText = state.current.text;
            error = 0;
        } else if (state.current.recordPosition != 0) {
            error = static_cast<std::int16_t>(recordPosition(def.dataFile, state.current.recordPosition));
        }
    }
    if (platform::isOpen(state.cache)) platform::closeFile(state.cache);
    platform::deleteFile(state.cachePath);
    platform::unregisterTemporaryFile(state.cachePath);
    if (state.cacheFailed) showCacheFailure(state);

    if (key == KC_F4 && def.chainedList > 0) {
        browseList(def.chainedList, error);
        if (error == 0 && applyBrowsePick) applyBrowsePick(def.chainedList, 0, 0);
    }
    setEditKeys("-", "");
    restoreEditKeysState(editKeys);
    popWindow();
    setColour("-");
    if (def.dataFile > 0) setLockMode(def.dataFile, "-", status);
}
