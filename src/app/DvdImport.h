// The import of a disc's titles into the source list: one row per readable title, with its role.
#pragma once

#include "DvdRecords.h"
#include "Platform.h"

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class TSourceRows;
struct TlvFilesRecord;

// The caption of a drive's entry in "Add DVD Driver": the device, ":" and the disc's label.
std::string DriveEntryCaption(const TOpticalDrive& drive);

// The disc a chosen path stands for: an ISO image, a device or a disc folder itself; for a VIDEO_TS folder
// or an .IFO file in it, the folder holding the VIDEO_TS folder (for a loose .IFO file, its own folder).
std::string DiscRootOfChoice(const std::string& chosenFile);
// A path that may name a disc by its kind (for dropping on the window): a folder, a device, an .iso or an
// .ifo file.
bool MayBeDisc(const std::string& path);

// Fills the audio and subtitle combos with the streams of the row's title by name, the subtitle combo
// ending with "None", selects the row's choices and ticks the streams the row writes as tracks in the
// format. A title without audio leaves the audio combo empty and disabled.
void ShowStreamChoices(QComboBox* audio, QComboBox* subtitle, const TlvFilesRecord& record, int formatCode);

// True when something readable is at the path: a directory, a regular file, or a device with a medium.
bool DiscPresent(const std::string& root);

class TDvdImport {
  public:
    // The main-window controls the import fills.
    struct TControls {
        TSourceRows* Rows;
        QComboBox* cmbAudioLanguage;
        QComboBox* cmbSubtitle;
        QLineEdit* edtFrom;
        QLineEdit* edtTo;
    };

    // clearList empties the source list as the Clear command does (it also stops the preview); it runs
    // once the new disc's titles are read.
    TDvdImport(TControls controls, std::function<void()> clearList);

    // Folder the plug-in is loaded from; default the "LibAV" folder beside the executable.
    std::string PlugInFolder;

    // Replaces the list with the titles of the disc at root, and driveRoot with root. Something that is
    // no disc or has no readable title is said so and leaves the list and driveRoot as they were.
    // Returns the number of rows added.
    int Import(const std::string& root, std::string& driveRoot);

  private:
    void addTitle(int index, const TDvdTitleInfo& title);
    void keepCurrentDisc(const std::string& driveRoot);
    TControls controls_;
    std::function<void()> clearList_;
};
