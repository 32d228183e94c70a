// Packed digits and the shared text helpers.
#include <gtest/gtest.h>

#include "text/packed.h"

namespace {

// Builds a string from byte values, so packed bytes above 127 can be written as numbers.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

TEST(PackDigits, Cases) {
    // Each pair of digits becomes one byte, 128 plus their value: "20240315" gives 20, 24, 3 and
    // 15, so 148, 152, 131 and 143. An odd last digit is paired with a 0 after it ("5" gives 50,
    // so 178). A blank or any other non-digit counts as 0 (" 7" gives 135, "ab" gives 128).
    const std::pair<std::string, std::string> cases[] = {
        {"20240315", bytes({148, 152, 131, 143})},
        {"123", bytes({140, 158})},
        {" 7", bytes({135})},
        {"", ""},
        {"5", bytes({178})},
        {" 12 ", packDigits("0012")},
        {"1 2", packDigits("102")},
        {"1-2.", packDigits("1020")},
        {"    ", packDigits("0000")},
        {"ab", bytes({128})},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(packDigits(text), expected) << "'" << text << "'";
}

TEST(UnpackDigits, Cases) {
    // Each byte gives two digits: the blank, byte 32, gives "32", 178 gives "50", and 255, whose
    // low seven bits are 127, gives only the last two digits "27".
    const std::pair<std::string, std::string> cases[] = {
        {bytes({148, 152, 131, 143}), "20240315"},
        {bytes({178}), "50"},
        {"    ", "32323232"},
        {bytes({255}), "27"},
        {bytes({0}), "00"},
        {"", ""},
    };
    for (const auto& [packed, expected] : cases) EXPECT_EQ(unpackDigits(packed), expected);
}

// Every packed byte is 128 plus a value below 100, so comparing two equal-length packed values
// byte by byte follows the numbers they hold.
TEST(PackDigits, PackedValuesCompareInNumericOrder) {
    for (int a = 0; a < 10000; a += 37)
        for (int b = 0; b < 10000; b += 41) {
            std::string pa = packDigits(zeroPad(a, 4)), pb = packDigits(zeroPad(b, 4));
            EXPECT_EQ(pa < pb, a < b);
        }
}

TEST(ZeroPad, Cases) {
    struct Case { double value; int width; const char* expected; };
    // zeroPad drops the sign and keeps only the rightmost width digits (2024 at width 2 is "24").
    // A width of 0 or less gives "".
    const Case cases[] = {
        {7, 2, "07"}, {2024, 4, "2024"}, {2024, 2, "24"}, {-3, 3, "003"}, {-5, 2, "05"}, {0, 3, "000"},
        {123456789012345.0, 15, "123456789012345"}, {5, 0, ""}, {5, -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zeroPad(c.value, static_cast<std::int16_t>(c.width)), c.expected) << c.value << "/" << c.width;
}

TEST(CentreOffset, Cases) {
    // The offset is (width - length) / 2 truncated toward zero: 96-90 gives 3, 96-97 gives -1/2 =
    // 0, 96-99 gives -3/2 = -1, and an empty text in 5 columns gives 2.
    EXPECT_EQ(centreOffset(std::string(90, 'x'), 96), 3);
    EXPECT_EQ(centreOffset(std::string(99, 'x'), 96), -1);
    EXPECT_EQ(centreOffset(std::string(97, 'x'), 96), 0);
    EXPECT_EQ(centreOffset("", 5), 2);
}

TEST(IsAllChar, Cases) {
    EXPECT_EQ(isAllChar("", 32), TRUE_VALUE);
    EXPECT_EQ(isAllChar("   ", 32), TRUE_VALUE);
    EXPECT_EQ(isAllChar(" a ", 32), FALSE_VALUE);
    EXPECT_EQ(isAllChar("\xC4\xC4", 0xC4), TRUE_VALUE);
    EXPECT_EQ(isAllChar("a", 32 + 256), FALSE_VALUE);
}

TEST(FoldText, AccentFoldAndUpperCase) {
    const std::string text = "\xB7ngel \x87_1";  // Àngel ç_1
    // foldAccents is a global switch seen by later tests, so each test that sets it puts it back
    // to false.
    foldAccents = true;
    EXPECT_EQ(foldText(text), "ANGEL C 1");
    foldAccents = false;
    EXPECT_EQ(foldText(text), "\xB7NGEL \x80_1");  // ÀNGEL Ç_1
}

TEST(FoldText, TablesCoverEveryLetter) {
    foldAccents = true;
    // Every byte of the range folds to a capital letter or a blank.
    for (int b = 64; b <= 237; ++b) {
        unsigned char f = static_cast<unsigned char>(foldText(std::string(1, static_cast<char>(b)))[0]);
        EXPECT_TRUE(f == ' ' || (f >= 'A' && f <= 'Z')) << b;
    }
    const std::pair<int, char> samples[] = {{0x82, 'E'}, {0xA4, 'N'}, {0xE1, 'S'}, {0xD5, 'E'}, {0x9C, ' '},
                                            {0xC4, ' '}, {0xE6, ' '}, {64, ' '}, {'z', 'Z'}, {0xED, 'Y'}};
    for (const auto& [b, f] : samples) EXPECT_EQ(foldText(std::string(1, static_cast<char>(b)))[0], f) << b;
    // With folding off, letters still become capitals, but an accented one keeps its accent.
    foldAccents = false;
    // Bytes outside 64..237 are never changed.
    for (int b : {0, 31, 48, 63, 238, 255})
        EXPECT_EQ(foldText(std::string(1, static_cast<char>(b))), std::string(1, static_cast<char>(b)));
    EXPECT_EQ(foldText("\x98\x9B\xE7\xA4\xEC"), "\x98\x9B\xE7\xA5\xED");  // ÿ ø þ stay; ñ ý capitals
}

TEST(PackDottedCode, Cases) {
    // Each expected digit string is passed through packDigits, so a case reads as the digits the
    // code is packed from. In "01.2.3", the parts 01, 2 and 3 each become four digits.
    const std::pair<std::string, std::string> cases[] = {
        {"0123", "0123"},
        {"012345", "012345"},
        {"012345.0012", "0123450012"},
        {"012345.12  ", "0123450012"},
        {"012345.12", "23450012"},
        {"01.2.3", "000100020003"},
        {"012.", "0012"},
        {"0", "0000"},
        {"0    ", "0000"},
        {"0 12", "0000"},
        {"0-12", "0000"},
        {"-12", "0012"},
        {"0123456", "3456"},
        {"", ""},
    };
    for (const auto& [text, digits] : cases)
        EXPECT_EQ(packDottedCode(text), packDigits(digits)) << "'" << text << "'";
}

TEST(TextStack, PushAndPopInReverseOrder) {
    // textStack is global, so it is emptied first to keep earlier pushes out of this count.
    textStack.clear();
    pushText("ab");
    pushText("");
    pushText(std::string(300, 'x'));
    EXPECT_EQ(popText(), std::string(300, 'x'));
    EXPECT_EQ(popText(), "");
    EXPECT_EQ(popText(), "ab");
    EXPECT_TRUE(textStack.empty());
    EXPECT_EQ(popText(), "");  // an empty stack gives nothing and stays sound
}

struct LayoutCase {
    std::string text;
    int indent;
    int width;
    const char* mode;
    std::string expected;
};

TEST(LayoutParagraph, Cases) {
    // The laid-out lines of width columns follow one another in one string, each padded: "one two
    // three" in 8 columns with "L" gives "one two " and "three   ". A positive indent indents the
    // first line and shortens it (2 leaves 6 columns, so "one" stands alone). A negative indent
    // indents the lines after the first. "R" and "C" align right and centre, "N" pads with '-',
    // and the unknown "x" joins the lines unpadded.
    const LayoutCase cases[] = {
        {"one two three", 0, 8, "L", "one two three   "},
        {"one two three", 0, 8, "R", " one two   three"},
        {"one two three", -2, 8, "L", "one two   three "},
        {"one two three", 2, 8, "L", "  one   two     three   "},
        {"one two three", 0, 8, "C", "one two  three  "},
        {"one two three", 0, 8, "N", "one two-three---"},
        {"one two three", 0, 8, "x", "one twothree"},
        {"a b c d e f", 0, 8, "A", "a b  c de f"},
        {"aa bb cc dd ee", 0, 12, "B", "aa  bb cc ddee"},
        {"a b cc dddddddd", 0, 10, "A", "a   b   ccdddddddd"},
        {"abcdefghijk", 0, 4, "L", "abcdefghijk "},
        {"", 0, 8, "L", ""},
        {"  lead", 0, 8, "L", "  lead  "},
    };
    for (const auto& c : cases) {
        std::string t = c.text;
        layoutParagraph(t, static_cast<std::int16_t>(c.indent), static_cast<std::int16_t>(c.width), c.mode);
        EXPECT_EQ(t, c.expected) << "'" << c.text << "' indent " << c.indent << " width " << c.width << " mode "
                                 << c.mode;
    }
}

TEST(LayoutParagraph, ControlCodesTakeNoColumn) {
    // A colour switch (byte 1) inside the text: the line still holds 8 visible columns.
    std::string t = "one \x01two three";
    layoutParagraph(t, 0, 8, "L");
    EXPECT_EQ(t, "one \x01two three   ");
}

TEST(LayoutParagraph, NoColumnAvailableStops) {
    std::string t = "text";
    // An indent equal to the width leaves no column for text, so the paragraph comes back empty.
    layoutParagraph(t, 5, 5, "L");
    EXPECT_EQ(t, "");
}

}  // namespace
