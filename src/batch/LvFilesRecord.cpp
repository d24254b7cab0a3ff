#include "LvFilesRecord.h"

#include <cmath>
#include <cstdio>
#include <cstring>

std::string FormatSeconds(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

int32_t RoundSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    if (seconds >= 2147483647.0) return 2147483647;
    double whole = std::floor(seconds);
    double fraction = seconds - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
    return static_cast<int32_t>(whole);
}

std::string LanguageText(const char (&language)[DvdLanguageSize]) {
    return std::string(language, strnlen(language, DvdLanguageSize));
}

std::string StreamItemText(int32_t streamId, const char (&language)[DvdLanguageSize]) {
    return std::to_string(streamId) + "  " + LanguageText(language);
}
