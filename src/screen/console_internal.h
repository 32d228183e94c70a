// Calls between the parts of the console (screen model, message boxes,
// screen saving); not for the rest of the module. The console's devices are
// reached through its backend (screen/console_backend.h).
#pragma once

// Writes between these two are shown together at the end.
void beginConsoleBatch();
void endConsoleBatch();

// Whether the terminal has just become large enough again after it was too
// small (cleared by the call): input that came meanwhile was typed blind.
bool takeConsoleShownAgain();
