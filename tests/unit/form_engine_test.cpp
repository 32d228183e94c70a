// The form engine on the in-memory console with the field editor: moves
// between fields, dates and numbers stored by type, the report's check of
// the ranges and its confirmation, continuation screens, clicks, and what
// the screen shows.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "form_fixture.h"
#include "forms/form.h"
#include "input/console_input.h"
#include "input/field_editor.h"
#include "memory_screen.h"
#include "report/collections.h"
#include "report/report_form.h"
#include "text/dates.h"
#include "text/packed.h"

using namespace testing_support;

namespace {

// A key to queue: a code of keys.h, a typed text, or a click at a screen cell.
struct Key {
    // code is 0 for texts and clicks; queueKey checks clickRow first, then text, and sends code
    // only when both are unset.
    KeyCode code = 0;
    std::string text;
    std::int16_t clickRow = 0, clickColumn = 0;
    Key(KeyCode c) : code(c) {}                // NOLINT: tables read better without the type
    // Typed text: each of its bytes is queued as a character.
    Key(const char* t) : text(t) {}            // NOLINT
};
// Built on the KeyCode constructor with code 0; the row must be nonzero for queueKey to send a
// click.
Key click(std::int16_t row, std::int16_t column) {
    Key k(KeyCode(0));
    k.clickRow = row;
    k.clickColumn = column;
    return k;
}

// Codes of 256 and up send only their high byte as a scan key; the uint16 cast keeps negative
// codes in that branch.
void queueKey(const Key& k) {
    if (k.clickRow != 0) {
        queueMouseRelease(1, k.clickRow, k.clickColumn);
    } else if (!k.text.empty()) {
        for (unsigned char c : k.text) queueKeyCharacter(c);
    } else {
        const auto u = static_cast<std::uint16_t>(k.code);
        if (u < 256) queueKeyCharacter(static_cast<unsigned char>(u));
        else queueScanKey(static_cast<unsigned char>(u >> 8));
    }
}

// Short names keep the case tables narrow; the last three name codes that the form treats as keys
// that change nothing, not as clicks.
const KeyCode ESC = KC_ESCAPE, ENTER = KC_ENTER, TAB = KC_TAB, UP = KC_UP, DOWN = KC_DOWN, CY = KC_CTRL_Y,
              PGUP = KC_PGUP, PGDN = KC_PGDN, F1 = KC_F1, F2 = KC_F2, F4 = KC_F4, F10 = KC_F10,
              SHIFT_TAB = KC_SHIFT_TAB, F11 = KC_F11, F12 = KC_F12, SHIFT_F11 = static_cast<KeyCode>(0x8700),
              CTRL_F12 = static_cast<KeyCode>(0x8A00), ALT_F12 = static_cast<KeyCode>(0x8C00);

class FormEngine : public MemoryScreen {
protected:
    // Sets up the session the report form reads: a root in the temporary directory, the CAT
    // language, a session date that blank date fields take, the menu title drawn as the screen's
    // title, cleared report parameters and checkReportForm as the form's check.
    void SetUp() override {
        MemoryScreen::SetUp();
        resetForms();
        resetFieldEditor();
        setInsertMode(false);
        session.rootDir = dir.path() + "/";
        session.languageCode = "CAT";
        session.sessionDate = parseDate("15/03/2024");
        session.menuTitle = " FINQUES DEMO ";
        session.menuName = "";
        reportParams = ReportParams();
        formCheck = checkReportForm;
        useForm(joinFormLines(reportFormLines()));
    }
    void TearDown() override {
        // Callbacks and the session are global, so they are cleared and no later test runs with
        // this test's hooks or data.
        formCheck = nullptr;
        formBrowse = nullptr;
        formBrowsePick = nullptr;
        resetForms();
        resetFieldEditor();
        setMemoryInputIdleHook(nullptr);
        session = Session();
        MemoryScreen::TearDown();
    }
    void useForm(const std::string& text, bool startValues = true) {
        // Reloads from scratch; with startValues false every field stays blank, as the
        // continuation form's cases expect.
        resetForms();
        std::int16_t status = -1;
        std::string message;
        // Any status but FORM_LOADED fails with the parser's message.
        parseFormText(text, "F", status, &message);
        ASSERT_EQ(status, FORM_LOADED) << message;
        if (startValues) setFormStartValues();
    }
    // Runs a screen with the keys queued; idle escapes count the keys the
    // run asked for beyond them.
    KeyCode run(const std::vector<Key>& keys, std::int16_t screen = 1, std::int16_t leavePgUp = 0,
                std::int16_t leavePgDn = 0, KeyCode code = 0) {
        // Leftover keys are cleared so each run sees only its own.
        clearInputQueue();
        for (const Key& k : keys) queueKey(k);
        // Both counters are cumulative; their differences give this run's idle escapes and beeps.
        const int idleBefore = memoryIdleEscapeCount();
        bellsBefore = bellCount();
        // leavePgUp and leavePgDn let PgUp on the first field and PgDn on the last end the screen;
        // code is what a screen without editable fields returns.
        const KeyCode result = runForm(screen, leavePgUp, leavePgDn, code);
        idleEscapes = memoryIdleEscapeCount() - idleBefore;
        bells = bellCount() - bellsBefore;
        return result;
    }
    static std::string& value(int s, int k) {
        // Screen and field numbers index formScreens and fields directly; the reference lets a
        // test preset a value.
        return formScreens[static_cast<std::size_t>(s)].fields[static_cast<std::size_t>(k)].value;
    }
    int idleEscapes = 0, bells = 0, bellsBefore = 0;
};

TEST_F(FormEngine, ReportFormRuns) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        KeyCode result;
        std::vector<std::string> values;  // fields 1 to 4 of screen 1 afterwards
        int bells = 0;
        std::string answer = "X";         // field 1 of screen 2 afterwards ("X": never asked)
    };
    // Start values: both dates hold the session date as DDMMYY padded to 10 cells, the buildings
    // hold 1 and 999 in 3 cells.
    const std::vector<std::string> start = {"150324    ", "150324    ", "1  ", "999"};
    const Case cases[] = {
        {"escape on field 1 ends", {ESC}, ESC, start},
        {"escape on field 3 goes to field 1", {DOWN, DOWN, ESC, CY, "020224", TAB, ESC, ESC}, ESC,
         {"020224    ", "150324    ", "1  ", "999"}},
        {"dates typed as DDMMYY and DD/MM/YYYY, confirmed",
         {CY, "010124", ENTER, CY, "31/12/2024", ENTER, ENTER, ENTER, "S", ENTER}, ENTER,
         {"010124    ", "31/12/2024", "1  ", "999"}, 0, "S"},
        {"tab and shift+tab move like enter and up",
         {TAB, TAB, CY, "7", SHIFT_TAB, SHIFT_TAB, CY, "010224", ESC}, ESC,
         {"150324    ", "150324    ", "7  ", "999"}},
        {"confirmation refused goes back to field 1", {ENTER, ENTER, ENTER, ENTER, ENTER, ESC}, ESC, start, 0, "N"},
        {"escape on the confirmation goes back to field 1", {ENTER, ENTER, ENTER, ENTER, ESC, ESC}, ESC, start, 0,
         " "},
        {"any answer but S is a refusal", {ENTER, ENTER, ENTER, ENTER, "n", ENTER, ESC}, ESC, start, 0, "N"},
        {"inverted dates go back to field 1 unasked",
         {CY, "311224", TAB, CY, "011224", TAB, TAB, TAB, ESC}, ESC, {"311224    ", "011224    ", "1  ", "999"}},
        {"inverted buildings go back to field 1 unasked", {TAB, TAB, CY, "9", TAB, CY, "5", TAB, ESC}, ESC,
         {"150324    ", "150324    ", "9  ", "5  "}},
        {"an invalid date beeps and stays", {CY, "321324", ENTER, CY, "010124", ENTER, ESC, ESC}, ESC,
         {"010124    ", "150324    ", "1  ", "999"}, 1},
        {"a blank date is the session date", {CY, "010190", TAB, UP, CY, TAB, ESC, ESC}, ESC, start},
        {"an invalid number beeps and stays", {DOWN, DOWN, CY, "1a", ENTER, CY, "7", ENTER, ESC, ESC}, ESC,
         {"150324    ", "150324    ", "7  ", "999"}, 1},
        {"a building with an inner blank beeps and stays", {DOWN, DOWN, CY, "1 2", ENTER, CY, "7", ENTER, ESC, ESC},
         ESC, {"150324    ", "150324    ", "7  ", "999"}, 1},
        {"up on the first field of screen 1 stays", {UP, CY, "020224", TAB, ESC, ESC}, ESC,
         {"020224    ", "150324    ", "1  ", "999"}},
        {"pgdn to the last field, pgup to the first", {PGDN, CY, "5", PGUP, CY, "020224", TAB, ESC, ESC}, ESC,
         {"020224    ", "150324    ", "1  ", "5  "}},
        {"a key translated to 2 ends the screen like End", {F10, "S", ENTER}, 2, start, 0, "S"},
        {"F1 without a help topic drops the typing", {"9", F1, TAB, ESC, ESC}, ESC, start},
        {"F4 on a field without a list drops the typing", {"9", F4, TAB, ESC, ESC}, ESC, start},
        {"a click on another field's label makes it current",
         {click(11, 3), CY, "5", ENTER, ESC, ESC}, ESC, {"150324    ", "150324    ", "1  ", "5  "}, 0, " "},
        {"a click on a field's value makes it current", {click(9, 19), CY, "4", ENTER, ESC, ESC}, ESC,
         {"150324    ", "150324    ", "4  ", "999"}},
        {"a click outside every field stays", {click(20, 70), CY, "020224", TAB, ESC, ESC}, ESC,
         {"020224    ", "150324    ", "1  ", "999"}},
        {"F11, F12 and their Shift, Ctrl and Alt forms stay on the field",
         {F11, F12, SHIFT_F11, CTRL_F12, ALT_F12, CY, "020224", TAB, ESC, ESC}, ESC,
         {"020224    ", "150324    ", "1  ", "999"}},
        {"a click beyond the console's 99 rows or columns stays",
         {click(20, 150), click(120, 5), click(88, 314), CY, "020224", TAB, ESC, ESC}, ESC,
         {"020224    ", "150324    ", "1  ", "999"}},
        {"escape on the confirmation lists nothing, whatever a click stored",
         {ENTER, ENTER, ENTER, ENTER, "S", click(17, 26), ESC, ESC}, ESC, start, 0, "S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useForm(joinFormLines(reportFormLines()));
        // The confirmation's answer (screen 2, field 1) is preset to X so a run that never reached
        // the confirmation is told apart from one that did.
        value(2, 1) = "X";
        // Example: four Enters walk the four fields to the confirmation, which offers N first;
        // Enter there refuses, the run goes back to field 1 and the final Escape ends it with ESC.
        EXPECT_EQ(run(c.keys), c.result);
        // A run must end exactly when its keys do: neither asking for more nor leaving any.
        EXPECT_EQ(idleEscapes, 0) << "the run wanted more keys";
        EXPECT_EQ(queuedInputCount(), 0u) << "keys left over";
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(value(1, k), c.values[static_cast<std::size_t>(k - 1)]) << "field " << k;
        EXPECT_EQ(bells, c.bells);
        EXPECT_EQ(value(2, 1), c.answer);
    }
}

