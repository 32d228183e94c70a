// The module's part of the form: the check of the report's parameters at the
// end of screen 1 (installed as the engine's formCheck) and the run loop of
// one listing per confirmed form.
#pragma once
#include <cstdint>

#include "input/keys.h"

// The key that ended the last run of the form; 0 before the first.
extern KeyCode lastFormKey;

// Screen 1 ended with another key than Escape: the four fields become
// reportParams; inverted ranges, or a confirmation on screen 2 left with
// Escape or without "S", give -1 (edit screen 1 again). Any other screen or
// Escape: 0.
std::int16_t checkReportForm(std::int16_t screen, KeyCode code);

// What one confirmed form runs: the module's own step writes the listing of
// reportParams and runs the print program on it, telling the user when that
// failed. Installed at start-up (that step unless something else is put in
// its place, as a recorder in the tests of the whole loop).
using ListingStep = void (*)();
extern ListingStep listingStep;
void printListingOnConsole();

// Runs the form until the user leaves it with Escape; each other ending
// runs listingStep.
void runReportLoop();
