// Waits on a database server that is slow to answer (or has stopped): the
// record manager calls back while it waits, and the user sees the wait as a
// lock wait, with Escape to give it up.
#pragma once

// Installs the record manager's wait procedure; programs call it once at
// start-up, before the data files are opened.
void installServerWait();

// The wait procedure itself (see recmanSetWaitProcedure), on the lock wait's
// recordWaitGoesOn: the lock-wait message at the first call of a wait, what is
// typed meanwhile dropped, true (give up) once Escape or Ctrl+C was typed or
// the wait's limit ran out; -1 ends the wait and takes the message away. A
// program without the console says it once on stderr.
bool serverWaitGoesOn(int waitedMs);
