// Browse lists on the in-memory console over real record files: the pages
// shown as the user moves, the title line, the lines skipped, the cache's
// bytes, Escape while records are read, a cache that cannot be written, a
// file held by another process, and how many records a list reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "forms/browse.h"
#include "forms/form.h"
#include "input/console_input.h"
#include "input/field_editor.h"
#include "platform/files.h"
#include "platform/system.h"
#include "record_fixture.h"
#include "records/recordmanager.h"
#include "report/browse_hooks.h"
#include "report/collections.h"
#include "report_fixture.h"
#include "screen/console.h"
#include "text/packed.h"

namespace {

using testing_support::buildingRecord;
using testing_support::ChildProcess;

// The attribute a page row's first inner cell carries when that row is highlighted; snapshot()
// compares each row against it.
constexpr unsigned char HIGHLIGHT = 0x70;  // colour "u": black on light grey
// The text the cache-fault tests look for while the session language is left as the fixture sets
// it; the language test pairs the same text with code CAT.
const char* const CACHE_MESSAGE = "NO ES POT ESCRIURE EL FITXER TEMPORAL DE LA LLISTA";
const char* const LOCK_MESSAGE = "FITXER BLOQUEJAT. ESPEREU UN MOMENT.";

// Every test building gets this address, so a page's rows can be rebuilt from building codes
// alone.
std::string street(int code) { return "CARRER " + std::to_string(code); }

// The line list 1 shows for building `code` with the address street(code).
std::string lineOf(int code) {
    // Eight bytes is enough, because code % 1000 is at most three digits plus the terminator.
    char digits[8];
    // Only the last three digits are kept, zero-padded: 7 gives "007", 25 gives "025" and 1000
    // gives "000". The 3-wide list 1 lines in the last test show the same form.
    std::snprintf(digits, sizeof digits, "%03d", code % 1000);
    return std::string(digits) + "  " + street(code);
}

// What the window shows while the list waits for a key.
struct Snapshot {
    std::vector<std::string> rows;  // page rows, trailing blanks cut
    int highlight = 0;              // the highlighted row, 0 when none
    std::string title;              // the frame's top row, corners included
    // Every screen row as text, with screen row r at index r - 1.
    std::vector<std::string> screen;
    std::string cache;  // Browse.tmp's bytes
};

struct ListRun {
    // The error browseList gives back. In these tests it is 0 after a pick and -1 after a cancel.
    std::int16_t error = 0;
    std::vector<Snapshot> waits;  // one for each key wait, in order
};

// Key groups: the keys of one group are typed together at one wait.
using KeyScript = std::vector<std::vector<KeyCode>>;
// Puts each key in its own group, so every key is typed at its own wait and gets its own snapshot.
KeyScript each(const std::vector<KeyCode>& keys) {
    KeyScript script;
    for (KeyCode k : keys) script.push_back({k});
    return script;
}
// n copies of one key, for example times(3, KC_RIGHT) for three moves right.
std::vector<KeyCode> times(int n, KeyCode k) { return std::vector<KeyCode>(static_cast<std::size_t>(n), k); }
// Joins two key lists. The left one is taken by value, so the caller's list stays as it was.
std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Codes 1 to 255 are queued as characters. Any other code, including 0 and negative values, is
// queued as a scan key made from its high byte; for example 0x4800 queues scan byte 0x48.
void typeKey(KeyCode k) {
    if (k > 0 && k < 256) queueKeyCharacter(static_cast<unsigned char>(k));
    else queueScanKey(static_cast<unsigned char>((static_cast<std::uint16_t>(k) >> 8) & 0xFF));
}

// Fixture for list 1 over the buildings file. Each test builds the file, sets the window and then
// drives browseList through the in-memory console's idle hook.
class BrowseList : public testing_support::RecordFiles {
  protected:
    void SetUp() override {
        // The base fixture's setup runs first, so the record files and the temporary directory
        // exist before list 1 is defined over them.
        RecordFiles::SetUp();
        installBrowseHooks();
        // Two entries, so that list number 1 indexes the entry the tests change; entry 0 is left
        // at its defaults.
        browseDefs.assign(2, BrowseDef{});
        setWindow(3, 10, 14, 47);  // 10 lines of 36 columns
        // The dictionary that every buildings file in these tests is made from. The file's first
        // two bytes are dropped before it is used.
        dictionary = testing_support::readWholeFile(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/ddf/FinquesV.xdf")
                         .substr(2);
        // The read counter starts at zero so that tests can compare absolute read counts.
        recordReadCount = 0;
    }
    void TearDown() override {
        // The hooks and globals are reset before the base teardown. Tests that set the idle,
        // fault, sleep or pick hooks directly depend on this so that nothing carries into the next
        // test.
        setMemoryInputIdleHook(nullptr);
        platform::setFileFaultHook(nullptr);
        browseDefs.clear();
        formScreens.clear();
        browseStartKey = nullptr;
        browseLineText = nullptr;
        applyBrowsePick = nullptr;
        RecordFiles::TearDown();
    }

    void setWindow(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                   const std::string& title = "") {
        // Only list 1 is rewritten. It always browses FILE_FINQUES by key 0, and tests change just
        // the frame and the title.
        BrowseDef& b = browseDefs[1];
        b.dataFile = FILE_FINQUES;
        b.keyNumber = 0;
        b.top = top;
        b.left = left;
        b.bottom = bottom;
        b.right = right;
        b.title = title;
    }
    // The rows inside the frame: for (3, 10, 14, 47) this is 14 - 3 - 1 = 10.
    int pageHeight() const { return browseDefs[1].bottom - browseDefs[1].top - 1; }
    // The columns inside the frame: for (3, 10, 14, 47) this is 47 - 10 - 1 = 36.
    int pageWidth() const { return browseDefs[1].right - browseDefs[1].left - 1; }

    // The buildings file with these records, opened on the module's buffer.
    void makeBuildings(const std::vector<std::string>& records, const std::string& name = "FinquesV") {
        // The file is created on the host path with forward slashes but opened below with a
        // backslash path, as the record manager expects.
        ASSERT_EQ(testing_support::makeRecordFile(hostFile("DADES/" + name + ".dat"), dictionary, records), 0);
        ASSERT_EQ(open(FILE_FINQUES, "DADES\\" + name, BuildingRecord, RECORD_BUFFER_SIZE), 0);
    }
    // Buildings 1 to n, address street(code), loaded in one go.
    void loadBuildings(int n) {
        // The bulk path makes an empty file and then loads all n records through recmanLoad from a
        // raw file. The 9999-building test uses this instead of makeBuildings.
        const std::string path = hostFile("DADES/FinquesV.dat");
        ASSERT_EQ(testing_support::makeRecordFile(path, dictionary, {}), 0);
        std::string raw;
        for (int code = 1; code <= n; ++code) raw += buildingRecord(code, street(code));
        const std::string rawPath = dir.write("buildings.raw", raw);
        // The raw records go to recmanLoad as an open descriptor, which is closed before the count
        // is checked, so a failed assertion does not leave it open.
        const int fd = ::open(rawPath.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::uint64_t loaded = 0, failed = 0;
        EXPECT_EQ(recmanLoad(path.c_str(), fd, &loaded, &failed), 0);
        ::close(fd);
        // Every building must load; a short count would make the later read counts wrong.
        ASSERT_EQ(loaded, static_cast<std::uint64_t>(n));
        openBuildings();
    }
    void openBuildings() { ASSERT_EQ(open(FILE_FINQUES, "DADES\\FinquesV", BuildingRecord, RECORD_BUFFER_SIZE), 0); }
    // Buildings 1 to n are built as a record list and written by makeRecordFile, unlike
    // loadBuildings.
    void numberedBuildings(int n) {
        std::vector<std::string> records;
        for (int code = 1; code <= n; ++code) records.push_back(buildingRecord(code, street(code)));
        makeBuildings(records);
    }

    // Browse.tmp in the test's directory, where list 1 keeps its cache unless session.tempDir
    // points somewhere else.
    std::string cachePath() const { return dir.file("Browse.tmp"); }
    bool cacheExists() const { return ::access(cachePath().c_str(), F_OK) == 0; }

    // Reads the window as it stands at a key wait. The loop covers page rows top+1 to bottom-1.
    // Each row is cut from screen column index b.left for pageWidth() characters; for window (3,
    // 10, 14, 47) that is rows 4 to 13, columns 10 to 45.
    Snapshot snapshot() const {
        const BrowseDef& b = browseDefs[1];
        Snapshot s;
        s.screen = screenText();
        for (int r = b.top + 1; r < b.bottom; ++r) {
            std::string row = s.screen[static_cast<std::size_t>(r - 1)].substr(static_cast<std::size_t>(b.left),
                                                                               static_cast<std::size_t>(pageWidth()));
            // Trailing blanks are cut so rows compare with lineOf() text. A row of only blanks
            // becomes an empty string, which matches the empty strings page() pads with.
            row.erase(row.find_last_not_of(' ') == std::string::npos ? 0 : row.find_last_not_of(' ') + 1);
            s.rows.push_back(row);
            // Only the first highlighted row is recorded, numbered from 1 at the top page row (r -
            // b.top).
            if (s.highlight == 0 &&
                readCell(static_cast<std::int16_t>(r), static_cast<std::int16_t>(b.left + 1)).attribute == HIGHLIGHT)
                s.highlight = r - b.top;
        }
        // The title is the frame's top row from the left corner to the right corner, right - left
        // + 1 characters: 38 for a 36-wide page.
        s.title = s.screen[static_cast<std::size_t>(b.top - 1)].substr(static_cast<std::size_t>(b.left - 1),
                                                                       static_cast<std::size_t>(b.right - b.left + 1));
        // When the file is missing the cache stays empty, so an empty cache file and no cache file
        // look the same here.
        if (cacheExists()) s.cache = testing_support::readWholeFile(cachePath());
        return s;
    }

    // Opens list 1 and types the script, one group a key wait; the screen is
    // noted at every wait. When the script is used up, the in-memory console
    // types Escape.
    ListRun run(const KeyScript& script, std::int16_t list = 1) {
        // The hook takes result and next by reference. That is why it is removed before run
        // returns, so that no later input wait calls into a finished frame.
        ListRun result;
        std::size_t next = 0;
        setMemoryInputIdleHook([&] {
            // The snapshot is taken before any key is typed, so wait k shows the screen that key
            // group k acts on.
            result.waits.push_back(snapshot());
            if (next < script.size())
                for (KeyCode k : script[next++]) typeKey(k);
        });
        // The list's number is passed on as given, so a test could open a list other than 1.
        browseList(list, result.error);
        setMemoryInputIdleHook(nullptr);
        return result;
    }

    // The rows a page shows with lines first..last (codes) and blanks after.
    std::vector<std::string> page(int first, int last) const {
        // A page showing lines first to last, padded with empty rows to the page height. This
        // matches snapshot()'s rows for a page that ends early.
        std::vector<std::string> rows;
        for (int code = first; code <= last; ++code) rows.push_back(lineOf(code));
        rows.resize(static_cast<std::size_t>(pageHeight()));
        return rows;
    }
    // Reads the building code from the first two bytes of the shared record buffer, unpacked as
    // digits. After an Enter this gives the building the list picked.
    static int pickedBuilding() {
        const std::string digits = unpackDigits(std::string(reinterpret_cast<const char*>(BuildingRecord), 2));
        return std::stoi(digits);
    }
    // Finds building `code` by key 0 and returns its record position, which the cache test expects
    // to see stored with each line.
    std::int32_t positionOf(int code) {
        std::int16_t status = -1;
        findByKey(FILE_FINQUES, 0, testing_support::packedBuilding(code), 0, status);
        EXPECT_EQ(status, 0);
        return recordPosition(FILE_FINQUES, 0);
    }

    // Dictionary text read once in SetUp and used for every buildings file the test makes.
    std::string dictionary;
};

// --- Moving about a list of 25 buildings in pages of 10 --------------------

struct PagingCase {
    // Shown by SCOPED_TRACE so a failing case names itself.
    const char* name;
    std::vector<KeyCode> keys;
    int firstLine, lastLine;  // the lines shown at the end
    int highlight;            // the highlighted row then
};

// Every case runs a fresh list over the same 25 buildings. Enter is added as the last group, so
// the last snapshot is the screen Enter acts on.
TEST_F(BrowseList, PagesAndHighlightAsTheUserMoves) {
    numberedBuildings(25);
    const std::vector<KeyCode> down = {KC_DOWN}, up = {KC_UP}, pgDn = {KC_PGDN}, pgUp = {KC_PGUP};
    const PagingCase cases[] = {
        {"the first page", {}, 1, 10, 1},
        {"Down ten times scrolls by one line", times(10, KC_DOWN), 2, 11, 10},
        {"PgDn keeps the highlight's row", pgDn, 11, 20, 1},
        {"PgDn to the end blanks the rest and lifts the highlight", times(7, KC_DOWN) + pgDn + pgDn, 21, 25, 5},
        {"PgDn to the end keeps a row above the end", times(2, KC_DOWN) + pgDn + pgDn, 21, 25, 3},
        {"PgUp from line 11 with the page at line 4", times(12, KC_DOWN) + up + up + pgUp, 1, 10, 1},
        {"PgUp a whole page keeps the row", pgDn + times(3, KC_DOWN) + pgUp, 1, 10, 4},
        {"PgUp on the first page does nothing", times(2, KC_DOWN) + pgUp, 1, 10, 3},
        {"Up on the first line does nothing", up, 1, 10, 1},
        {"Down on the last line does nothing", pgDn + pgDn + times(4, KC_DOWN) + down, 21, 25, 5},
        {"PgDn on the last page does nothing", pgDn + pgDn + pgDn, 21, 25, 1},
        {"Up on the top row scrolls back one line", pgDn + up, 10, 19, 1},
        {"back and forth again over the cache", pgDn + pgDn + pgUp + pgUp + pgDn, 11, 20, 1},
    };
    // Each case is a separate run, because the list removes its cache when it ends.
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ListRun r = run(each(c.keys + std::vector<KeyCode>{KC_ENTER}));
        // One wait for each typed key plus one for Enter: the list never needs the console's
        // Escape here.
        ASSERT_EQ(r.waits.size(), c.keys.size() + 1);
        const Snapshot& s = r.waits.back();
        EXPECT_EQ(s.rows, page(c.firstLine, c.lastLine));
        EXPECT_EQ(s.highlight, c.highlight);
        // Enter picks the highlighted line's building into the record buffer.
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(pickedBuilding(), c.firstLine + c.highlight - 1);
        // The cache is gone once the list ends, whichever key ended it.
        EXPECT_FALSE(cacheExists());
    }
}

// A Down first, so each cancel happens after the highlight has moved and a page has been drawn.
TEST_F(BrowseList, OtherKeysCancelAndLeaveTheScreenAsItWas) {
    numberedBuildings(3);
    // A patterned screen shows whether every cell the list covered gets its old content back.
    fillPattern();
    const std::vector<std::string> before = screenText();
    for (KeyCode k : {KC_ESCAPE, KC_F4, static_cast<KeyCode>('a'), KC_HOME}) {
        SCOPED_TRACE(k);
        ListRun r = run(each({KC_DOWN, k}));
        EXPECT_EQ(r.error, -1);
        EXPECT_EQ(screenText(), before);
        EXPECT_FALSE(cacheExists());
    }
    // The window, colour and lock-mode stacks are checked once after all four runs, so a leak from
    // any one of them would show here.
    EXPECT_EQ(windowDepth, 0);
    EXPECT_EQ(colourStack, "");
    EXPECT_EQ(lockModeStack, "");
}

// Opened from a field whose visit has saved the keys from before it: a
// list left with any key hands the field back its own keys and the save
// slot as they were, so that the visit's end still restores the earlier ones.
TEST_F(BrowseList, LeavingTheListPutsTheWholeExitKeyStateBack) {
    // Escape, Enter and a plain key are tried in turn, covering the cancel path, the pick path and
    // the other-key path.
    numberedBuildings(3);
    for (KeyCode k : {KC_ESCAPE, KC_ENTER, static_cast<KeyCode>('a')}) {
        SCOPED_TRACE(k);
        // Each case starts from a freshly reset editor with two setEditKeys calls, the second one
        // standing for the field visit.
        resetFieldEditor();
        setEditKeys("a", "4700");
        setEditKeys("+ea", "1b,d,3e00,3b00");  // the field visit
        // The state is taken after the visit's keys are set, so the run must hand back exactly the
        // visit's keys and results.
        const EditKeysState before = currentEditKeysState();
        run(each({k}));
        EXPECT_EQ(exitKeys, before.keys);
        EXPECT_EQ(exitResults, before.results);
        // The single saved slot from the visit must still be there after the list.
        EXPECT_EQ(savedEditKeysCount, 1);
        // Ending the visit must bring back the keys set before it, which shows the list left the
        // save slot untouched.
        setEditKeys("-", "");
        EXPECT_EQ(exitKeys, std::string("\x00\x47", 2));
    }
}

// List 1 is opened over 9999 buildings with 20-line pages, paged to the end, paged all the way
// back and then picked. The read counter is noted at every wait.
TEST_F(BrowseList, OpeningReadsOnePageAndTheNextRecordAndGoingBackReadsNothing) {
    loadBuildings(9999);
    setWindow(2, 20, 23, 57);  // 20 lines
    // Picked into a 4-wide field: every building is listed.
    formScreens.assign(2, FormScreen{});
    formScreens[1].fields.assign(2, FormField{});
    formScreens[1].fields[1].width = 4;
    formScreens[1].fields[1].browseList = 1;
    // The number of pages, rounded up: (9999 + 19) / 20 = 500.
    const int pages = (9999 + 19) / 20;
    std::vector<std::int64_t> readsAtWait;
    std::size_t typed = 0;
    setMemoryInputIdleHook([&] {
        readsAtWait.push_back(recordReadCount);
        // Waits 0 to 498 type PgDn, 499 PgDns reaching the last page. Waits 499 to 997 type PgUp
        // back to the first page. Wait 998 types Enter, so there are 999 waits in all.
        if (typed < static_cast<std::size_t>(pages - 1)) typeKey(KC_PGDN);
        else if (typed < static_cast<std::size_t>(2 * (pages - 1))) typeKey(KC_PGUP);
        else if (typed == static_cast<std::size_t>(2 * (pages - 1))) typeKey(KC_ENTER);
        ++typed;
    });
    std::int16_t error = -1;
    recordReadCount = 0;
    browseList(1, error);
    setMemoryInputIdleHook(nullptr);
    ASSERT_EQ(readsAtWait.size(), static_cast<std::size_t>(2 * (pages - 1) + 1));
    EXPECT_EQ(readsAtWait.front(), 21);                                               // D + 1
    // After the last PgDn, 9999 + 1 records have been read in total, with none read twice.
    EXPECT_EQ(readsAtWait[static_cast<std::size_t>(pages - 1)], 9999 + 1);            // the first find and 9,999 steps
    EXPECT_EQ(readsAtWait.back(), readsAtWait[static_cast<std::size_t>(pages - 1)]);  // paging back: none
    EXPECT_EQ(error, 0);
    // The pick after paging back is building 1, the top row of the first page.
    EXPECT_EQ(pickedBuilding(), 1);
    EXPECT_EQ(recordReadCount, 9999 + 2);  // and the pick
}

// --- The title line and horizontal scrolling ---------------------------------

TEST_F(BrowseList, TitleShowsUnderscoresAsBlanksAndBlanksAsTheFrameLine) {
    // The title has a blank at each end and underscores between its words.
    numberedBuildings(2);
    setWindow(3, 10, 14, 47, " EDIFICIS_DE_LA_FINCA ");
    ListRun r = run({});
    ASSERT_EQ(r.waits.size(), 1u);
    // The expected row has 38 characters: a corner, one frame character for the leading blank, the
    // 20 title characters, one for the trailing blank, 14 more frame characters and the other
    // corner.
    EXPECT_EQ(r.waits[0].title,
              "\xC9\xCD"
              "EDIFICIS DE LA FINCA"
              "\xCD" +
                  std::string(14, '\xCD') + "\xBB");
}

struct ScrollCase {
    std::vector<KeyCode> keys;
    // 1-based column of the line shown first.
    int offset;        // first column shown
    char left, right;  // the title's end characters
};

// A 5-wide, 2-row page over 35-character lines. Each Right moves the first column by 8 (1, 9, 17,
// 25, 33) and stops at 33, the last step that still shows text. Left stops at 1.
TEST_F(BrowseList, RightAndLeftMoveByEightColumnsWithTheMarkersInTheTitle) {
    // Lines of 35 characters in a page 5 wide: 30 more than fit.
    const std::string address = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    makeBuildings({buildingRecord(1, address), buildingRecord(2, address)});
    // Window (3, 10, 6, 16) gives 6 - 3 - 1 = 2 rows of 16 - 10 - 1 = 5 columns.
    setWindow(3, 10, 6, 16);
    const char corner = '\xC9', endCorner = '\xBB', moreLeft = '\x11', moreRight = '\x10';
    // The left marker replaces the corner whenever the offset is past 1. The right marker stays
    // until the page reaches column 35: at offset 25 the page shows columns 25 to 29, so the
    // marker is still there; at 33 it shows 33 to 35 and the corner returns.
    const ScrollCase cases[] = {
        {{}, 1, corner, moreRight},
        {{KC_LEFT}, 1, corner, moreRight},
        {{KC_RIGHT}, 9, moreLeft, moreRight},
        {times(3, KC_RIGHT), 25, moreLeft, moreRight},
        {times(4, KC_RIGHT), 33, moreLeft, endCorner},
        {times(6, KC_RIGHT), 33, moreLeft, endCorner},
        {times(2, KC_RIGHT) + std::vector<KeyCode>{KC_LEFT}, 9, moreLeft, moreRight},
        {times(2, KC_RIGHT) + times(2, KC_LEFT), 1, corner, moreRight},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.offset);
        ListRun r = run(each(c.keys));
        const Snapshot& s = r.waits.back();
        for (int row = 0; row < 2; ++row) {
            // Rebuilds each row's full 35-character line, "001  " or "002  " followed by the
            // address.
            std::string line = "00" + std::to_string(row + 1) + "  " + address;
            // At offset 33 substr gives only three characters, because the line ends at column 35.
            std::string shown = line.substr(static_cast<std::size_t>(c.offset - 1), 5);
            shown.erase(shown.find_last_not_of(' ') + 1);
            EXPECT_EQ(s.rows[static_cast<std::size_t>(row)], shown);
        }
        EXPECT_EQ(s.title.front(), c.left);
        EXPECT_EQ(s.title.back(), c.right);
        // With no title, the five columns between the ends are all frame characters.
        EXPECT_EQ(s.title.substr(1, 5), std::string(5, '\xCD'));
    }
}

TEST_F(BrowseList, ATitleLongerThanThePageShowsTheRightMarker) {
    numberedBuildings(1);
    // A 40-character title in a 36-wide window (3, 10, 6, 47) is cut to 36 characters, and the
    // right marker takes the place of the corner.
    setWindow(3, 10, 6, 47, std::string(40, 'T'));
    ListRun r = run({});
    EXPECT_EQ(r.waits.back().title, "\xC9" + std::string(36, 'T') + "\x10");
}

// --- Lines that are empty and lists with nothing to show ---------------------

// The line of a test list: the address alone, empty for a blank one.
std::string addressOnly(std::int16_t) { return std::string(reinterpret_cast<const char*>(BuildingRecord) + 8, 30); }

// Only buildings 2 and 5 have addresses, so the list has two lines, A and D. Down stops on D
// because no line follows it.
TEST_F(BrowseList, RecordsWithEmptyLinesAreSkipped) {
    makeBuildings({buildingRecord(1, ""), buildingRecord(2, "A"), buildingRecord(3, ""), buildingRecord(4, ""),
                   buildingRecord(5, "D"), buildingRecord(6, ""), buildingRecord(7, "")});
    // List 1's line text is replaced by the address alone, so a blank address makes an empty line.
    browseLineText = addressOnly;
    struct Case {
        std::vector<KeyCode> keys;
        int highlight, picked;
    };
    const Case cases[] = {
        {{}, 1, 2},
        {{KC_DOWN}, 2, 5},
        {{KC_DOWN, KC_DOWN}, 2, 5},  // the empty records after D give no line
        {{KC_PGDN}, 1, 2},           // the page holds the whole list
        {{KC_DOWN, KC_UP}, 1, 2},
    };
    for (const Case& c : cases) {
        ListRun r = run(each(c.keys + std::vector<KeyCode>{KC_ENTER}));
        const Snapshot& s = r.waits.back();
        std::vector<std::string> rows = {"A", "D"};
        rows.resize(10);
        EXPECT_EQ(s.rows, rows);
        EXPECT_EQ(s.highlight, c.highlight);
        // Only the two shown lines are cached, each a 10-byte header plus one text byte: 2 × 11 =
        // 22 bytes.
        EXPECT_EQ(s.cache.size(), 2u * (10 + 1));
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(pickedBuilding(), c.picked);
    }
}

// An empty file and a file of blank-address records are tried in turn. Each gets one blank,
// highlighted row; moving does nothing, and Enter cancels.
TEST_F(BrowseList, AListWithoutLinesShowsOneBlankHighlightedLineAndEnterCancels) {
    struct Case {
        const char* name;
        std::vector<std::string> records;
    };
    const Case cases[] = {{"no records", {}}, {"only empty lines", {buildingRecord(1, ""), buildingRecord(2, "")}}};
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int16_t status = 0;
        // The record files are reset before each case. The case then makes its file under its own
        // name, Finques1 or Finques2.
        resetRecordFiles(status);
        makeBuildings(c.records, "Finques" + std::to_string(++made));
        browseLineText = addressOnly;
        ListRun r = run(each({KC_DOWN, KC_PGDN, KC_UP, KC_ENTER}));
        ASSERT_EQ(r.waits.size(), 4u);
        for (const Snapshot& s : r.waits) {
            EXPECT_EQ(s.rows, std::vector<std::string>(10));
            EXPECT_EQ(s.highlight, 1);
            // Either no cache file or an empty one; snapshot() reads both as empty.
            EXPECT_EQ(s.cache, "");
        }
        EXPECT_EQ(r.error, -1);
        EXPECT_FALSE(cacheExists());
    }
}

