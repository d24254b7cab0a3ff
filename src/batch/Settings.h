// The user settings file: section and key names, defaults, and the folder rule.
// Nothing is cached: every call opens the file.
#pragma once

#include "IniFile.h"

#include <string>

namespace SettingsKey {
inline constexpr char Section[] = "settings";
inline constexpr char OutPutDir[] = "OutPutDir";
inline constexpr char SnapOutPutDir[] = "SnapOutPutDir";
inline constexpr char FormatName[] = "FormatName";
inline constexpr char FormatCode[] = "FormatCode";
inline constexpr char Volume[] = "volume";
inline constexpr char Mute[] = "mute";
inline constexpr char SnapFullSize[] = "snapFullSize";
inline constexpr char SnapSmallSize[] = "snapSmallSize";
inline constexpr char SnapBmp[] = "snapBmp";
inline constexpr char SnapJpg[] = "snapJpg";
inline constexpr char JpgCmp[] = "jpgCmp";
inline constexpr char Priority[] = "priority";
inline constexpr char SimultaneousJobs[] = "simultaneousJobs"; // 0 = automatic, else 1 to 4
inline constexpr char LastDisc[] = "LastDisc"; // the path of the disc imported last
} // namespace SettingsKey

inline constexpr char SettingsFileName[] = "quintordvdtoflvconverter.ini";
inline constexpr char ProfileFileName[] = "quintorflvformat.ini";

// The folder every output and snapshot folder falls back to: $HOME/videoconverter.
std::string DefaultVideoFolder();

// The user settings file named by GlobalObject.
TIniFile UserSettings();

// Copies the installed profile file to target when target does not exist yet; true when target exists
// afterwards.
bool InstallProfileFile(const std::string& installed, const std::string& target);
// The profile file to read: target, installed there first when missing; when the settings folder cannot
// take it, the installed file itself, which is only read.
std::string UsableProfileFile(const std::string& installed, const std::string& target);

// What the user must know about the settings file before it is used, said once: it cannot be read (the
// stored choices are not used and no change is saved; the file is kept as it is), or its folder cannot be
// written (no change is saved). Empty when neither.
std::string SettingsFileNotice(const std::string& settingsFile);
// A 0/1 setting; any other value (or none) counts as def.
bool ReadSettingsFlag(const TIniFile& settings, const char* key, bool def);

// Why the profile file at target is damaged: it cannot be read, or it lacks a section or a key that the
// installed profile has. Empty when it is whole, or when there is no installed profile to compare with.
std::string ProfileFileDamage(const std::string& installed, const std::string& target);
// Puts the installed profile in place of target, keeping the damaged file as target + ".bak". False, with
// the reason in error, when that cannot be done; target is then as it was.
bool RestoreProfileFile(const std::string& installed, const std::string& target, std::string& error);

// The folder stored under key (default DefaultVideoFolder()); when it cannot be written, the default
// folder replaces it and is written back at once.
std::string ReadWritableFolder(const char* key);

// Takes a folder the user chose for the folder setting key while shown is the folder shown. An empty or
// unchanged choice changes nothing; one shorter than 4 characters is refused with a "Warning". A folder
// that cannot be written is replaced by the default folder, after a "Warning". The folder taken is stored
// under key at once and returned; the result is empty when nothing changed.
std::string StoreChosenFolder(const std::string& chosen, const std::string& shown, const char* key);
