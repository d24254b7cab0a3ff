// The program's global services: paths of the two INI files, product title, version and addresses,
// and the small platform helpers every window uses. One instance, GlobalObject, lives from the main
// window's creation to its accepted close.
#pragma once

#include <cstdint>
#include <string>

class TGlobalObject {
  public:
    const std::string& HelpUrl() const { return helpUrl_; }
    const std::string& SettingsFile() const { return settingsFile_; }
    const std::string& ProfileFile() const { return profileFile_; }
    const std::string& ProductTitle() const { return productTitle_; }
    const std::string& VersionText() const { return versionText_; }
    const std::string& WebsiteUrl() const { return websiteUrl_; }

    // Each setter ignores a value its field cannot take: empty texts, and paths of 3 characters or fewer.
    void SetHelpUrl(const std::string& value);
    void SetSettingsFile(const std::string& value);
    void SetProfileFile(const std::string& value);
    void SetProductTitle(const std::string& value);
    void SetVersionText(const std::string& value);
    void SetWebsiteUrl(const std::string& value);

    // The last n characters of text (the whole text when it is shorter).
    static std::string RightChars(const std::string& text, uint16_t n);
    // The running program's version for the caption: " 1.000 " for version 1.0.0.0.
    static std::string FileVersionText();
    static bool CanWriteFolder(const std::string& path);
    static std::string LoginUserName();
    // The application data folder, with a trailing "/".
    static std::string SpecialFolder();

  private:
    std::string helpUrl_;
    std::string settingsFile_;
    std::string profileFile_;
    std::string productTitle_;
    std::string versionText_;
    std::string websiteUrl_;
};

// The instance, owned by the main window; null outside its lifetime.
extern TGlobalObject* GlobalObject;
