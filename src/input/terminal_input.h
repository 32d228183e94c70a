// Input read from the real terminal (standard input), decoded by
// key_decoder: the input half of the terminal console backend
// (terminalConsoleBackend, screen/console_backend.h), defined with it.
#pragma once
#include "input/console_input.h"
#include "screen/console_backend.h"

// Waits until an event is ready without taking it; waitMs as
// readInputEvent. A signal (a new size) ends the wait early.
InputWait terminalWaitEvent(int waitMs);
// Takes the next ready event; false when there is none.
bool terminalTakeEvent(InputEvent& event);
void terminalSetMouseReporting(bool on);
// Bracketed paste on; mouse and paste off (around a child program).
void terminalInputModesOn();
void terminalInputModesOff();
// Offers the text to the terminal's clipboard (OSC 52).
void terminalOfferClipboard(const std::string& cp850Text);
