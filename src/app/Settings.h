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

// The folder stored under key (default DefaultVideoFolder()); when it cannot be written, the default
// folder replaces it and is written back at once.
std::string ReadWritableFolder(const char* key);
