// What the terminal benchmarks share: a child process running the console
// on a pseudo-terminal of 80 x 25 (TERM=xterm-256color), the parent reading
// what the terminal receives, and the processor time a child uses while it
// waits for a key.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

// User and system processor time of this process so far, in seconds.
double processorSeconds();

// Starts a child on a new pseudo-terminal; master receives the parent's
// side. Returns the child's id in the parent, 0 in the child (with TERM
// set), -1 when no pseudo-terminal could be had.
pid_t startOnTerminal(int& master);

// Reads (and throws away) what the child draws for the given time.
void drain(int master, int ms);

// Reads what arrives until the output has rested for quietMs (after the
// first byte, or after firstMs without any); returns the byte count.
std::size_t readUntilQuiet(int master, int firstMs, int quietMs, std::string* seen = nullptr);

// In the child: runs the wait, then ends the program with a report of the
// processor and wall time the wait used and what it returned.
[[noreturn]] void reportWait(int reportFd, const std::function<std::string()>& wait);

struct IdleFigures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// Gives the pseudo-terminal a new size (the child is told by SIGWINCH).
void resizeTerminal(int master, int rows, int columns);

// In a child: a session whose temporary and terminal folders are dir, a
// fixed session date and the usual colours, on a cleared screen; what a
// pop-up needs before it opens.
void startChildSession(const std::string& dir);

// Runs child(reportFd) on a pseudo-terminal (the child ends with
// reportWait), leaves it alone for idleMs (or, given idle, runs idle(master)
// instead), types key and reads its report. Returns an empty text, or what
// went wrong.
std::string measureIdleChild(int idleMs, char key, const std::function<void(int reportFd)>& child,
                             IdleFigures& figures, const std::function<void(int master)>& idle = nullptr);

// A piece of work run in a child process of its own, so that its figures
// are its alone: exit code (-1 when it did not end normally), processor
// time (user + system, from wait4), peak memory (largest resident set) and
// wall time.
struct ChildFigures {
    int exitCode = -1;
    double cpuSeconds = 0;
    double peakMb = 0;
    double wallSeconds = 0;
};
ChildFigures runInChild(const std::function<int()>& work);
