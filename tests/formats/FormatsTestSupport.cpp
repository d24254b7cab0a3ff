/*
 * Writes key-value pairs into the profile or user settings file of a scratch folder, and swaps the
 * interface's yes/no question for a recorder that logs each caption and text and returns a fixed
 * answer until it is destroyed.
 */
#include "FormatsTestSupport.h"

#include "FormatProfile.h"
#include "InterfaceServices.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

// Stops at the first failed write and throws its error text; pairs written before it stay in the
// file.
void writeAll(TIniFile& file, int code, const TIniValues& values) {
    for (const auto& [key, value] : values)
        if (!file.WriteString(FormatSection(code), key, value))
            throw std::runtime_error(file.LastErrorText());
}

} // namespace

TFormatFiles::TFormatFiles()
    : scratch_("formats_test"), folder_(scratch_.Path().string()),
      profile_(folder_ + "/quintorflvformat.ini"), settings_(folder_ + "/quintordvdtoflvconverter.ini") {}

TFormatFiles::~TFormatFiles() = default;

void TFormatFiles::SetProfile(int code, const TIniValues& values) {
    writeAll(profile_, code, values);
}

void TFormatFiles::SetUser(int code, const TIniValues& values) {
    writeAll(settings_, code, values);
}

TQuestionRecorder::TQuestionRecorder(bool answer) : Answer(answer) {
    InterfaceServices().AskYesNo = [this](const std::string& caption, const std::string& text) {
        Questions.push_back(caption + "|" + text);
        return Answer;
    };
}

TQuestionRecorder::~TQuestionRecorder() {
    ResetInterfaceServices();
}
