// Runs a program as a child process with its standard output and error
// captured, for the tests of the command-line tools.
#pragma once
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
    int exitCode = -1;  // 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

// argv[0] is the program's path; the child inherits the environment.
ProcessResult runCaptured(const std::vector<std::string>& argv, const std::string& input = "");

}  // namespace testing_support
