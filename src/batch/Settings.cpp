/*
 * Reads and stores the user settings' folders and flags, and keeps the installed format profile
 * and its working copy in step. A folder that is read or chosen falls back to the default video
 * folder under the home folder when it cannot be written, and the fallback is stored. The profile
 * copy is installed once, compared key by key with the shipped one to report damage, and restored
 * from it. Each copy goes through a ".partial" file that is renamed into place.
 */
#include "Settings.h"

#include "FormatProfile.h"
#include "GlobalObject.h"
#include "InterfaceServices.h"
#include "Platform.h"

#include <filesystem>
#include <system_error>

std::string DefaultVideoFolder() {
    return HomeFolder() + "/videoconverter";
}

// With no GlobalObject the settings are opened on an empty path.
TIniFile UserSettings() {
    return TIniFile(GlobalObject ? GlobalObject->SettingsFile() : std::string());
}

std::string ReadWritableFolder(const char* key) {
    TIniFile settings = UserSettings();
    std::string folder = settings.ReadString(SettingsKey::Section, key, DefaultVideoFolder());
    // An unwritable stored folder is replaced by the default, which is written back under the same
    // key.
    if (!TGlobalObject::CanWriteFolder(folder)) {
        folder = DefaultVideoFolder();
        settings.WriteString(SettingsKey::Section, key, folder);
    }
    return folder;
}

std::string StoreChosenFolder(const std::string& chosen, const std::string& shown, const char* key) {
    // An empty result tells the caller nothing was stored: there was no choice, the folder was
    // already the one shown, or the path has fewer than 4 characters.
    if (chosen.empty() || chosen == shown) return std::string();
    if (chosen.size() < 4) {
        ShowMessage("Warning", "The path " + chosen + " is not a valid directory.");
        return std::string();
    }
    std::string folder = chosen;
    // A folder that cannot be written is reported with the trimmed login name and replaced by the
    // default, which is stored and returned instead.
    if (!TGlobalObject::CanWriteFolder(folder)) {
        const std::string user = TGlobalObject::LoginUserName();
        const auto first = user.find_first_not_of(" \t");
        const std::string trimmed = first == std::string::npos
                                        ? std::string()
                                        : user.substr(first, user.find_last_not_of(" \t") - first + 1);
        ShowMessage("Warning", "You login as " + trimmed +
                                   " .You don't have permission to write to directory:" + folder);
        folder = DefaultVideoFolder();
    }
    UserSettings().WriteString(SettingsKey::Section, key, folder);
    return folder;
}

std::string UsableProfileFile(const std::string& installed, const std::string& target) {
    std::error_code ec;
    // The working copy is used when it exists or was just installed, and also when no installed
    // profile exists. Only a failed copy from an existing installed profile makes the caller use
    // the installed one directly.
    if (InstallProfileFile(installed, target) || !std::filesystem::exists(installed, ec)) return target;
    return installed;
}

std::string SettingsFileNotice(const std::string& settingsFile) {
    const std::string problem = TIniFile(settingsFile).ReadProblem();
    // An unreadable settings file comes first; only a readable one is checked for a writable
    // folder.
    if (!problem.empty())
        return problem +
               ". The stored settings are not used and no change is saved; the file is kept as it is.";
    const std::string folder = std::filesystem::path(settingsFile).parent_path().string();
    if (const std::string reason = FolderWriteProblem(folder); !reason.empty())
        return "Settings cannot be saved: the folder " + folder + " cannot be written (" + reason + ").";
    return {};
}

bool ReadSettingsFlag(const TIniFile& settings, const char* key, bool def) {
    const int value = settings.ReadInteger(SettingsKey::Section, key, -1);
    // Only 0 and 1 count: a missing key (read as -1) or any other number, such as 2, gives def.
    return value == 0 || value == 1 ? value == 1 : def;
}

bool InstallProfileFile(const std::string& installed, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An existing target is never overwritten, so a profile the user edited survives.
    if (fs::exists(target, ec)) return true;
    if (!fs::exists(installed, ec)) return false;
    // Copied beside the target first, so that a failed copy never leaves half a file under its name.
    const fs::path partial = target + ".partial";
    if (!fs::copy_file(installed, partial, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(partial, ec);
        return false;
    }
    fs::rename(partial, target, ec);
    if (ec) fs::remove(partial, ec);
    return fs::exists(target, ec);
}

std::string ProfileFileDamage(const std::string& installed, const std::string& target) {
    const TIniFile shipped(installed);
    const TIniFile current(target);
    // Without a readable shipped profile that has sections there is nothing to compare, so no
    // damage is reported.
    if (!shipped.ReadProblem().empty() || shipped.ReadSections().empty()) return {};
    const std::string lead = "The format profile " + target + " is damaged: ";
    if (const std::string problem = current.ReadProblem(); !problem.empty()) return lead + problem + ".";
    for (const std::string& section : shipped.ReadSections()) {
        if (!current.SectionExists(section)) return lead + "its section [" + section + "] is missing.";
        for (const std::string& key : shipped.ReadSection(section))
            if (!current.ValueExists(section, key))
                return lead + "the key " + key + " of its section [" + section + "] is missing.";
        if (const std::string twice = ConflictingKeysProblem(current, section); !twice.empty())
            return "The format profile " + twice + ".";
        // A format that makes pictures must keep them.
        const auto code = FormatSectionCode(section);
        // Checked only for sections whose shipped encoder settings have no problem themselves.
        if (code && ProfileVideoEncoderProblem(shipped, *code).empty())
            if (const std::string problem = ProfileVideoEncoderProblem(current, *code); !problem.empty())
                return problem + ".";
    }
    return {};
}

bool RestoreProfileFile(const std::string& installed, const std::string& target, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string kept = target + ".bak";
    // The installed copy is put beside the target first, so that the target is never half written.
    const fs::path partial = target + ".partial";
    if (!fs::copy_file(installed, partial, fs::copy_options::overwrite_existing, ec)) {
        error = "Cannot copy " + installed + " to " + partial.string() + ": " + ec.message();
        fs::remove(partial, ec);
        return false;
    }
    // The current target is copied to ".bak" before it is replaced; on failure the partial copy is
    // removed and the target is left untouched.
    if (fs::exists(target, ec) && !fs::copy_file(target, kept, fs::copy_options::overwrite_existing, ec)) {
        error = "Cannot keep the damaged profile as " + kept + ": " + ec.message();
        fs::remove(partial, ec);
        return false;
    }
    fs::rename(partial, target, ec);
    if (ec) {
        error = "Cannot replace " + target + ": " + ec.message();
        fs::remove(partial, ec);
        return false;
    }
    return true;
}
