/*
 * Implements the global services: the setters keep the former value when given one their field
 * cannot take, and the static helpers pass straight to the platform's functions of the same names.
 */
#include "GlobalObject.h"

#include "Platform.h"

TGlobalObject* GlobalObject = nullptr;

namespace {
// The file setters ignore paths shorter than this: "a.in" (4 characters) is taken, "x:/" (3) is
// not.
constexpr std::size_t shortestPath = 4;
} // namespace

void TGlobalObject::SetHelpUrl(const std::string& value) {
    if (!value.empty()) helpUrl_ = value;
}

void TGlobalObject::SetSettingsFile(const std::string& value) {
    if (value.size() >= shortestPath) settingsFile_ = value;
}

void TGlobalObject::SetProfileFile(const std::string& value) {
    if (value.size() >= shortestPath) profileFile_ = value;
}

void TGlobalObject::SetProductTitle(const std::string& value) {
    if (!value.empty()) productTitle_ = value;
}

void TGlobalObject::SetVersionText(const std::string& value) {
    if (!value.empty()) versionText_ = value;
}

void TGlobalObject::SetWebsiteUrl(const std::string& value) {
    if (!value.empty()) websiteUrl_ = value;
}

// For example, ("abcdef", 3) gives "def", and ("ab", 3) gives "ab" unchanged.
std::string TGlobalObject::RightChars(const std::string& text, uint16_t n) {
    if (text.size() <= n) return text;
    return text.substr(text.size() - n);
}

std::string TGlobalObject::FileVersionText() {
    return FileVersionCaption();
}

bool TGlobalObject::CanWriteFolder(const std::string& path) {
    return ::CanWriteFolder(path);
}

std::string TGlobalObject::LoginUserName() {
    return ::LoginUserName();
}

std::string TGlobalObject::SpecialFolder() {
    return ::SpecialFolder();
}
