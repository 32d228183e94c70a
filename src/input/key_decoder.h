// Turns the bytes an xterm-compatible terminal sends (xterm, tmux, GNOME
// Terminal, the Linux console) into input events: characters as UTF-8,
// control keys, CSI and SS3 escape sequences with their modifier
// parameters, Alt as an ESC prefix or as the eighth bit, SGR and X10 mouse
// reports and bracketed paste.
#pragma once
#include <string>
#include <vector>

#include "input/console_input.h"

struct KeyDecoder {
    std::string pending;      // bytes of an incomplete sequence
    bool inPaste = false;
    std::string pasteBytes;   // UTF-8 bytes of a paste in progress
    int lastPressedButton = 0;  // X10 mouse reports name no button on release
};

// Decodes the bytes; complete events are appended to out. An incomplete
// sequence at the end stays pending for the next call.
void decodeInputBytes(KeyDecoder& decoder, const std::string& bytes, std::vector<InputEvent>& out);

// Called when no more bytes came within the escape wait: what is pending is
// taken as it stands (a lone ESC becomes Escape, ESC + a letter Alt+letter).
void flushPendingInput(KeyDecoder& decoder, std::vector<InputEvent>& out);

// Whether a sequence is waiting for more bytes.
bool decoderHasPending(const KeyDecoder& decoder);

// The PC scan code of a letter for Alt+letter (0 for other bytes).
unsigned char altLetterScanCode(unsigned char ch);
