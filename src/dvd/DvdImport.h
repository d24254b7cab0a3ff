// The import of a disc's titles into the source list: one checked row per readable title.
#pragma once

#include "DvdRecords.h"
#include "Platform.h"

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class TSourceList;

// The caption of a drive's entry in "Add DVD Driver": the device, ":" and the disc's label.
std::string DriveEntryCaption(const TOpticalDrive& drive);

// The disc a chosen file stands for: an ISO image itself; for an .IFO file, the folder holding its
// VIDEO_TS folder (or its own folder when that is not named VIDEO_TS).
std::string DiscRootOfChoice(const std::string& chosenFile);

// True when something readable is at the path: a directory, a regular file, or a device with a medium.
bool DiscPresent(const std::string& root);

class TDvdImport {
  public:
    // The main-window controls the import fills.
    struct TControls {
        TSourceList* lvFiles;
        QComboBox* cmbAudioLanguage;
        QComboBox* cmbSubtitle;
        QLineEdit* edtFrom;
        QLineEdit* edtTo;
    };

    // clearList empties the source list as the Clear command does (it also stops the preview).
    TDvdImport(TControls controls, std::function<void()> clearList);

    // Folder the plug-in is loaded from; default the "LibAV" folder beside the executable.
    std::string PlugInFolder;

    // Replaces the list with the titles of the disc at root; driveRoot takes the path once the plug-in
    // is bound. Returns the number of rows added.
    int Import(const std::string& root, std::string& driveRoot);

  private:
    void addTitle(int index, const TDvdTitleInfo& title);
    TControls controls_;
    std::function<void()> clearList_;
};
