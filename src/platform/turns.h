// Turns in order of arrival among the processes of one machine: at most a
// given number of them hold a turn at once, the others wait in line, each
// behind those that came before it.
//
// The line is one small file that every process opens: its first eight
// bytes count the tickets given so far; further on, one byte for each of the
// places, locked by the process that holds it, and one byte for each ticket,
// locked while its process waits. The first in line (every ticket before
// its own has a place or has gone) takes the first place to come free, so
// the line moves in order of arrival and no place stays empty while someone
// waits. The locks are the system's: a process that ends, however it ends,
// leaves the line and its place.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct Turn {
    int fd = -1;              // the line's file while the turn is waited for or held
    int placeFd = -1;         // the open that holds the place's lock, when not fd
    std::uint64_t ticket = 0;
};

enum TurnStatus {
    TURN_TAKEN,       // the turn is held: give it back with giveTurnBack
    TURN_NOT_IN_LINE, // the line's file cannot be used (or places < 1): go ahead without a turn
    TURN_GIVEN_UP     // waitGoesOn said to stop waiting: the process has left the line
};

// Takes a ticket in the line kept in the file at hostPath (created when
// missing, readable and writable by every user) and waits for its turn.
// While it waits, waitGoesOn(milliseconds waited) is called about every
// 100 ms; false stops the wait. When waitGoesOn has been called at all, it
// is called once more with -1 when the wait ends, whichever way.
TurnStatus takeTurn(Turn& turn, const std::string& hostPath, int places,
                    const std::function<bool(int waitedMs)>& waitGoesOn);
// Leaves the line; nothing when no turn is held.
void giveTurnBack(Turn& turn);

// How many processors this process may run on (at least 1).
int processorsAvailable();

}  // namespace platform
