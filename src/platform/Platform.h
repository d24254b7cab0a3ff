// The Linux side of the system's platform needs: folders, user, version, drives.
#pragma once

#include <string>
#include <vector>

// The application data folder: $XDG_CONFIG_HOME/quintor/ (default ~/.config/quintor/), with a trailing "/".
std::string SpecialFolder();
// $HOME (falls back to the password database), without a trailing "/".
std::string HomeFolder();
std::string LoginUserName();
// True when a file can be created in the folder (a temporary "DAXXXXXX" is made and removed).
bool CanWriteFolder(const std::string& folder);
// The project version, for example "1.0.0.0".
std::string FileVersionText();
// The folder of the running executable, with a trailing "/".
std::string ProgramFolder();

struct TOpticalDrive {
    std::string Device; // for example /dev/sr0
    std::string Label;  // the disc's volume identifier, empty when there is no disc
};
std::vector<TOpticalDrive> ListOpticalDrives();
