// Keeping what a stopped job wrote: its output is renamed so that its name says it is unfinished, and
// nothing already there is replaced.
#pragma once

#include <string>

// The name of the n-th try for a stopped job's output: "_(incomplete)" (n = 0) or "_(incomplete_n)"
// before the extension.
std::string IncompleteOutputName(const std::string& outputFile, int n);

// Renames the stopped job's output to the first free incomplete name. Only a non-empty regular file is
// kept. Returns the new name; empty when there was nothing to keep or the rename failed (error says why).
std::string KeepIncompleteOutput(const std::string& outputFile, std::string& error);
