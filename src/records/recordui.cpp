#include "records/recordui.h"

#include <cstdlib>

// Until the console is wired in, the messages have nowhere to show.
void showRecordMessage(const std::string&, int) {}
void removeRecordMessage() {}
void waitForKeyAfterBell() {}
void endProgramWithTerminalRestored() { std::exit(0); }
