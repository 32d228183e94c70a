// The viewer on the module's console: feeds it the console's keys, shows its
// cell grid, gives the terminal back at the end (the console also does so on
// SIGINT, SIGTERM and SIGHUP).
#pragma once
#include <string>

#include "layout.h"

namespace qubprint {

// Colours are two console colour pairs (foreground, background, 0 to 15):
// the page text and the status line. Returns 0, or 1 when there is no
// terminal to show the listing on.
int runTerminalViewer(PrintDocument& doc, const std::string& tempDir,
                      const int normal[2], const int status[2]);

}  // namespace qubprint