// --- The cache ------------------------------------------------------------------

TEST_F(BrowseList, TheCacheHoldsEachLineShownWithItsLinkPositionAndText) {
    // Record positions are read before the list runs, because positionOf moves the buildings file.
    numberedBuildings(25);
    std::vector<std::int32_t> positions(26);
    for (int code = 1; code <= 25; ++code) positions[static_cast<std::size_t>(code)] = positionOf(code);
    ListRun r = run(each({KC_PGDN, KC_UP, KC_UP, KC_DOWN}));
    ASSERT_EQ(r.waits.size(), 5u);
    std::string expected;
    std::uint32_t back = 0;
    // Appends the low n bytes of v, least significant first.
    auto le = [](std::string& s, std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    for (int code = 1; code <= 20; ++code) {
        // Each entry starts with 1 + the previous entry's offset, and 0 for the first. Entry 1 (13
        // text bytes) takes 23 bytes, so entry 2 holds 1 and entry 3 holds 24.
        const std::uint32_t here = static_cast<std::uint32_t>(expected.size() + 1);
        le(expected, back, 4);
        le(expected, static_cast<std::uint32_t>(positions[static_cast<std::size_t>(code)]), 4);
        le(expected, static_cast<std::uint32_t>(lineOf(code).size()), 2);
        expected += lineOf(code);
        back = here;
        // After the first ten entries the expected bytes must match the cache as the first page
        // left it.
        if (code == 10) {
            EXPECT_EQ(r.waits[0].cache, expected);  // the first page
        }
    }
    EXPECT_EQ(r.waits[1].cache, expected);
    EXPECT_EQ(r.waits.back().cache, expected);  // going back added nothing
    EXPECT_EQ(r.waits.back().rows, page(9, 18));
    EXPECT_FALSE(cacheExists());
}

// The session's temporary directory is pointed at a second directory, while a Browse.tmp standing
// for another terminal's list sits in the default one.
TEST_F(BrowseList, EachTerminalKeepsItsCacheInItsOwnTemporaryDirectory) {
    numberedBuildings(3);
    testing_support::TempDir other;
    dir.write("Browse.tmp", "another terminal's list");
    // The directory is given with a trailing backslash; the list's cache path is formed from it.
    session.tempDir = other.path() + "\\";
    std::string ours;
    // This hook stays set when the test ends; TearDown clears it. No key is typed, so the
    // console's Escape ends the list.
    setMemoryInputIdleHook([&] { ours = testing_support::readWholeFile(other.path() + "/Browse.tmp"); });
    std::int16_t error = 0;
    browseList(1, error);
    // Three single-digit buildings, each a 10-byte header plus a 13-character line.
    EXPECT_EQ(ours.size(), 3u * 10 + 3 * lineOf(1).size());
    // The default directory's file is not touched.
    EXPECT_EQ(testing_support::readWholeFile(cachePath()), "another terminal's list");
    // The list removes its own cache, in the directory it used, when it ends.
    EXPECT_EQ(::access((other.path() + "/Browse.tmp").c_str(), F_OK), -1);
}

TEST_F(BrowseList, ACacheThatCannotBeCreatedOrWrittenGivesAMessageAndCancels) {
    numberedBuildings(25);
    struct Case {
        const char* name;
        const char* operation;
        // Operations of that kind on Browse.tmp that still succeed before the hook starts failing
        // them.
        int allowed;  // operations of that kind that still succeed
    };
    // The cases' names tie the first write to emptying the file. On that reading, 5 allowed writes
    // let 4 lines through, and 11 let the first page's 10 through, so the failure comes with PgDn.
    const Case cases[] = {
        {"not created", "open", 0},
        {"emptying fails", "write", 0},
        {"full after four lines", "write", 5},
        {"full when paging on", "write", 11},
    };
    fillPattern();
    const std::vector<std::string> before = screenText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int seen = 0;
        // Only operations of the case's kind on Browse.tmp are counted; every other file operation
        // succeeds.
        platform::setFileFaultHook([&](const char* op, const std::string& path) {
            if (path.find("Browse.tmp") == std::string::npos || std::string(op) != c.operation) return 0;
            return ++seen > c.allowed ? static_cast<int>(platform::FILE_IO_ERROR) : 0;
        });
        const int bells = bellCount();
        ListRun r = run(each({KC_PGDN, KC_ENTER}));
        platform::setFileFaultHook(nullptr);
        ASSERT_FALSE(r.waits.empty());
        bool messageShown = false;
        // The last snapshot shows the message while it waits for a key, before the screen is
        // restored.
        for (const std::string& row : r.waits.back().screen)
            if (row.find(CACHE_MESSAGE) != std::string::npos) messageShown = true;
        EXPECT_TRUE(messageShown);
        // Exactly one bell for each failing run.
        EXPECT_EQ(bellCount(), bells + 1);
        EXPECT_EQ(r.error, -1);
        EXPECT_EQ(screenText(), before);
        EXPECT_FALSE(cacheExists());
        EXPECT_EQ(windowDepth, 0);
    }
}

