// LSTCOBRA: the listing of receipts collected and returned between two dates
// for a range of buildings. Takes no arguments; always ends with exit code 0.
#include "platform/system.h"
#include "report/module.h"
#include "session/session.h"

int main() {
    startSession();
    if (!session.rootDir.empty()) platform::changeDirectory(session.rootDir);
    MODULE_NAME = "LSTCOBRA";
    return 0;
}
