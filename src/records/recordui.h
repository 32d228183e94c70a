// What the data-file layer shows the user: the open error and the lock-wait
// message, both in the message box, and the end of the program after an open
// error.
#pragma once
#include <string>

void showRecordMessage(const std::string& text, int row);
void removeRecordMessage();
// Bell, discard waiting keys, wait for any key.
void waitForKeyAfterBell();
// Restores the terminal and ends the program with exit code 0.
[[noreturn]] void endProgramWithTerminalRestored();