// Failing every open of Browse.tmp gives the message at the first wait. Each session language code
// then selects its own text.
TEST_F(BrowseList, TheCacheMessageInEachLanguage) {
    struct Case {
        const char* code;
        const char* text;
    };
    const Case cases[] = {
        {"SPA", "NO SE PUEDE ESCRIBIR EL FICHERO TEMPORAL DE LA LISTA"},
        {"GLG", "NOM SE PODE ESCREVER O FICHEIRO TEMPOR\xB5RIO DA LISTA"},
        {"OCI", "NON SE P\xE3T ESCRIUER ETH FICH\xD4R TEMPORAU DERA LISTA"},
        {"CAT", CACHE_MESSAGE},
    };
    numberedBuildings(2);
    platform::setFileFaultHook([](const char* op, const std::string& path) {
        // The hook returns 2, a nonzero result, for every open of Browse.tmp; other operations are
        // left alone.
        return path.find("Browse.tmp") != std::string::npos && std::string(op) == "open" ? 2 : 0;
    });
    for (const Case& c : cases) {
        // The language code is the only thing that changes between runs.
        session.languageCode = c.code;
        ListRun r = run({});
        ASSERT_EQ(r.waits.size(), 1u);
        std::string all;
        for (const std::string& row : r.waits[0].screen) all += row;
        EXPECT_NE(all.find(c.text), std::string::npos) << c.code;
    }
}

