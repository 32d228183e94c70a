// The whole run loop of the module (form, confirmation, buildings list,
// help, calendar, calculator) driven by random keys and clicks on the
// in-memory console, with the listing step replaced by a recorder. Shared by
// the fuzz target and the seeded run of the test suite.
//
// After every key it checks what a user is promised:
// - every key is answered: the module waits for the next one within a
//   bounded number of looks at the input (else the process aborts, naming
//   the keys that led there);
// - the confirmation is only asked after Enter (or Tab) ended the form;
// - the confirmation's answer turns to Si only by the user's own choice keys
//   (S, Space, Left, Right, a click), never by a pop-up's result;
// - a listing only starts after Enter on the confirmation while it showed
//   Si, never after Escape;
// - a pick in the buildings list puts that building in the field;
// - the listing's parameters are the values the four fields show, and each
//   building is one that exists or one that was typed;
// - Escape keeps ending things until the module ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// Makes the installation (a temporary directory with the demo form, help
// and dictionaries, and a small buildings file), starts the session on the
// in-memory console and opens the data files. Once per process. Empty when
// it worked, else what failed.
std::string startFormLoopMonkey();

// Runs the loop once on the keys the bytes stand for (one key from one to
// three bytes), then on Escapes until the module ends. Empty when every
// check held, else the first failure with the keys that led to it.
std::string runFormLoopMonkey(const std::uint8_t* data, std::size_t size);

// How many listings the last run recorded.
int formLoopMonkeyListings();

}  // namespace testing_support