TEST_F(FormEngine, AnAcceptedFormHandsTheReportItsParameters) {
    // Buildings typed as 12 and 345 reach the report as the packed codes of "012" and "0345".
    EXPECT_EQ(run({CY, "010124", ENTER, CY, "31/12/2024", ENTER, CY, "12", ENTER, CY, "345", ENTER, "S", ENTER}), ENTER);
    EXPECT_EQ(reportParams.dateFrom, parseDate("01/01/2024"));
    EXPECT_EQ(reportParams.dateTo, parseDate("31/12/2024"));
    EXPECT_EQ(reportParams.buildingFrom, packDottedCode("012"));
    EXPECT_EQ(reportParams.buildingTo, packDottedCode("0345"));
    // The values stay for the next run of the form; the confirmation is
    // asked anew each time.
    EXPECT_EQ(run({ENTER, ENTER, ENTER, ENTER, ENTER, ESC}), ESC);
    // The second run's five Enters keep the stored values and take the offered N at the
    // confirmation, a refusal.
    EXPECT_EQ(value(1, 3), "12 ");
    EXPECT_EQ(value(2, 1), "N");
    // Blanks typed before a code: the building shown, not building 0.
    EXPECT_EQ(run({TAB, TAB, CY, " 3", ENTER, ENTER, "S", ENTER}), ENTER);
    EXPECT_EQ(value(1, 3), " 3 ");
    EXPECT_EQ(reportParams.buildingFrom, packDottedCode("03"));
}

