// Bytes from xterm-compatible terminals and the events they decode to.
#include <gtest/gtest.h>

#include "console_print.h"
#include "input/key_decoder.h"

namespace {

// Short names for the modifier bits so the table rows fit on one line; the table expects the left
// Alt and left Ctrl bits, never the right ones, from terminal bytes.
constexpr int ALT = MOD_LEFT_ALT, CTRL = MOD_LEFT_CTRL, SHIFT = MOD_SHIFT;

// Expected fields of one key event, kept as plain ints so table rows can be brace-initialised;
// character and scan are cast to unsigned char when the InputEvent is built, so 0x87 or 0xD5 stay
// code page bytes and are not sign-extended.
struct Expect {
    InputEventKind kind;
    int character;
    int scan;
    int modifiers;
};

// Decodes the whole string with a fresh decoder and then flushes, so input left incomplete at the
// end, such as a lone Escape or "\x1b[", still becomes an event instead of staying pending; a new
// decoder per call keeps the cases from affecting one another.
std::vector<InputEvent> decodeAll(const std::string& bytes) {
    KeyDecoder d;
    std::vector<InputEvent> out;
    decodeInputBytes(d, bytes, out);
    flushPendingInput(d, out);
    return out;
}

struct KeyCase {
    const char* name;
    std::string bytes;
    Expect expect;
};

// Every row of KEY_CASES must decode to exactly one event equal to the expected one.
class DecodeOneKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeOneKey, GivesTheEvent) {
    const KeyCase& c = GetParam();
    auto events = decodeAll(c.bytes);
    // The size is asserted first so events[0] is never read from an empty vector.
    ASSERT_EQ(events.size(), 1u) << c.name;
    // want starts default-constructed, so every field not set here (button, row, column, text)
    // must also hold its default in the decoded event for the equality to pass.
    InputEvent want;
    want.kind = c.expect.kind;
    want.character = static_cast<unsigned char>(c.expect.character);
    want.scanCode = static_cast<unsigned char>(c.expect.scan);
    want.modifiers = c.expect.modifiers;
    EXPECT_EQ(events[0], want) << c.name;
}

