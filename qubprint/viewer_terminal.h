// The viewer on the terminal (ncurses, wide characters): feeds it keys,
// shows its cell grid, restores the terminal at the end and on SIGINT,
// SIGTERM and SIGHUP.
#pragma once
#include <string>

#include "layout.h"

namespace qubprint {

// Colours are two console colour pairs (foreground, background, 0 to 15):
// the page text and the status line. Returns 0, or 1 when the terminal
// could not be set up.
int runTerminalViewer(PrintDocument& doc, const std::string& tempDir,
                      const int normal[2], const int status[2]);

}  // namespace qubprint
