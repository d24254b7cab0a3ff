#include "FormatsTestSupport.h"

#include "FormatProfile.h"
#include "InterfaceServices.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

std::string makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "formats_test_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

void writeAll(TIniFile& file, int code, const TIniValues& values) {
    for (const auto& [key, value] : values)
        if (!file.WriteString(FormatSection(code), key, value))
            throw std::runtime_error(file.LastErrorText());
}

} // namespace

TFormatFiles::TFormatFiles()
    : folder_(makeFolder()), profile_(folder_ + "/quintorflvformat.ini"),
      settings_(folder_ + "/quintordvdtoflvconverter.ini") {}

TFormatFiles::~TFormatFiles() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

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
