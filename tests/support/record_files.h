// Shared pieces of the data-file tests: dictionaries and filled record files
// made with the record manager directly, the program end caught as an
// exception, and a child process (qubrec) that can be read from and ended.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A dictionary file's bytes: the 16-bit length and the creation layout.
std::string dictionaryBytes(const std::string& spec);

// Creates a record file at a host path from a creation layout and inserts the
// records in the order given. The status of the first failing call, else 0.
std::int16_t makeRecordFile(const std::string& hostPath, const std::string& spec,
                            const std::vector<std::string>& records);

// Writes random bytes over a few leaf pages of the records in the middle of
// a record file (not over its indexes): the file still opens and a walk in
// key order starts, but a read further on fails. False when the file has
// too few pages for that.
bool damageRecordPages(const std::string& hostPath, int pages = 3);

// Waits (at most 5 seconds) until another process holds the record file at
// a host path: an open of it is refused as locked (an open that gets
// through is closed again). The last open's status.
std::int16_t waitUntilFileHeld(const std::string& hostPath);

// Thrown by throwProgramEnded, the program-end hook of the tests.
struct ProgramEnded {};
void throwProgramEnded();

// A program started with its standard output on a pipe (and, when asked,
// its standard input on a pipe this side holds open).
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, bool pipeInput = false);
    ~ChildProcess();  // ends it (SIGKILL) if still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool started() const { return pid_ > 0; }
    // One line of its standard output, waiting at most timeoutMs.
    std::string readLine(int timeoutMs);
    // Ends it with SIGKILL and collects it.
    void kill();
    // Waits for its end; the exit code, or 128 + signal number.
    int wait();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

}  // namespace testing_support
