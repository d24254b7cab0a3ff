/*
 * Reads the settings file and applies its folder defaults: a default folder under the home folder,
 * a fresh TIniFile for the file GlobalObject names, a stored folder swapped for the default when
 * it cannot be written, and a one-time copy of the installed profile file.
 */
#include "Settings.h"

#include "GlobalObject.h"
#include "Platform.h"

#include <filesystem>
#include <system_error>

std::string DefaultVideoFolder() {
    return HomeFolder() + "/videoconverter";
}

TIniFile UserSettings() {
    return TIniFile(GlobalObject ? GlobalObject->SettingsFile() : std::string());
}

std::string ReadWritableFolder(const char* key) {
    TIniFile settings = UserSettings();
    std::string folder = settings.ReadString(SettingsKey::Section, key, DefaultVideoFolder());
    if (!TGlobalObject::CanWriteFolder(folder)) {
        folder = DefaultVideoFolder();
        settings.WriteString(SettingsKey::Section, key, folder);
    }
    return folder;
}

bool InstallProfileFile(const std::string& installed, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An existing target is kept as it is, even if it differs from the installed file.
    if (fs::exists(target, ec)) return true;
    if (!fs::exists(installed, ec)) return false;
    // Copied beside the target first, so that a failed copy never leaves half a file under its name.
    const fs::path partial = target + ".partial";
    if (!fs::copy_file(installed, partial, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(partial, ec);
        return false;
    }
    fs::rename(partial, target, ec);
    // A failed rename leaves no partial copy behind; the result then depends only on whether
    // target exists.
    if (ec) fs::remove(partial, ec);
    return fs::exists(target, ec);
}
