// The rest of the operating-system seam: environment, current directory,
// clock, sleep, random numbers and starting programs.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The value of an environment variable in code page 850; empty when unset.
std::string getEnv(const std::string& name);

// Makes the directory (system form) the process's current directory.
int changeDirectory(const std::string& systemPath);
std::string currentDirectory();

struct LocalTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
// The local clock. Tests fix it with setClock; resetClock goes back to the
// real one.
LocalTime localNow();
void setClock(const LocalTime& fixed);
void resetClock();
// Milliseconds of a steady clock, for measuring waits.
std::int64_t steadyMilliseconds();

// Sleeps for the given milliseconds (nothing for 0 or less). Tests may
// replace it to observe or shorten waits.
void sleepMilliseconds(int ms);
void setSleepHook(std::function<void(int)> hook);

// A uniform random number in [0, 1). Tests may replace the source.
double randomUniform();
void setRandomHook(std::function<double()> hook);

// The signals whose default action ends the program: the asynchronous ones,
// those a fault raises (isFaultSignal) and the real-time ones.
void forEachEndingSignal(const std::function<void(int)>& action);
bool isFaultSignal(int sig);

// Starts a program from an argument vector (argv[0] is the program's path in
// the system's form; no shell is involved) and waits until it ends.
// Returns 0 when the program ran (its exit code in *exitCode, 128 + signal
// number when a signal ended it), or a non-zero errno-style code when it
// could not be started.
// With an output file (system path) the program's standard output and error
// go into that file (emptied first) and its standard input is /dev/null, so
// nothing it writes or reads reaches the terminal; without one it shares the
// caller's.
// Every ending signal (forEachEndingSignal) that reaches the caller while
// the program runs is passed on to it (unless the caller ignores it); once
// it has ended (killed when it is not gone 3 seconds later) the caller ends
// as the signal says, through the handler it had in place. A fault of the
// caller itself ends the program with SIGTERM first.
[[nodiscard]] int runProgram(const std::vector<std::string>& argv, int* exitCode,
               const std::string& outputFile = std::string());

}  // namespace platform
