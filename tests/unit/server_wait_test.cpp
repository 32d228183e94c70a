// The module's side of a wait on a database server that does not answer:
// the lock-wait message while it lasts, keys typed meanwhile dropped,
// Escape to give the wait up, the screen as it was afterwards.
#include <gtest/gtest.h>

#include "input/console_input.h"
#include "record_fixture.h"
#include "records/serverwait.h"

namespace {

class ServerWait : public testing_support::RecordFiles {};

TEST_F(ServerWait, TheMessageStaysWhileItLastsKeysAreDroppedAndEscapeGivesUp) {
    fillPattern();
    const std::vector<std::string> before = screenText();
    queueKeyCharacter('a');
    queueKeyCharacter('b');
    EXPECT_FALSE(serverWaitGoesOn(1000));
    EXPECT_EQ(queuedInputCount(), 0u);
    EXPECT_EQ(boxText(screenText(), 21), "FITXER BLOQUEJAT. ESPEREU UN MOMENT. ESC DEIXA D'ESPERAR.");
    const std::vector<std::string> waiting = screenText();
    EXPECT_FALSE(serverWaitGoesOn(1100));
    EXPECT_EQ(screenText(), waiting);
    queueKeyCharacter('x');
    queueKeyCharacter(0x1B);
    queueKeyCharacter('y');
    EXPECT_TRUE(serverWaitGoesOn(1200));
    EXPECT_EQ(queuedInputCount(), 0u);
    EXPECT_FALSE(serverWaitGoesOn(-1));
    EXPECT_EQ(screenText(), before);
    // A wait that ends unseen leaves the screen alone.
    EXPECT_FALSE(serverWaitGoesOn(-1));
    EXPECT_EQ(screenText(), before);
}

}  // namespace
