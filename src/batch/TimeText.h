// The interface's time texts.
#pragma once

#include <cstdint>
#include <string>

// h:mm:ss: hours unpadded, minutes and seconds with two digits; negative seconds count as 0.
std::string FormatSeconds(int64_t seconds);

// hh:mm:ss.zzz of a time in microseconds: hours not wrapped at 24, milliseconds truncated; negative times
// count as 0.
std::string FormatMicroseconds(int64_t microseconds);

// Whole seconds of a duration, ties to even.
int32_t RoundSeconds(double seconds);
