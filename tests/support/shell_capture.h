// Test helpers for running outside tools (pdfinfo, tmux...) through a shell
// and reading what they print. For tests only: the programs under test start
// their children through platform::runProgram, never a shell.
#pragma once
#include <string>

// The text in single quotes, safe as one shell word.
std::string shellQuote(const std::string& text);
// Runs a command line, returns its standard output; *exitCode gets its exit
// status (-1 when it did not end normally).
std::string shellCapture(const std::string& command, int* exitCode = nullptr);