// Modifier parameters follow the xterm rule of value minus one as a bit mask: ";2" is Shift, ";3"
// Alt, ";5" Ctrl (5 - 1 = 4), and ";9" (Meta) is expected as Alt; Escape before a letter gives the
// letter's Alt scan code, but before a digit keeps the digit as the character.
const KeyCase KEY_CASES[] = {
    {"letter", "a", {EVENT_KEY, 'a', 0, 0}},
    {"enter", "\r", {EVENT_KEY, 13, 0, 0}},
    {"tab", "\t", {EVENT_KEY, 9, 0, 0}},
    {"backspace DEL", "\x7f", {EVENT_KEY, 8, 0, 0}},
    {"backspace BS", "\x08", {EVENT_KEY, 8, 0, 0}},
    {"ctrl+c", "\x03", {EVENT_KEY, 3, 0, 0}},
    {"ctrl+v", "\x16", {EVENT_KEY, 22, 0, 0}},
    {"lone escape", "\x1b", {EVENT_KEY, 27, 0, 0}},
    {"c cedilla UTF-8", "\xc3\xa7", {EVENT_KEY, 0x87, 0, 0}},
    {"N tilde UTF-8", "\xc3\x91", {EVENT_KEY, 0xA5, 0, 0}},
    {"euro UTF-8", "\xe2\x82\xac", {EVENT_KEY, 0xD5, 0, 0}},
    {"up", "\x1b[A", {EVENT_KEY, 0, 0x48, 0}},
    {"down app mode", "\x1bOB", {EVENT_KEY, 0, 0x50, 0}},
    {"right", "\x1b[C", {EVENT_KEY, 0, 0x4D, 0}},
    {"left", "\x1b[D", {EVENT_KEY, 0, 0x4B, 0}},
    {"home", "\x1b[H", {EVENT_KEY, 0, 0x47, 0}},
    {"end", "\x1b[F", {EVENT_KEY, 0, 0x4F, 0}},
    {"home tilde", "\x1b[1~", {EVENT_KEY, 0, 0x47, 0}},
    {"end tilde", "\x1b[4~", {EVENT_KEY, 0, 0x4F, 0}},
    {"home rxvt", "\x1b[7~", {EVENT_KEY, 0, 0x47, 0}},
    {"insert", "\x1b[2~", {EVENT_KEY, 0, 0x52, 0}},
    {"delete", "\x1b[3~", {EVENT_KEY, 0, 0x53, 0}},
    {"pgup", "\x1b[5~", {EVENT_KEY, 0, 0x49, 0}},
    {"pgdn", "\x1b[6~", {EVENT_KEY, 0, 0x51, 0}},
    {"keypad centre", "\x1b[E", {EVENT_KEY, 0, 0x4C, 0}},
    {"shift+tab", "\x1b[Z", {EVENT_KEY, 0, 0x0F, SHIFT}},
    {"ctrl+left", "\x1b[1;5D", {EVENT_KEY, 0, 0x4B, CTRL}},
    {"ctrl+right", "\x1b[1;5C", {EVENT_KEY, 0, 0x4D, CTRL}},
    {"ctrl+home", "\x1b[1;5H", {EVENT_KEY, 0, 0x47, CTRL}},
    {"alt+end", "\x1b[1;3F", {EVENT_KEY, 0, 0x4F, ALT}},
    {"F1 SS3", "\x1bOP", {EVENT_KEY, 0, 0x3B, 0}},
    {"F4 SS3", "\x1bOS", {EVENT_KEY, 0, 0x3E, 0}},
    {"F5", "\x1b[15~", {EVENT_KEY, 0, 0x3F, 0}},
    {"F6", "\x1b[17~", {EVENT_KEY, 0, 0x40, 0}},
    {"F10", "\x1b[21~", {EVENT_KEY, 0, 0x44, 0}},
    {"F11", "\x1b[23~", {EVENT_KEY, 0, 0x85, 0}},
    {"F12", "\x1b[24~", {EVENT_KEY, 0, 0x86, 0}},
    {"shift+F1", "\x1b[1;2P", {EVENT_KEY, 0, 0x3B, SHIFT}},
    {"ctrl+F4", "\x1b[1;5S", {EVENT_KEY, 0, 0x3E, CTRL}},
    {"alt+F4", "\x1b[1;3S", {EVENT_KEY, 0, 0x3E, ALT}},
    {"shift+F10", "\x1b[21;2~", {EVENT_KEY, 0, 0x44, SHIFT}},
    {"ctrl+F12", "\x1b[24;5~", {EVENT_KEY, 0, 0x86, CTRL}},
    {"alt+F11", "\x1b[23;3~", {EVENT_KEY, 0, 0x85, ALT}},
    {"meta counts as alt", "\x1b[24;9~", {EVENT_KEY, 0, 0x86, ALT}},
    {"linux console F1", "\x1b[[A", {EVENT_KEY, 0, 0x3B, 0}},
    {"linux console F5", "\x1b[[E", {EVENT_KEY, 0, 0x3F, 0}},
    {"linux console shift+F3", "\x1b[25~", {EVENT_KEY, 0, 0x3D, SHIFT}},
    {"linux console shift+F5", "\x1b[28~", {EVENT_KEY, 0, 0x3F, SHIFT}},
    {"linux console shift+F7", "\x1b[31~", {EVENT_KEY, 0, 0x41, SHIFT}},
    {"linux console shift+F10", "\x1b[34~", {EVENT_KEY, 0, 0x44, SHIFT}},
    {"alt+x by ESC", "\x1bx", {EVENT_KEY, 0, 0x2D, ALT}},
    {"alt+c by ESC", "\x1b" "c", {EVENT_KEY, 0, 0x2E, ALT}},
    {"alt+f by ESC", "\x1b" "f", {EVENT_KEY, 0, 0x21, ALT}},
    {"alt+e by ESC", "\x1b" "e", {EVENT_KEY, 0, 0x12, ALT}},
    {"alt+shift+X", "\x1bX", {EVENT_KEY, 0, 0x2D, ALT | SHIFT}},
    {"alt+q", "\x1bq", {EVENT_KEY, 0, 0x10, ALT}},
    {"alt+m", "\x1bm", {EVENT_KEY, 0, 0x32, ALT}},
    {"alt+digit keeps its character", "\x1b" "1", {EVENT_KEY, '1', 0, ALT}},
    {"alt+x by meta bit", "\xf8", {EVENT_KEY, 0, 0x2D, ALT}},
    {"alt+up by ESC prefix", "\x1b\x1b[A", {EVENT_KEY, 0, 0x48, ALT}},
    {"alt+[ cut short", "\x1b[", {EVENT_KEY, '[', 0, ALT}},
    {"alt+O cut short", "\x1bO", {EVENT_KEY, 0, 0x18, ALT | SHIFT}},
    {"keypad 5 app mode", "\x1bOu", {EVENT_KEY, '5', 0, 0}},
    {"keypad enter", "\x1bOM", {EVENT_KEY, 13, 0, 0}},
    {"alt keypad 1 app mode", "\x1bO3q", {EVENT_KEY, 0, 0x4F, ALT}},
    {"CSI u alt+x", "\x1b[120;3u", {EVENT_KEY, 0, 0x2D, ALT}},
};