// --- Escape while the records are read ----------------------------------------

TEST_F(BrowseList, EscapeWhileRecordsAreReadEndsTheListAtTheLastLineRead) {
    // Escape typed while the list reads records ends it at the line just read. The list then waits
    // with only that line shown and Enter picks it. Counts include the pick's read.
    numberedBuildings(25);
    struct Case {
        const char* name;
        bool escapeBeforeOpening;
        KeyScript script;
        std::vector<std::string> rows;
        int picked;
        std::int64_t reads;
    };
    // A page holding a single line followed by blank rows.
    std::vector<std::string> onlyFirst = page(1, 1), onlyEleventh = page(11, 11);
    const Case cases[] = {
        {"typed before the first page", true, each({KC_PGDN, KC_DOWN, KC_ENTER}), onlyFirst, 1, 2 + 1},
        {"typed with PgDn", false, {{KC_PGDN, KC_ESCAPE}, {KC_DOWN}, {KC_ENTER}}, onlyEleventh, 11, 12 + 1},
        {"other keys typed ahead are dropped", false, {{KC_PGDN, 'x', 'y'}, {KC_ENTER}}, page(11, 20), 11, 21 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recordReadCount = 0;
        // The Escape is queued before the list opens, so it is already waiting while the first
        // page is read.
        if (c.escapeBeforeOpening) typeKey(KC_ESCAPE);
        ListRun r = run(c.script);
        // One wait for each group: Enter ends every case before the console needs to type Escape.
        ASSERT_EQ(r.waits.size(), c.script.size());
        EXPECT_EQ(r.waits.back().rows, c.rows);
        EXPECT_EQ(r.waits.back().highlight, 1);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(pickedBuilding(), c.picked);
        EXPECT_EQ(recordReadCount, c.reads);  // with the pick's read
    }
}

// --- A buildings file another process holds -----------------------------------

class BrowseListHeldFile : public BrowseList {
  protected:
    // A bulk load that waits for its input holds the whole file.
    std::unique_ptr<ChildProcess> holdFile() {
        // Starts the qubrec load on the buildings file as a child process. The test relies on it
        // holding the file until it is killed.
        auto load = std::make_unique<ChildProcess>(
            std::vector<std::string>{std::string(LSTCOBRA_BIN_DIR) + "/qubrec", "load", hostFile("DADES/FinquesV.dat")},
            true);
        EXPECT_TRUE(load->started());
        // Another open of the file is refused while the load holds it.
        EXPECT_EQ(testing_support::waitUntilFileHeld(hostFile("DADES/FinquesV.dat")), STATUS_FILE_LOCKED);
        return load;
    }
};

// The held file keeps the list retrying. The sleep hook sees each retry's wait; at the third it
// notes the message row and types Escape.
TEST_F(BrowseListHeldFile, TheListWaitsWithTheLockMessageAndEscapeClosesIt) {
    numberedBuildings(5);
    fillPattern();
    const std::vector<std::string> before = screenText();
    auto holder = holdFile();
    // The random source is fixed at 0.0 so that each retry run takes the same path.
    platform::setRandomHook([] { return 0.0; });
    int waits = 0;
    std::string messageRow;
    platform::setSleepHook([&](int) {
        if (++waits == 3) {
            // Screen row 22 (index 21) is where the test expects the lock message.
            messageRow = screenText()[21];
            typeKey(KC_ESCAPE);
        }
    });
    ListRun r = run({});
    EXPECT_TRUE(r.waits.empty());  // the list never waited for a key
    EXPECT_NE(messageRow.find(LOCK_MESSAGE), std::string::npos) << messageRow;
    EXPECT_EQ(r.error, -1);
    EXPECT_EQ(screenText(), before);
    EXPECT_FALSE(cacheExists());
    EXPECT_EQ(lockModeStack, "");
}

// The holder is killed at the third retry wait. The next attempt opens the file and the list goes
// on as usual.
TEST_F(BrowseListHeldFile, WhenTheFileIsFreeAgainTheListShowsIt) {
    numberedBuildings(5);
    auto holder = holdFile();
    platform::setRandomHook([] { return 0.0; });
    int waits = 0;
    platform::setSleepHook([&](int) {
        if (++waits == 3) holder->kill();
    });
    ListRun r = run(each({KC_DOWN, KC_ENTER}));
    ASSERT_EQ(r.waits.size(), 2u);
    EXPECT_EQ(r.waits[0].rows, page(1, 5));
    // The lock message must be gone by the time the first page waits for a key.
    for (const std::string& row : r.waits[0].screen) EXPECT_EQ(row.find(LOCK_MESSAGE), std::string::npos);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(pickedBuilding(), 2);
}

// --- A list without a data file and the module's hooks --------------------------

TEST_F(BrowseList, AListWithoutADataFileShowsTheCacheItsCallerWroteAndGivesThePick) {
    std::string cache;
    // Writes one cache entry as the list reads it: 4-byte back link and 4-byte value, least
    // significant byte first, then a 2-byte length and the text.
    auto entry = [&](std::uint32_t back, std::uint32_t value, const std::string& text) {
        for (std::uint32_t v : {back, value})
            for (int k = 0; k < 4; ++k) cache += static_cast<char>((v >> (8 * k)) & 0xFF);
        cache += static_cast<char>(text.size() & 0xFF);
        cache += static_cast<char>(text.size() >> 8);
        cache += text;
    };
    entry(0, 7, "PRIMER");
    entry(1, 42, "SEGON");
    // The second entry starts at offset 16 (10 + 6 for PRIMER), so the third entry's back link is
    // 17.
    entry(17, 0, "TERCER");
    dir.write("Browse.tmp", cache);
    // Data file 0 means the list reads no records and shows only the cache written above.
    browseDefs[1].dataFile = 0;
    // Down, Down and Up leave the highlight on SEGON, which Enter picks.
    ListRun r = run(each({KC_DOWN, KC_DOWN, KC_UP, KC_ENTER}));
    ASSERT_EQ(r.waits.size(), 4u);
    std::vector<std::string> rows = {"PRIMER", "SEGON", "TERCER"};
    rows.resize(10);
    EXPECT_EQ(r.waits[0].rows, rows);
    EXPECT_EQ(r.waits[2].highlight, 3);
    EXPECT_EQ(r.error, 0);
    // With no data file, the pick hands out the entry's stored value and text.
    EXPECT_EQ(pickedValue, 42);
    EXPECT_EQ(pickedText, "SEGON");
    EXPECT_FALSE(cacheExists());
}

struct PickCall {
    std::int16_t list, screen, field;
};
// File-scope record of every applyBrowsePick call; the F4 test clears it before use.
std::vector<PickCall> picks;
void notePick(std::int16_t list, std::int16_t screen, std::int16_t field) { picks.push_back({list, screen, field}); }

// List 1 chains to list 2, a copy of list 1 with no data file and no chain. F4 at the first wait
// moves to list 2, and Enter there picks.
TEST_F(BrowseList, F4GoesOnToTheChainedListWithTheExitKeysSavedAndRestored) {
    numberedBuildings(3);
    browseDefs.resize(3);
    browseDefs[1].chainedList = 2;
    browseDefs[2] = browseDefs[1];
    browseDefs[2].dataFile = 0;
    browseDefs[2].chainedList = 0;
    applyBrowsePick = notePick;
    picks.clear();
    // The edit keys are first set with "e" and then with "a", and the result is saved in
    // keysBefore. The list must hand back exactly these keys.
    setEditKeys("e", "");
    setEditKeys("a", "4700");
    const std::string keysBefore = exitKeys;
    std::vector<std::string> keysAtWait;
    std::vector<bool> cacheAtWait;
    int waits = 0;
    setMemoryInputIdleHook([&] {
        keysAtWait.push_back(exitKeys);
        cacheAtWait.push_back(cacheExists());
        // F4 at the first wait, Enter at every wait after it.
        typeKey(++waits == 1 ? KC_F4 : KC_ENTER);
    });
    std::int16_t error = -1;
    browseList(1, error);
    setMemoryInputIdleHook(nullptr);
    // The chained list has no data file and nobody wrote it a cache: one
    // empty line, picked with Enter.
    ASSERT_EQ(keysAtWait.size(), 2u);
    const std::string listKeys = std::string("\x0D\x00\x1B\x00\x00\x48\x00\x50\x00\x49\x00\x51\x00\x4B\x00\x4D", 16);
    // In list 1, which has a chained list, the exit keys are the list's own keys plus two more
    // bytes. List 2 has no chain and gets only the list's own keys.
    EXPECT_EQ(keysAtWait[0], listKeys + std::string("\x00\x3E", 2));
    EXPECT_EQ(keysAtWait[1], listKeys);
    EXPECT_EQ(exitKeys, keysBefore);
    // The cache file is present at both waits, in the first list and in the chained one.
    EXPECT_EQ(cacheAtWait, (std::vector<bool>{true, true}));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(pickedValue, 0);
    EXPECT_EQ(pickedText, "");
    ASSERT_EQ(picks.size(), 1u);
    // Only the chained list's pick reaches the pick hook, with screen 0 and field 0.
    EXPECT_EQ(picks[0].list, 2);
    EXPECT_EQ(picks[0].screen, 0);
    EXPECT_EQ(picks[0].field, 0);
    EXPECT_FALSE(cacheExists());
    EXPECT_EQ(windowDepth, 0);
}

// The list hands out only buildings the picking fields hold: with 3-wide
// fields, 1000 and up would reach the field cut into another code (2345 as
// 345), so the list ends at 999; with 4-wide fields they are listed.
TEST_F(BrowseList, TheBuildingLineAndThePickOfList1) {
    // Buildings 12 and 999 fit three digits; buildings 1000 and 2345 need four.
    makeBuildings({buildingRecord(12, "Pl. Major, 3"), buildingRecord(999, "C/ Nou, 9"),
                   buildingRecord(1000, "C/ Vell, 1"), buildingRecord(2345, "Av. Diagonal, 640")});
    struct Case {
        std::int16_t width;
        std::vector<std::string> lines;  // the list's lines, in order
        std::vector<std::string> stored;  // what picking each stores
        std::string prefix;               // the key the list ends after
    };
    // With 3-wide fields the list stops after key 0999, passed back as the packed prefix. With
    // 4-wide fields there is no prefix and all four buildings are listed.
    const Case cases[] = {
        {3, {"012  Pl. Major, 3", "999  C/ Nou, 9"}, {"012", "999"}, packDigits("0999")},
        {4,
         {"0012  Pl. Major, 3", "0999  C/ Nou, 9", "1000  C/ Vell, 1", "2345  Av. Diagonal, 640"},
         {"0012", "0999", "1000", "2345"},
         ""},
    };
    for (const Case& c : cases) {
        formScreens.assign(2, FormScreen{});
        // Fields 1 to 4 are used (fieldCount 4); only fields 3 and 4 are picking fields for list
        // 1.
        formScreens[1].fields.assign(5, FormField{});
        formScreens[1].fieldCount = 4;
        for (FormField& f : formScreens[1].fields) {
            f.width = c.width;
            f.type = FIELD_TYPE_NUMBER;
            f.value = std::string(static_cast<std::size_t>(c.width), ' ');
        }
        formScreens[1].fields[3].browseList = formScreens[1].fields[4].browseList = 1;
        for (std::size_t pick = 0; pick < c.lines.size(); ++pick) {
            ListRun r = run(each(times(static_cast<int>(pick), KC_DOWN) + std::vector<KeyCode>{KC_ENTER}));
            std::vector<std::string> shown(r.waits[0].rows.begin(),
                                           r.waits[0].rows.begin() + static_cast<long>(c.lines.size()));
            EXPECT_EQ(shown, c.lines) << c.width;
            EXPECT_EQ(r.waits[0].rows[c.lines.size()], "") << c.width;
            ASSERT_EQ(r.error, 0);
            // Whatever building the pick left in the record buffer, list 1's line text must begin
            // with the line shown for it.
            EXPECT_EQ(moduleBrowseLineText(1).substr(0, c.lines[pick].size()), c.lines[pick]);
            // Lists other than 1 get no line text.
            EXPECT_EQ(moduleBrowseLineText(2), "");
            moduleApplyBrowsePick(1, 1, 3);
            // Picking stores the building code as digits filling the field's width, so 12 becomes
            // "012" or "0012".
            EXPECT_EQ(formScreens[1].fields[3].value, c.stored[pick]) << c.width << " " << pick;
            moduleApplyBrowsePick(2, 1, 4);  // other lists change nothing
            EXPECT_EQ(formScreens[1].fields[4].value, std::string(static_cast<std::size_t>(c.width), ' '));
        }
        std::string start = "x", prefix = "y";
        // The start key is cleared ("x" becomes "") and the prefix set from the field width, with
        // result 0.
        EXPECT_EQ(moduleBrowseStartKey(1, start, prefix), 0);
        EXPECT_EQ(start, "");
        EXPECT_EQ(prefix, c.prefix);
    }
    // A building the fields cannot hold that reaches the pick all the same is
    // refused with a beep, never stored cut.
    std::int16_t status = -1;
    // Building 2345 is loaded into the buffer directly, without the list that would have stopped
    // at 999.
    findByKey(FILE_FINQUES, 0, testing_support::packedBuilding(2345), 0, status);
    ASSERT_EQ(status, 0);
    // The comma sets both width and value on each field.
    for (FormField& f : formScreens[1].fields) f.width = 3, f.value = "   ";
    const int bells = bellCount();
    // A building wider than the fields gets no line.
    EXPECT_EQ(moduleBrowseLineText(1), "");
    moduleApplyBrowsePick(1, 1, 3);
    EXPECT_EQ(formScreens[1].fields[3].value, "   ");
    // The refused pick rings the bell exactly once.
    EXPECT_EQ(bellCount() - bells, 1);
}

}  // namespace
