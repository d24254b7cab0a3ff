// Starting outside programs without a shell.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// Starts arguments[0] (looked up in PATH when it has no "/") with the other arguments, standard input from
// /dev/null and no inherited descriptors beyond the standard three, then waits at most `wait` for it to end.
// False when it cannot be started or ends within the wait with a failure status; a program still running
// after the wait counts as started and is collected in the background. errorText, when given, gets the
// reason.
bool RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds wait,
                std::string* errorText = nullptr);

// Splits a command line on blanks and tabs (no quoting, no shell).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