// Each row runs as a separate test, reported under its index.
INSTANTIATE_TEST_SUITE_P(Table, DecodeOneKey, ::testing::ValuesIn(KEY_CASES));

// SGR reports are button;column;row, with a final 'm' for release and 'M' for press or motion; X10
// bytes are offset by 32, so in "#*%" the button byte 35 gives 3 (a release), 42 gives column 10
// and 37 gives row 5, and a release with no earlier press is taken as the left button.
TEST(KeyDecoder, MouseReleasesGiveButtonAndCell) {
    struct Case {
        std::string bytes;
        InputEventKind kind;
        int button, row, column;
    } cases[] = {
        {"\x1b[<0;10;5m", EVENT_MOUSE_RELEASE, 1, 5, 10},
        {"\x1b[<2;80;25m", EVENT_MOUSE_RELEASE, 2, 25, 80},
        {"\x1b[<0;10;5M", EVENT_MOUSE_MOVE, 0, 5, 10},    // a press only moves
        {"\x1b[<35;3;4M", EVENT_MOUSE_MOVE, 0, 4, 3},     // motion
        {"\x1b[<1;3;4m", EVENT_MOUSE_MOVE, 0, 4, 3},      // middle button: no click
        {"\x1b[M#*%", EVENT_MOUSE_RELEASE, 1, 5, 10},     // X10 release after no press: left
    };
    for (const Case& c : cases) {
        auto events = decodeAll(c.bytes);
        // substr(1) drops the leading Escape so the failure message prints without a control byte.
        ASSERT_EQ(events.size(), 1u) << c.bytes.substr(1);
        EXPECT_EQ(events[0].kind, c.kind) << c.bytes.substr(1);
        EXPECT_EQ(events[0].button, c.button) << c.bytes.substr(1);
        EXPECT_EQ(events[0].row, c.row) << c.bytes.substr(1);
        EXPECT_EQ(events[0].column, c.column) << c.bytes.substr(1);
    }
    // The wheel is nothing at all.
    EXPECT_TRUE(decodeAll("\x1b[<64;3;4M").empty());
}

// X10 releases carry no button number, so the decoder must remember the press: '"' is 34, giving
// button bits 2 (right), '#' gives column 3 and '"' row 2; the release with bits 3 must then
// report button 2.
TEST(KeyDecoder, X10ReleaseNamesTheButtonPressedBefore) {
    // right press at (2, 3), then release (button bits 3)
    auto events = decodeAll("\x1b[M\"#\"\x1b[M##\"");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, EVENT_MOUSE_MOVE);
    EXPECT_EQ(events[1].kind, EVENT_MOUSE_RELEASE);
    EXPECT_EQ(events[1].button, 2);
}

