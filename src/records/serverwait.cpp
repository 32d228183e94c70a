#include "records/serverwait.h"

#include "records/recordui.h"
#include "recman.h"

// A server slow to answer is waited for as a held file is: the same message,
// the same keys to give up, the same limit (lstcobra-report --wait).
bool serverWaitGoesOn(int waitedMs) {
    if (waitedMs < 0) {
        endRecordWait();
        return false;
    }
    return !recordWaitGoesOn("", RM_STATUS_IO_ERROR, 0);
}

void installServerWait() { recmanSetWaitProcedure(serverWaitGoesOn); }
