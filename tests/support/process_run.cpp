/*
 * Runs a program through posix_spawn with standard input read from a temporary file holding input.
 * Standard output and error go to temporary files, which are read back after the child has been
 * waited for.
 */
#include "process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_dirs.h"

extern char** environ;

namespace testing_support {

ProcessResult runCaptured(const std::vector<std::string>& argv, const std::string& input) {
    ProcessResult result;
    TempDir dir;
    const std::string outPath = dir.file("out"), errPath = dir.file("err");
    const std::string inPath = dir.write("in", input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    // posix_spawn takes non-const char pointers, hence the mutable copy of the arguments.
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = 0;
    // If the spawn fails, exitCode stays -1.
    if (posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ) == 0) {
        int status = 0;
        // waitpid is retried until it succeeds, for example after an interruption.
        while (waitpid(pid, &status, 0) < 0) {
        }
        // A child killed by signal 9 reports 137.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readWholeFile(outPath);
    result.err = readWholeFile(errPath);
    return result;
}

}  // namespace testing_support
