// Free output names chosen by several conversions at once (a window and a command line, two command
// lines), and the hidden file each output is written to until it is finished. A name is taken by
// creating its partial file (PartialOutputName) exclusively and locking it; the name itself appears
// only when the output is finished, so that a file under an output's name is always a whole one. A
// partial file left by a conversion that was killed is never taken for a finished output, and never
// keeps a name from being used.
#pragma once

#include <string>

// The hidden file beside path that its output is written to: ".NAME.partial", or ".NAME.n.partial" for
// n > 0 when partial files of earlier conversions that ended without finishing are in the way.
std::string PartialOutputName(const std::string& path, int n);

// Takes the output name path for this process: its partial file is created, locked and held until a
// job's output takes it over, or it is given up. 0, or the system's error number: EEXIST when a file of
// that name exists or another conversion holds the name.
int ReserveOutputFile(const std::string& path);
// Gives up a reservation no output took over: its partial file, still empty, is removed.
void ReleaseOutputFile(const std::string& path);
// Gives up every reservation and removes every partial file of this process, written or not; for a
// program that ends from a signal handler, where it is safe.
void RemovePartialOutputsNow() noexcept;
