// Free output names chosen by several conversions at once (a window and a command line, two command
// lines): a name is taken by creating its file exclusively. The file stays held for this process until
// a job's output takes it over, or it is given up.
#pragma once

#include <string>

// Creates path exclusively and holds it. 0, or the system's error number: EEXIST when the name is taken.
int ReserveOutputFile(const std::string& path);
// Gives up a reservation no output took over: its file, still empty, is removed.
void ReleaseOutputFile(const std::string& path);
// Gives up every reservation at once; for a program that ends from a signal handler, where it is safe.
void ReleaseOutputFilesNow() noexcept;
