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
// Why no file can be created in the folder, in the system's words; empty when one can.
std::string FolderWriteProblem(const std::string& folder);
// The project version, for example "1.0.0.0".
std::string FileVersionText();
// The version as the window caption shows it: a blank, the major number, ".", then minor, release and build
// without separators, and a blank ("3.9.8.0" gives " 3.980 "). Empty when the text is not a version.
std::string FileVersionCaption(const std::string& version = FileVersionText());
// The folder of the running executable, with a trailing "/".
std::string ProgramFolder();

struct TOpticalDrive {
    std::string Device; // for example /dev/sr0
    std::string Label;  // the disc's volume identifier, empty when there is no disc
};
// The optical drives of this machine, in device order.
std::vector<TOpticalDrive> ListOpticalDrives();
// The same from other folders: sr* entries of sysBlockFolder, devices of the same name in deviceFolder.
std::vector<TOpticalDrive> ListOpticalDrives(const std::string& sysBlockFolder,
                                             const std::string& deviceFolder);
// The volume identifier of the ISO 9660 file system on a device or in an image file, trimmed;
// empty when there is none or it cannot be read.
std::string VolumeLabel(const std::string& deviceOrImage);
