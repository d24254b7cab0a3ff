#include "LvFilesRecord.h"

#include <cstring>

std::string LanguageText(const char (&language)[DvdLanguageSize]) {
    return std::string(language, strnlen(language, DvdLanguageSize));
}

std::string StreamItemText(int32_t streamId, const char (&language)[DvdLanguageSize]) {
    return std::to_string(streamId) + "  " + LanguageText(language);
}
