// Calls between the parts of the console (screen model, terminal display,
// terminal input); not for the rest of the module.
#pragma once

// Starts the console if needed; true when the real terminal is in use.
bool consoleUsesTerminal();
bool consoleSuspended();
// Writes between these two are shown together at the end.
void beginConsoleBatch();
void endConsoleBatch();
// Follows a resized terminal (after SIGWINCH).
void consoleSizeMayHaveChanged();

// Terminal input modes (bracketed paste, cursor keys, mouse) switched off
// before the terminal is handed over and on again after (input side).
void stopTerminalInputModes();
void startTerminalInputModes();
// Empties the in-memory input queue and its state (a fresh console).
void resetMemoryInput();
