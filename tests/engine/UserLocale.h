// Test helper: the user's numeric locale, set in the environment for one scope.
#pragma once

#include "FFmpegUtils.h"

#include <langinfo.h>
#include <locale.h>
#include <string>
#include <utility>
#include <vector>

// Sets the user's numeric locale in the environment for one test and restores it.
class TUserNumericLocale {
  public:
    explicit TUserNumericLocale(const char* name) {
        for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LOCPATH"})
            saved_.emplace_back(variable, GetEnvironmentText(variable));
        unsetenv("LC_ALL");
        setenv("LC_NUMERIC", name, 1);
        setenv("LOCPATH", QUINTOR_PROBE_MEDIA_DIR "/locale", 1); // made with localedef when possible
    }
    ~TUserNumericLocale() {
        for (const auto& [variable, value] : saved_)
            value.empty() ? unsetenv(variable.c_str()) : setenv(variable.c_str(), value.c_str(), 1);
    }
    // The separator the C library gives that locale, "." when the machine lacks it.
    static std::string DecimalPoint() {
        locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
        if (!locale) return ".";
        const std::string point = nl_langinfo_l(RADIXCHAR, locale);
        freelocale(locale);
        return point;
    }

  private:
    std::vector<std::pair<std::string, std::string>> saved_;
};