TEST_F(FormEngine, TheConfirmationShowsTheSafeAnswerFirstInItsWindow) {
    std::vector<std::string> shown;
    // On the first idle moment, with the confirmation waiting, the screen is captured and two
    // Escapes queued: one leaves the confirmation for field 1, the other ends the run.
    setMemoryInputIdleHook([&] {
        if (shown.empty()) {
            shown = screenText();
            queueKeyCharacter(27);
            queueKeyCharacter(27);
        }
    });
    run({ENTER, ENTER, ENTER, ENTER});
    ASSERT_EQ(shown.size(), 25u);
    // Row 15 from column 20: the window's top border, 41 cells wide.
    EXPECT_EQ(shown[14].substr(19, 41), "\xC9" + std::string(39, '\xCD') + "\xBB");
    // Row 17 shows the prompt with No between the choice markers, the refusal offered first.
    EXPECT_NE(shown[16].find("Confirmeu:\x11No\x10"), std::string::npos) << shown[16];
    // After the window, screen 1 is whole again.
    EXPECT_EQ(rowText(15).find('\xCD'), std::string::npos);
}

TEST_F(FormEngine, TheScreenShowsTitleLabelsAndValues) {
    value(1, 1) = "010124    ";
    // Draws screen 1 without running it; the DDMMYY value is shown with slashes and no leading
    // zeros.
    drawFormScreen(1);
    EXPECT_EQ(rowText(1, 34, 14), " FINQUES DEMO ");  // 41 - 14 / 2
    // Read from column 3 to the end of the 80-column row: 22 characters, then 56 blanks.
    EXPECT_EQ(rowText(5, 3), "Data inicial: 1/1/2024" + std::string(80 - 24, ' '));
    EXPECT_EQ(rowText(9, 3, 18), "Finca inicial: 1  ");
    EXPECT_EQ(rowText(11, 3, 16), "Finca final: 999");
    EXPECT_EQ(readCell(5, 3).attribute, 7);   // labels in the normal colour
    EXPECT_EQ(readCell(5, 17).attribute, 15); // values highlighted
}

