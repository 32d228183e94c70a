// What the data-file layer shows the user: the open error and the lock-wait
// message, both in the message box, and the end of the program after an open
// error. A program without a screen (the batch report) writes them on the
// standard error instead.
#pragma once
#include <string>

// Set by programs that run without the console.
extern bool recordMessagesOnStderr;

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
