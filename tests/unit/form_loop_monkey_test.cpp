// The whole run loop under random keys and clicks (the fuzz target's
// driver, tests/support/form_loop_monkey.h), on a fixed seed so that a
// failure is found again the same way: no key may end the form, change the
// confirmation's answer or start a listing the user did not ask for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "form_loop_monkey.h"

using namespace testing_support;

namespace {

class FormLoopMonkey : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(startFormLoopMonkey(), ""); }
    static std::string runKeys(const std::vector<std::uint8_t>& bytes) {
        return runFormLoopMonkey(bytes.data(), bytes.size());
    }
};

// Key bytes of the driver: 'S' typed, Enter, Escape, and a few more.
constexpr std::uint8_t S = 14, ENTER = 80, ESCAPE = 82, SPACE = 84, CLEAR = 85, DOWN = 89, F4 = 103;
constexpr std::uint8_t ONE = 1, TWO = 2, SEVEN = 7, BLANK = 13;

TEST_F(FormLoopMonkey, TheUsersOwnAnswerRunsOneListing) {
    // Four fields with Enter, then Si on the confirmation and Enter.
    EXPECT_EQ(runKeys({ENTER, ENTER, ENTER, ENTER, S, ENTER}), "");
    EXPECT_EQ(formLoopMonkeyListings(), 1);
    // Space chooses Si as well; Escape on the confirmation lists nothing.
    EXPECT_EQ(runKeys({ENTER, ENTER, ENTER, ENTER, SPACE, ESCAPE}), "");
    EXPECT_EQ(formLoopMonkeyListings(), 0);
    // A pick in the list on the last building field goes on to the question.
    EXPECT_EQ(runKeys({DOWN, DOWN, DOWN, F4, DOWN, ENTER, S, ENTER}), "");
    EXPECT_EQ(formLoopMonkeyListings(), 1);
}

TEST_F(FormLoopMonkey, ABuildingWithAnInnerBlankIsNeverListed) {
    // "1 2" on the first building field, Enter, then Si: nothing listed.
    EXPECT_EQ(runKeys({ENTER, ENTER, CLEAR, ONE, BLANK, TWO, ENTER, ENTER, S, ENTER}), "");
    EXPECT_EQ(formLoopMonkeyListings(), 0);
    // Refused, the field is still the one edited: mended, it lists.
    EXPECT_EQ(runKeys({ENTER, ENTER, CLEAR, ONE, BLANK, TWO, ENTER, CLEAR, SEVEN, ENTER, ENTER, S, ENTER}), "");
    EXPECT_EQ(formLoopMonkeyListings(), 1);
}

TEST_F(FormLoopMonkey, SeededRandomKeys) {
    // LSTCOBRA_MONKEY_RUNS asks for a longer run.
    const char* env = std::getenv("LSTCOBRA_MONKEY_RUNS");
    const int runs = env ? std::atoi(env) : 150;
    std::mt19937 random(20240315);
    std::uniform_int_distribution<int> byte(0, 255), length(20, 400);
    for (int r = 0; r < runs; ++r) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length(random)));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
        const std::string failure = runKeys(bytes);
        ASSERT_EQ(failure, "") << "run " << r;
    }
}

}  // namespace
