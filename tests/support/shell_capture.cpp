/*
 * Quotes text as one POSIX shell word and runs a command through popen, reading all its output
 * before pclose gives the exit status.
 */
#include "shell_capture.h"

#include <sys/wait.h>

#include <cstdio>

std::string shellQuote(const std::string& text) {
    std::string out = "'";
    // Each quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string shellCapture(const std::string& command, int* exitCode) {
    std::string out;
    if (exitCode) *exitCode = -1;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}
