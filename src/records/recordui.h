// What the data-file layer shows the user: the open error and the lock-wait
// message, both in the message box, and the end of the program after an open
// error. A program without a screen (the batch report) writes them on the
// standard error instead.
#pragma once
#include <string>

// Set by programs that run without the console.
extern bool recordMessagesOnStderr;

void showRecordMessage(const std::string& text, int row);
void removeRecordMessage();
// Bell, discard waiting keys, wait for any key.
void waitForKeyAfterBell();
// Restores the terminal and ends the program: exit code 0 for the module,
// 1 for a program without the console (its caller must see the failure).
[[noreturn]] void endProgramWithTerminalRestored();
