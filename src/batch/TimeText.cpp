/*
 * Turns second and microsecond counts into the interface's time texts, and rounds a fractional
 * duration to whole seconds; negative inputs become zero.
 */
#include "TimeText.h"

#include <cmath>
#include <cstdio>

std::string FormatSeconds(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    // For example, 3725 seconds gives "1:02:05".
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::string FormatMicroseconds(int64_t microseconds) {
    if (microseconds < 0) microseconds = 0;
    const int64_t seconds = microseconds / 1000000;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d.%03d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                  static_cast<int>(microseconds % 1000000 * 1000 / 1000000));
    return text;
}

int32_t RoundSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    if (seconds >= 2147483647.0) return 2147483647;
    double whole = std::floor(seconds);
    double fraction = seconds - whole;
    // Ties go to the even whole: 2.5 gives 2 and 3.5 gives 4. NaN gives 0, and values at or above
    // the int32 maximum are clamped to it.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
    return static_cast<int32_t>(whole);
}
