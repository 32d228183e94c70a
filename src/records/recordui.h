// What the data-file layer shows the user: the open error and the lock-wait
// message, both in the message box, and the end of the program after an open
// error. A program without a screen (the batch report) writes them on the
// standard error instead.
#pragma once
#include <cstdint>
#include <string>

#include "platform/turns.h"

// Set by programs that run without the console.
extern bool recordMessagesOnStderr;
// Such a program's name, written before each of its messages on stderr.
extern std::string recordMessagesProgram;

// The message box around the row. When the box cannot be shown (its window
// cannot be saved), the text is written straight on the screen instead, so
// that the user still sees it; removeRecordMessage puts back what it covered.
void showRecordMessage(const std::string& text, int row);
void removeRecordMessage();
// Bell, discard waiting keys, wait for any key.
void waitForKeyAfterBell();
// Restores the terminal and ends the program: exit code 0 for the module,
// 1 for a program without the console (its caller must see the failure).
[[noreturn]] void endProgramWithTerminalRestored();

// --- Waiting for another user -----------------------------------------------
// A record operation that cannot go on while another user holds its file or
// record (or while a database server is slow to answer) calls recordWaitGoesOn
// again and again as long as it waits: with the file it waits for (empty when
// not known), the status it would give if it stopped, and how long to pause
// in this call (0: only a look at the keyboard). The first call of a wait
// shows the lock-wait message and how to give the wait up on the message line
// (a program without the console writes once on stderr which file it waits
// for and why). Every call reads what was typed and drops it. False means the wait is given up there:
// Escape or Ctrl+C was typed, or lockWaitLimitMs has run out; the operation
// then ends with its status. Every wait, however it ends, is closed with
// endRecordWait, which takes the message away and drops the keys typed last.
// A call while a wait is already going on belongs to that wait.
bool recordWaitGoesOn(const std::string& file, std::int16_t status, int pauseMs);
void endRecordWait();
// How long one wait may last, in milliseconds; negative: without limit (the
// module's way), 0: it gives up at once.
extern int lockWaitLimitMs;
// Set when a wait was given up (and by the user when lockWaitGivenUpByUser):
// the callers that end their work on it clear them.
extern bool lockWaitGivenUp;
extern bool lockWaitGivenUpByUser;
// The wait of a listing for its turn among the listings of the machine
// (platform/turns.h), as a lock wait: its own message, shown once the wait
// has lasted LISTING_TURN_QUIET_MS, the same keys to give it up and the same
// limit; -1 ends the wait and takes the message away.
bool listingTurnWaitGoesOn(int waitedMs);
constexpr int LISTING_TURN_QUIET_MS = 300;
// The listing's turn, taken in the line at lineHostPath before it reads its
// files and given back at its end. A wait for a held file or an absent
// server gives it back at once: the listing goes on without a place, and the
// machine's other listings (of other files, other installations) do not
// stand in line behind a wait that is not theirs.
platform::TurnStatus takeListingTurn(const std::string& lineHostPath);
void giveListingTurnBack();
// How often a waiting operation looks at the keyboard.
constexpr int RECORD_WAIT_POLL_MS = 100;
