// The module's part of the form: the check of the report's parameters at the
// end of screen 1 (installed as the engine's formCheck) and the run loop of
// one listing per confirmed form.
#pragma once
#include <cstdint>

#include "input/keys.h"

// The key that ended the last run of the form; 0 before the first.
extern KeyCode lastFormKey;

// Screen 1 ended with another key than Escape: the four fields become
// reportParams; inverted ranges or a confirmation other than "S" on screen 2
// give -1 (edit screen 1 again). Any other screen or Escape: 0.
std::int16_t checkReportForm(std::int16_t screen, KeyCode code);

// Runs the form until the user leaves it with Escape; each other ending
// writes the listing and runs the print program on it.
void runReportLoop();
