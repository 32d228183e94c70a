#include "records/serverwait.h"

#include "input/console_input.h"
#include "input/keys.h"
#include "records/access.h"
#include "records/recordui.h"
#include "recman.h"

namespace {

bool messageShown = false;

// Takes what was typed off the input: true when Escape was among it.
bool escapeTyped() {
    bool escape = false;
    InputEvent event;
    while (readInputEvent(event, 0)) {
        if (event.kind == EVENT_KEY && event.character == KC_ESCAPE) escape = true;
    }
    return escape;
}

}  // namespace

bool serverWaitGoesOn(int waitedMs) {
    if (waitedMs < 0) {
        if (messageShown) removeRecordMessage();
        messageShown = false;
        return false;
    }
    if (!messageShown) {
        showRecordMessage(lockWaitMessage(), 24);
        messageShown = true;
    }
    if (recordMessagesOnStderr) return false;
    return escapeTyped();
}

void installServerWait() { recmanSetWaitProcedure(serverWaitGoesOn); }
