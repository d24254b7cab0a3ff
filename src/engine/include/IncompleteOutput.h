// Keeping what an unfinished job wrote: its output is given a name that says it is unfinished, and
// nothing already there is replaced.
#pragma once

#include <string>

// The name of the n-th try for an unfinished job's output: "_(incomplete)" (n = 0) or "_(incomplete_n)"
// before the extension.
std::string IncompleteOutputName(const std::string& outputFile, int n);

// Renames file, what a job wrote for outputFile (its partial file, or outputFile itself), to the first
// free incomplete name of outputFile. Only a non-empty regular file is kept. Returns the new name; empty
// when there was nothing to keep or the rename failed (error says why).
std::string KeepIncompleteOutput(const std::string& file, const std::string& outputFile, std::string& error);

enum TRenameResult { rrDone, rrTaken, rrFailed };
// Renames without replacing anything (rrTaken when to exists; rrFailed with errno set).
TRenameResult RenameWithoutReplacing(const std::string& from, const std::string& to);