// No flush is called, so both events come from the decoder completing the pending bytes itself:
// the CSI split after ";" and the UTF-8 lead byte 0xC3 whose continuation 0xA7 arrives in a later
// read.
TEST(KeyDecoder, SequencesSplitAcrossReadsAreJoined) {
    KeyDecoder d;
    std::vector<InputEvent> out;
    decodeInputBytes(d, "\x1b[1;", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decoderHasPending(d));
    decodeInputBytes(d, "5D\xc3", out);
    decodeInputBytes(d, "\xa7", out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].scanCode, 0x4B);
    EXPECT_EQ(out[0].modifiers, CTRL);
    EXPECT_EQ(out[1].character, 0x87);
}

// Plain characters, a CSI key, an SS3 key and Enter in one buffer must come out in input order.
TEST(KeyDecoder, SeveralKeysInOneRead) {
    auto events = decodeAll("ab\x1b[A\x1bOP\r");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].character, 'a');
    EXPECT_EQ(events[1].character, 'b');
    EXPECT_EQ(events[2].scanCode, 0x48);
    EXPECT_EQ(events[3].scanCode, 0x3B);
    EXPECT_EQ(events[4].character, 13);
}

// The closing marker "\x1b[201~" is split across two reads, yet the pasted bytes form one
// EVENT_PASTE whose UTF-8 c cedilla becomes 0x87 and whose CR LF is kept; the keys before and
// after stay separate events.
TEST(KeyDecoder, BracketedPasteArrivesAsOneText) {
    KeyDecoder d;
    std::vector<InputEvent> out;
    decodeInputBytes(d, "x\x1b[200~12,50 \xc3\xa7\r\n\x1b[2", out);
    decodeInputBytes(d, "01~y", out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].character, 'x');
    EXPECT_EQ(out[1].kind, EVENT_PASTE);
    EXPECT_EQ(out[1].text, "12,50 \x87\r\n");
    EXPECT_EQ(out[2].character, 'y');
}

// The Ctrl+A byte inside the unfinished "\x1b[1;5" still arrives as a key, and a parameter of a
// hundred digits is dropped while the q after it still comes through.
TEST(KeyDecoder, GarbageNeitherHangsNorLoops) {
    // Unknown and broken sequences are dropped; what follows still arrives.
    auto events = decodeAll("\x1b[99~\x1b[?1;2c\x1b[1;5\x01z\x1b[" + std::string(100, '1') + "~q");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back().character, 'q');
    bool sawCtrlA = false;
    for (auto& e : events) sawCtrlA |= e.character == 1;
    EXPECT_TRUE(sawCtrlA);
}

// Escapes in a run are emitted as they are read, leaving at most three bytes pending; only the
// last Escape joins ESC O P and turns F1 into Alt+F1, every earlier one is character 27.
TEST(KeyDecoder, RunsOfEscapesAreEscapesAndDoNotPileUp) {
    KeyDecoder d;
    std::vector<InputEvent> out;
    decodeInputBytes(d, std::string(500, '\x1b') + "\x1bOP", out);
    EXPECT_LE(d.pending.size(), 3u);
    flushPendingInput(d, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().scanCode, 0x3B);  // F1 after all the Escapes
    EXPECT_EQ(out.back().modifiers, ALT);
    for (std::size_t k = 0; k + 1 < out.size(); ++k) EXPECT_EQ(out[k].character, 27);
    // SS3 with endless digits is dropped
    out.clear();
    // The same decoder is reused, so this part also checks that the flush above left nothing
    // pending.
    decodeInputBytes(d, "\x1bO" + std::string(100, '9') + "Pz", out);
    flushPendingInput(d, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().character, 'z');
}

// Alt letter scan codes run along each PC keyboard row from its first code: 'e' is index 2 of the
// top row, so 0x10 + 2 = 0x12, matching "alt+e by ESC" in the table.
TEST(KeyDecoder, AltLetterScanCodesFollowThePcKeyboard) {
    std::string rows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    unsigned char first[3] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r)
        for (std::size_t k = 0; k < rows[r].size(); ++k)
            EXPECT_EQ(altLetterScanCode(static_cast<unsigned char>(rows[r][k])), first[r] + k) << rows[r][k];
    // Characters that are not letters have no Alt scan code and give 0.
    EXPECT_EQ(altLetterScanCode('1'), 0);
}

}  // namespace
