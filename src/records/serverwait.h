// Waits on a database server that is slow to answer (or has stopped): the
// record manager calls back while it waits, and the user sees the wait as a
// lock wait, with Escape to give it up.
#pragma once

// Installs the record manager's wait procedure; programs call it once at
// start-up, before the data files are opened.
void installServerWait();

// The wait procedure itself (see recmanSetWaitProcedure): shows the lock-wait
// message at the first call of a wait, drops what is typed meanwhile and
// answers true (give up) once Escape was typed; -1 ends the wait and takes
// the message away. A program without the console says it once on stderr
// and waits for the record manager's own limits.
bool serverWaitGoesOn(int waitedMs);
