// The titles convert takes when none are named: those the disc's title roles check by default.
#pragma once

#include <vector>

class TTerminalOutput;

// Title numbers (from 1) of the enumerated disc's checked titles, and those that cannot be read (their
// conversion then says why). The titles left out are named on output, with their roles.
std::vector<int> CheckedTitles(int count, TTerminalOutput& output);
