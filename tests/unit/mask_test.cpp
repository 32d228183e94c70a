// Edit masks, amounts in the active currency and the typed-number check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "session/session.h"
#include "text/mask.h"
#include "test_dirs.h"

using testing_support::TempDir;

namespace {

// A settings root whose Vurn.ini holds the given [Usuari] lines (none: no
// file at all), with the characters read afresh.
class MaskTest : public ::testing::Test {
protected:
    // Writes Vurn.ini only when lines are given, so an empty argument leaves the directory without
    // that file. It then points the session's root at the directory, with the trailing slash, and
    // calls resetNumberSettings so the decimal and thousands characters are read again from there.
    void useSettings(const std::string& usuariLines) {
        if (!usuariLines.empty()) dir.write("Vurn.ini", "[Usuari]\r\n" + usuariLines);
        session.rootDir = dir.path() + "/";
        resetNumberSettings();
    }
    // Saves the global session and currency so TearDown can put them back. Every test starts with
    // ',' as the decimal character, '.' for thousands, and "E" as the currency.
    void SetUp() override {
        savedSession = session;
        savedCurrency = currency;
        useSettings("DecCaracter=,\r\nMilCaracter=.\r\n");
        currency.currentCurrency = "E";
    }
    // Resets the number settings after the restore so the next test reads its characters afresh.
    // Without this it would keep the ones cached from this test's temporary directory.
    void TearDown() override {
        session = savedSession;
        currency = savedCurrency;
        resetNumberSettings();
    }
    TempDir dir;
    Session savedSession;
    CurrencyState savedCurrency;
};

// In masks, '.' is printed as DecCaracter (',') and ',' as MilCaracter ('.'). A value the mask
// cannot hold fills the whole mask with '!'. Example: "ZZZ,ZZ9.99" and 1234567.89 need seven
// integer digits where the mask has six, so the number is shown without separators as
// "1234567,89", which is exactly ten characters. 21474836.47 written that way would take eleven,
// so the result is ten '!'.
TEST_F(MaskTest, FormatWithMaskCases) {
    struct Case { const char* mask; double value; const char* expected; };
    const Case cases[] = {
        {"ZZZ9", 7, "   7"},
        {"ZZZ9", 0, "   0"},
        {"ZZZ9", -7, "  -7"},
        {"ZZZ9", 12345, "!!!!"},
        {"ZZ9.99", 1.5, "  1,50"},
        {"ZZ9.99", 0, "  0,00"},
        {"ZZ9.99", 0.125, "  0,12"},
        {"ZZ9.99", 2.675, "  2,68"},
        {"9.ZZ", 1.5, "1,5 "},
        {"9.ZZ", 1, "1   "},
        {"9.ZZ", 0.05, "0,05"},
        {"ZZ,ZZZ,ZZ9", 1234567, " 1.234.567"},
        {"ZZ,ZZZ,ZZ9", 12, "        12"},
        {"ZZZ,ZZ9.99", -1234.5, " -1.234,50"},
        {"ZZZ,ZZ9.99-", -1234.5, "  1.234,50-"},
        {"ZZZ,ZZ9.99-", 1234.5, "  1.234,50 "},
        {"-ZZZ,ZZ9.99", -1234.5, "-  1.234,50"},
        {"+ZZ9", 5, "+  5"},
        {"+ZZ9", -5, "-  5"},
        {"***,**9.99", 12.3, "*****12,30"},
        {"999", -5, "0-5"},
        {"9", -3, "!"},
        {"Z9", -3, "-3"},
        // a number the mask cannot hold is shown plain when that fits, and
        // never cut into another number
        {"ZZ9.99", 12345.678, "!!!!!!"},
        {"ZZ9.9", -12.5, "-12,5"},
        {"ZZ9.99", -1234.5, "!!!!!!"},
        {"ZZZ,ZZ9.99", 1234567.89, "1234567,89"},
        {"ZZZ,ZZ9.99", 21474836.47, "!!!!!!!!!!"},
        {"ZZ9%", 42, " 42%"},
        // zero
        {"9.ZZ", 0, "0   "},
        {"Z.ZZ", 0, "    "},
        {"ZZ.Z9", 0, "    0"},
        {"ZZZZ", 0, "    "},
        // halves to the even neighbour
        {"ZZ9", 2.5, "  2"},
        {"ZZ9", 3.5, "  4"},
        // the floating minus takes the first free position
        {"ZZZ,ZZ9.99", -0.05, "      -,05"},
        {"ZZ9.99", -0.001, "  -,00"},
        {"zz9", 12, " 12"},
        {"9999", 12, "0012"},
        {"99,999", 1234, "01.234"},
        {"**,**9", 12, "****12"},
        // a sign among the decimals takes its own position
        {"99.99+", 1.5, "01,50+"},
        // other characters stay in place
        {"ZZ9 EUR", 3, "  3 EUR"},
        {"", 5, ""},
        {"", -5, ""},
    };
    // The failure message names the mask and the value, so one bad case can be found among the
    // many.
    for (const auto& c : cases)
        EXPECT_EQ(formatWithMask(c.mask, c.value), c.expected) << "'" << c.mask << "' " << c.value;
}

// An empty root has no Vurn.ini, so the defaults apply: an apostrophe for decimals and '.' for
// thousands. TearDown restores the root this test changes directly.
TEST_F(MaskTest, DefaultCharactersWithoutSettings) {
    TempDir empty;
    session.rootDir = empty.path() + "/";
    resetNumberSettings();
    EXPECT_EQ(formatWithMask("ZZZ,ZZ9.99", 1234.5), "  1.234'50");
    EXPECT_EQ(DecCaracter, '\'');
    EXPECT_EQ(MilCaracter, '.');
}

// A blank DecCaracter falls back to the apostrophe, and "#x" gives '#' alone. So "Z,ZZ9.9" with
// 1234.5 prints "1#234'5".
TEST_F(MaskTest, BlankSettingsGiveTheDefaultsAndOnlyTheFirstCharacterCounts) {
    useSettings("DecCaracter=   \r\nMilCaracter=#x\r\n");
    EXPECT_EQ(formatWithMask("Z,ZZ9.9", 1234.5), "1#234'5");
}

// The file is rewritten without a reset, and the cached ',' stays. Only after resetNumberSettings
// does the new ':' appear.
TEST_F(MaskTest, SettingsAreReadOnceForTheRun) {
    EXPECT_EQ(formatWithMask("9.9", 1.5), "1,5");
    dir.write("Vurn.ini", "[Usuari]\r\nDecCaracter=:\r\n");
    EXPECT_EQ(formatWithMask("9.9", 1.5), "1,5");
    resetNumberSettings();
    EXPECT_EQ(formatWithMask("9.9", 1.5), "1:5");
}

// In euros the amount is in hundredths: the picture keeps its length, and its last two digit
// positions move after a decimal point, so 123450 prints as "1.234,50". In pesetas the mask stays
// as it is and the amount becomes amount/100 × 166.386, so 100000 gives 166386. amountMask takes
// the currency as an argument, while formatAmount reads the global one set just before it.
TEST_F(MaskTest, FormatAmountCases) {
    struct Case { const char* picture; double amount; const char* currency; const char* mask; const char* expected; };
    const Case cases[] = {
        {"ZZ,ZZZ,ZZ9", 123450, "E", "ZZZ,ZZ9.99", "  1.234,50"},
        {"ZZ,ZZZ,ZZ9", 100000, "P", "ZZ,ZZZ,ZZ9", "   166.386"},
        {"ZZ,ZZZ,ZZ9", 0, "E", "ZZZ,ZZ9.99", "      0,00"},
        {"ZZ,ZZZ,ZZ9", -123450, "E", "ZZZ,ZZ9.99", " -1.234,50"},
        {"ZZZZ", 0, "E", "Z.ZZ", "    "},
        {"ZZZZ", 0, "P", "ZZZZ", "    "},
        {"-ZZZ9", -250, "E", "-9.99", "-2,50"},
        {"ZZZ9-", -250, "E", "9.99-", "2,50-"},
        {"ZZZ9-", 250, "E", "9.99-", "2,50 "},
        {"ZZZZ9.9", 12345, "E", "ZZ9.999", "123,450"},
        {"***9", 5, "E", "9.99", "0,05"},
        {"*****", 0, "E", "**.ZZ", "**   "},
        {"9999", 0, "P", "ZZZ9", "   0"},
        // the pesetas factor is the single-precision 166.386
        {"ZZZZZZZZZZZZ", 1e9, "P", "ZZZZZZZZZZZ9", "  1663860016"},
        {"", 5, "E", "", ""},
    };
    for (const auto& c : cases) {
        double value = 0;
        EXPECT_EQ(amountMask(c.picture, c.amount, c.currency, &value), c.mask) << c.picture << " " << c.amount;
        currency.currentCurrency = c.currency;
        EXPECT_EQ(formatAmount(c.picture, c.amount), c.expected) << c.picture << " " << c.amount << " " << c.currency;
    }
}

// A total grows to the left of its picture rather than losing digits.
TEST_F(MaskTest, AmountsWithinARoomArePrintedWhole) {
    // formatAmountWithin may widen the text to the left, up to room characters. Example:
    // 6785490007 hundredths is 67854900,07. With separators that is 13 characters, so it appears
    // whenever room ≥ 13. The plain form of 11 characters is used for rooms of 11 and 12. In a
    // room of 10, only the picture's ten '!' fit.
    struct Case { double amount; const char* currency; std::size_t room; const char* expected; };
    const Case cases[] = {
        // what the picture holds stays as it was
        {12345678, "E", 27, "123.456,78"},
        {123456789, "E", 27, "1234567,89"},
        {-12345678, "E", 12, "-123456,78"},
        {0, "E", 27, "      0,00"},
        // too long for the picture: separated when that fits the room
        {6785490007, "E", 27, "67.854.900,07"},
        {6785490007, "E", 13, "67.854.900,07"},
        {-6785490007, "E", 27, "-67.854.900,07"},
        {99999999999999, "E", 27, "999.999.999.999,99"},
        // plain when only that fits
        {6785490007, "E", 12, "67854900,07"},
        {6785490007, "E", 11, "67854900,07"},
        {-6785490007, "E", 12, "-67854900,07"},
        // the picture's "!" fill when not even that fits
        {6785490007, "E", 10, "!!!!!!!!!!"},
        {678549000700, "E", 12, "!!!!!!!!!!"},
        {1e30, "E", 27, "!!!!!!!!!!"},
        // pesetas have no decimals
        {1e10, "P", 27, "16.638.600.159"},
        {1e10, "P", 12, "16638600159"},
        {1e9, "P", 12, "1663860016"},
    };
    for (const auto& c : cases) {
        currency.currentCurrency = c.currency;
        EXPECT_EQ(formatAmountWithin("ZZ,ZZZ,ZZ9", c.amount, c.room), c.expected)
            << c.amount << " " << c.currency << " in " << c.room;
    }
    // The room's every width: the text ends where the picture ends and is
    // never a different number.
    currency.currentCurrency = "E";
    // 1234567890,12 takes 16 characters with separators and 13 without. So each room from 10 to 30
    // must pick exactly one of the three forms at those two thresholds.
    for (std::size_t room = 10; room <= 30; ++room) {
        const std::string t = formatAmountWithin("ZZ,ZZZ,ZZ9", 123456789012, room);
        EXPECT_TRUE(t == "1.234.567.890,12" || t == "1234567890,12" || t == "!!!!!!!!!!") << room << " '" << t << "'";
        EXPECT_EQ(t == "1.234.567.890,12", room >= 16) << room;
        EXPECT_EQ(t == "1234567890,12", room >= 13 && room < 16) << room;
    }
}

// Output length is checked against mask length for fixed masks, including 200-character ones. It
// is also checked for 400 random masks of up to 15 characters drawn from the mask characters, a
// blank and an 'X'. The values include NaN, both infinities, the largest double and the smallest
// denormal.
TEST_F(MaskTest, AnyMaskAndValueGiveTheMaskLength) {
    const double values[] = {
        0.0, -0.0, 1, -1, 0.5, -0.5, 7.25, -1234.5, 1e15, -1e15, 1e300, -1e300, 1e-300,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(),
    };
    // The fixed seed makes the random masks the same on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    const std::string alphabet = "9Zz*.,-+% X";
    std::vector<std::string> masks = {"", std::string(200, '9'), std::string(200, 'Z'), "." + std::string(199, '9'),
                                      std::string(100, '9') + "." + std::string(99, 'Z'), "-", "+", ".", ",", "*"};
    for (int i = 0; i < 400; ++i) {
        std::string m;
        int len = static_cast<int>(rng() % 16);
        for (int k = 0; k < len; ++k) m += alphabet[rng() % alphabet.size()];
        masks.push_back(m);
    }
    for (const auto& m : masks)
        for (double v : values) {
            // ASSERT stops at the first mismatch instead of reporting it for every value of every
            // remaining mask.
            ASSERT_EQ(formatWithMask(m, v).size(), m.size()) << "'" << m << "' " << v;
            for (const char* cur : {"E", "P"}) {
                currency.currentCurrency = cur;
                ASSERT_EQ(formatAmount(m, v).size(), m.size()) << "'" << m << "' " << v;
            }
        }
    EXPECT_EQ(formatWithMask("ZZ9.99", std::numeric_limits<double>::quiet_NaN()), "!!!!!!");
    EXPECT_EQ(formatWithMask("ZZ9", std::numeric_limits<double>::infinity()), "!!!");
    EXPECT_EQ(formatWithMask("ZZ9", 1e300), "!!!");
    // With no integer positions before the decimal point, zero is printed as the decimal character
    // followed by 199 zeros.
    EXPECT_EQ(formatWithMask("." + std::string(199, '9'), 0), "," + std::string(199, '0'));
}

// isInvalidNumberText returns 0 for accepted text and -1 for refused text. A sign is accepted only
// when the mask has a sign position, and either sign suits a '+' or '-' mask. Only one decimal
// point is allowed, only where the mask has one. Blanks are skipped, and empty text is accepted.
TEST_F(MaskTest, InvalidNumberTextCases) {
    struct Case { const char* text; const char* mask; int expected; };
    const Case cases[] = {
        {"12", "", 0}, {"1 2", "", 0}, {"-12", "", -1}, {"1.5", "", -1}, {"1,5", "", -1}, {"", "", 0},
        {"-12", "-ZZ9", 0}, {" - 12", "-ZZ9", 0}, {"1-2", "-ZZ9", -1}, {"--1", "-ZZ9", -1}, {"+1", "-ZZ9", 0},
        {"1.5", "ZZ9.99", 0}, {"1.5.1", "ZZ9.99", -1}, {"-1.5", "ZZ9.99", -1}, {"-1.5", "+Z9.99", 0},
        {".-5", "-Z9.99", -1}, {"a+5", "-Z9", -1}, {"5a", "-Z9", -1}, {"  ", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isInvalidNumberText(c.text, c.mask), c.expected) << "'" << c.text << "' '" << c.mask << "'";
}

}  // namespace
