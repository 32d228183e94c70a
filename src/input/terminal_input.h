// Input read from the real terminal (standard input), decoded by
// key_decoder; only console_input.cpp uses it.
#pragma once
#include "input/console_input.h"

// Reads one event; waitMs as readInputEvent. False when nothing arrived.
bool terminalReadEvent(InputEvent& event, int waitMs);
// Waits until an event is ready without taking it.
bool terminalWaitEvent(int waitMs);
void terminalSetMouseReporting(bool on);
// Bracketed paste on; mouse and paste off (around a child program).
void terminalInputModesOn();
void terminalInputModesOff();
// Offers the text to the terminal's clipboard (OSC 52).
void terminalOfferClipboard(const std::string& cp850Text);