TEST_F(FormEngine, ATranslatedLabelMovesItsField) {
    session.languageCode = "SPA";
    // A language file in the temporary root gives one label a SPA text; labels not in it keep
    // their own.
    dir.write("LOCALE/LSTCOBRA.LNG", "\"Data inicial: \",\"\",\"\",\"Fecha de inicio: \"\r\n");
    useForm(joinFormLines(reportFormLines()));
    drawFormScreen(1);
    // The value follows the longer label: column 3 plus 17 characters puts it at 20, where the
    // shorter label put it at 17.
    EXPECT_EQ(rowText(5, 3, 27), "Fecha de inicio: 15/3/2024 ");
    EXPECT_EQ(rowText(7, 3, 21), "Data final: 15/3/2024");
}

TEST_F(FormEngine, TheTitleIsCentredOnColumn41) {
    struct Case {
        std::size_t length;
        int column;
    } cases[] = {{21, 30}, {23, 30}, {20, 31}, {14, 34}, {1, 40}, {3, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The console is cleared for each case so no T from an earlier title is found.
        startScreen(25, 80);
        session.menuTitle = std::string(c.length, 'T');
        drawFormScreen(1);
        // find returns a 0-based index, so the expected 1-based column is reduced by one.
        EXPECT_EQ(rowText(1).find('T'), static_cast<std::size_t>(c.column - 1));
    }
}

TEST_F(FormEngine, ValuesAreStoredAndShownByType) {
    // A form with a field of each kind on screen 1 (after the report's four).
    std::vector<std::string> lines = reportFormLines();
    // The header lines are edited for eight fields on screen 1, and four field lines follow the
    // report's: plain text, a choice list, a 6-character field shown 3 per line, and a hidden one.
    lines[1] = "2,8";
    lines[3] = "\"1b,d\",8,0,0,0,0,0";
    lines.insert(lines.begin() + 8, {"13,3,\"Text: \",6,0,0,0,0,0,\"\"", "14,3,\"Tria: \",1,0,3,0,0,0,\"|A,Alfa|B,Beta\"",
                                     "15,3,\"Llarg: \",6,3,0,0,0,0,\"\"", "17,3,\"Clau: \",4,0,0,2,0,0,\"\""});
    useForm(joinFormLines(lines));
    struct Case {
        const char* name;
        int field;
        std::string text;
        std::int16_t error;
        std::string stored;  // "" when not stored
        int row;
        std::string shown;   // from the field's column
    } cases[] = {
        {"a date as DDMMYY", 1, "010124    ", 0, "010124    ", 5, "1/1/2024  "},
        {"a date with slashes", 1, "31/12/2024", 0, "31/12/2024", 5, "31/12/2024"},
        {"a shorter date leaves nothing behind", 1, "1/2/2024  ", 0, "1/2/2024  ", 5, "1/2/2024  "},
        {"a blank date is the session date", 2, "          ", 0, "150324    ", 7, "15/3/2024 "},
        {"an impossible date", 1, "310224    ", -1, "", 5, ""},
        {"a number", 3, "12 ", 0, "12 ", 9, "12 "},
        {"a number with a letter", 3, "1a ", -1, "", 9, ""},
        {"a number with a sign", 3, "-1 ", -1, "", 9, ""},
        {"a number with an inner blank", 3, "1 2", -1, "", 9, ""},
        {"a number after blanks", 3, " 3 ", 0, " 3 ", 9, " 3 "},
        {"plain text", 5, "ab    ", 0, "ab    ", 13, "ab    "},
        {"a choice shows its text", 6, "B", 0, "B", 14, "Beta"},
        {"a long field on its lines", 7, "abcdef", 0, "abcdef", 15, "abc"},
        {"a hidden field shows nothing", 8, "1234", 0, "1234", 17, "    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startScreen(25, 80);
        // Each case starts from a cleared console and the start values, so one case's store is not
        // seen by the next.
        setFormStartValues();
        const std::string before = value(1, c.field);
        const FormField& f = formScreens[1].fields[static_cast<std::size_t>(c.field)];
        // The value is drawn right after its label: the field's column plus the label's length.
        const int column = f.column + static_cast<int>(f.label.size());
        // storeFieldValue returns 0 when it stores and draws the value, -1 when it refuses; a
        // refusal keeps the old value and draws nothing.
        EXPECT_EQ(storeFieldValue(1, c.text, static_cast<std::int16_t>(c.field), ENTER), c.error);
        EXPECT_EQ(value(1, c.field), c.stored.empty() ? before : c.stored);
        if (!c.shown.empty()) EXPECT_EQ(rowText(c.row, column, static_cast<int>(c.shown.size())), c.shown);
        else EXPECT_EQ(rowText(c.row, column, 3), "   ");  // nothing shown on a refusal
    }
    storeFieldValue(1, "abcdef", 7, ENTER);
    // The long field's second line, at row 16, column 10, holds the rest of the text.
    EXPECT_EQ(rowText(16, 10, 3), "def");  // the second line of the long field
}

// A form of three screens: screen 1 (a display-only field between editable
// ones) continues on screen 3 in a window; screen 4 is display-only.
std::string continuationForm() {
    return joinFormLines({
        "4,5",
        "\"1b,d,4800,5000,4900,5100,3c00\",5,3,0,0,0,0",
        "2,3,\"A: \",5,0,0,0,0,0,\"\"",
        "3,3,\"Nota: \",5,0,0,4,0,0,\"\"",
        "4,3,\"C: \",5,0,0,0,0,0,\"\"",
        "5,3,\"D: \",5,0,0,0,0,0,\"\"",
        "6,3,\"E: \",5,0,0,0,0,0,\"\"",
        "\"1b,d\",1,0,10,10,14,50",
        "1,2,\"S: \",1,0,0,0,0,0,\"\"",
        "\"1b,d,4800,5000,4900,5100\",2,0,10,10,15,50",
        "1,2,\"X: \",5,0,0,0,0,0,\"\"",
        "2,2,\"Y: \",5,0,0,0,0,0,\"\"",
        "\"1b,d\",1,0,0,0,0,0",
        "8,3,\"Res: \",5,0,0,4,0,0,\"\"",
        "0",
    });
}

TEST_F(FormEngine, ContinuationScreensAndDisplayOnlyFields) {
    // No check runs when this form's screens end.
    formCheck = nullptr;
    useForm(continuationForm(), false);
    struct Case {
        const char* name;
        std::vector<Key> keys;
        KeyCode result;
        std::vector<std::string> values;  // screen 1 fields 1, 3, 5 and screen 3 fields 1, 2
        // lastLeft presets lastLeftScreen before the run; lastLeftAfter is its value afterwards.
        std::int16_t leavePgUp = 0, leavePgDn = 0, lastLeft = 0, lastLeftAfter = 0;
    };
    const std::string b(5, ' ');
    const Case cases[] = {
        {"down passes over a display-only field", {DOWN, "c", ENTER, ESC, ESC}, ESC, {b, "c    ", b, b, b}},
        {"up passes over it too", {DOWN, UP, "a", TAB, ESC, ESC}, ESC, {"a    ", b, b, b, b}},
        {"enter on the last field continues; enter at its end leaves both",
         {PGDN, ENTER, "x", ENTER, "y", ENTER}, ENTER, {b, b, b, "x    ", "y    "}},
        {"up on the continuation's first field comes back with escape",
         {PGDN, ENTER, UP, "e", ENTER, ESC, ESC, ESC}, ESC, {b, b, "e    ", b, b}},
        {"F2 continues from any field", {F2, "q", ENTER, ESC, ESC, ESC}, ESC, {b, b, b, "q    ", b}},
        {"pgup on the first field leaves when asked", {PGUP}, PGUP, {b, b, b, b, b}, 1, 0, 0, 1},
        {"pgdn on the last field leaves when asked", {PGDN, PGDN}, PGDN, {b, b, b, b, b}, 0, 1, 0, 1},
        {"pgup without leave stays", {PGUP, ESC}, ESC, {b, b, b, b, b}, 0, 0, 0, 0},
        {"back on the screen left last", {"w", ENTER, ENTER}, ENTER, {b, b, b, "w    ", b}, 0, 0, 3, 0},
        {"a screen left last that is not on the way is forgotten", {ESC}, ESC, {b, b, b, b, b}, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useForm(continuationForm(), false);
        lastLeftScreen = c.lastLeft;
        // Third case: PgDn reaches field 5, the last editable one; Enter there continues on screen
        // 3 in its window, x and y fill its two fields, and Enter on the last of them leaves both
        // screens with ENTER.
        EXPECT_EQ(run(c.keys, 1, c.leavePgUp, c.leavePgDn), c.result);
        EXPECT_EQ(idleEscapes, 0) << "the run wanted more keys";
        EXPECT_EQ(queuedInputCount(), 0u) << "keys left over";
        const std::string got[5] = {value(1, 1), value(1, 3), value(1, 5), value(3, 1), value(3, 2)};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], c.values[static_cast<std::size_t>(i)]) << "value " << i;
        // Field 2 is display-only, so no key sequence writes it.
        EXPECT_EQ(value(1, 2), b);
        EXPECT_EQ(lastLeftScreen, c.lastLeftAfter);
        // Every run closes the continuation's window.
        EXPECT_EQ(windowDepth, 0);
    }
}

TEST_F(FormEngine, AScreenWithoutEditableFieldsEndsWithTheCodeItWasGiven) {
    formCheck = nullptr;
    useForm(continuationForm(), false);
    // Screen 4 has only a display-only field, so it is drawn and 0x1234 returned without reading a
    // key.
    EXPECT_EQ(run({}, 4, 0, 0, 0x1234), 0x1234);
    EXPECT_EQ(idleEscapes, 0);
    EXPECT_EQ(rowText(8, 3, 5), "Res: ");
    // A screen that does not exist changes nothing either.
    EXPECT_EQ(run({}, 9, 0, 0, 7), 7);
    EXPECT_EQ(run({}, -9, 0, 0, 7), 7);
}

TEST_F(FormEngine, F4OpensTheFieldsListAndAPickMovesOn) {
    // Static so the captureless browse lambdas can use them; result is the error formBrowse
    // reports, 0 for a pick and -1 for a cancel.
    static int opened = 0;
    static std::int16_t result = 0;
    opened = 0;
    formBrowse = [](std::int16_t list, std::int16_t& error) {
        ++opened;
        EXPECT_EQ(list, 1);
        error = result;
    };
    // A pick stores "42 " into the field the list was opened on.
    formBrowsePick = [](std::int16_t list, std::int16_t screen, std::int16_t field) {
        EXPECT_EQ(list, 1);
        storeFieldValue(screen, "42 ", field, 0);
    };
    // Picked on field 3: stored, and on to field 4.
    result = 0;
    // Down twice reaches field 3; F4 picks, stores 42 and moves to field 4, and the keys after
    // that only end the run.
    EXPECT_EQ(run({DOWN, DOWN, F4, CY, "50", ESC, ESC, ESC}), ESC);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(value(1, 3), "42 ");
    EXPECT_EQ(bells, 0);
    // Picked on the last field of a screen without a next screen: it ends.
    EXPECT_EQ(run({PGDN, F4, ESC, ESC}), ESC);  // refused at the confirmation
    // The pick on the last field stored its value, ended the screen and asked the confirmation,
    // whose answer the Escape left blank.
    EXPECT_EQ(value(1, 4), "42 ");
    EXPECT_EQ(value(2, 1), " ");
    // Cancelled: a beep, and editing goes on.
    result = -1;
    // A cancel beeps once and the field stays current; the two Escapes end the run.
    EXPECT_EQ(run({DOWN, DOWN, F4, ESC, ESC}), ESC);
    EXPECT_EQ(bells, 1);
    // Display-only fields after the last editable one (a title, a key
    // line, as on the module's form): the pick there still ends the screen.
    std::vector<std::string> lines = reportFormLines();
    lines[1] = "2,6";
    lines[3].replace(lines[3].find("\",4,"), 4, "\",6,");
    lines.insert(lines.begin() + 8, {"3,3,\"TITOL\",1,0,0,4,0,0,\"\"", "23,3,\"F1 Ajuda\",1,0,0,4,0,0,\"\""});
    useForm(joinFormLines(lines));
    // Preset so the check below shows what the run did to the confirmation's answer.
    value(2, 1) = "X";
    result = 0;
    EXPECT_EQ(run({PGDN, F4, ESC, ESC}), ESC);
    EXPECT_EQ(value(2, 1), " ") << "the confirmation was not asked";
    useForm(joinFormLines(reportFormLines()));
    // No list on the date field: nothing opens.
    opened = 0;
    // Field 1 is a date with no list: F4 never calls formBrowse.
    EXPECT_EQ(run({F4, ESC}), ESC);
    EXPECT_EQ(opened, 0);
}

// The terminal shrinks below the form while a field is being typed: the
// message in the session's language (highlighted, on the normal colour),
// keys typed meanwhile dropped; it grows back: the form as it was, and
// typing goes on where it was.
TEST_F(FormEngine, ATerminalSmallerThanTheFormShowsTheMessageAndTypingGoesOn) {
    session.languageCode = "SPA";
    setMemoryDisplaySize(25, 80);
    // The size check is switched on for the run; SPA chooses the language of the message.
    requireFormConsoleSize();
    int step = 0;
    std::vector<std::string> whileSmall, formBefore, afterGrowing;
    ConsoleCell noticeCell, blankCell;
    // Step 0 captures the form, shrinks the display to 20 × 70 and types 9; step 1 captures the
    // notice, grows it back and types 8; step 2 captures the form again and queues the rest.
    setMemoryInputIdleHook([&] {
        if (step == 0) {
            formBefore = memoryDisplayText();
            setMemoryDisplaySize(20, 70);
            queueKeyCharacter('9');  // dropped
        } else if (step == 1) {
            whileSmall = memoryDisplayText();
            noticeCell = memoryDisplayCell(10, 35);
            blankCell = memoryDisplayCell(1, 1);
            setMemoryDisplaySize(25, 80);
            queueKeyCharacter('8');  // typed before the form showed again: dropped
        } else if (step == 2) {
            afterGrowing = memoryDisplayText();
            for (const Key& k : std::vector<Key>{"24", TAB, ESC, ESC}) queueKey(k);
        }
        ++step;
    });
    // Ctrl+Y and "0201" are typed before the shrink; with both dropped keys gone, the later "24"
    // completes 020124 in field 1.
    EXPECT_EQ(run({CY, "0201"}), ESC);
    EXPECT_EQ(value(1, 1), "020124    ");
    EXPECT_EQ(idleEscapes, 0);
    ASSERT_EQ(whileSmall.size(), 20u);
    std::string shown;
    for (const std::string& line : whileSmall) shown += line;
    EXPECT_NE(shown.find("LA VENTANA DEBE TENER"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Data inicial"), std::string::npos);
    // 0x0F for the highlighted notice, 0x07, the normal colour, on a cell away from it.
    EXPECT_EQ(noticeCell.attribute, 0x0F);
    EXPECT_EQ(blankCell.attribute, 0x07);
    ASSERT_EQ(formBefore.size(), 25u);
    EXPECT_NE(formBefore[4].find("Data inicial: 0201"), std::string::npos) << formBefore[4];
    // Once it grew back: the form as it was.
    EXPECT_EQ(afterGrowing, formBefore);
}

}  // namespace
