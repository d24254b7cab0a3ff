/*
 * Reads a DVD through the plug-in and fills the source list with one row per readable title. For
 * each title it chooses default streams and shows its audio and subtitle choices in the combo
 * boxes above the list. Import checks the plug-in, the disc's presence and the title count before
 * clearing anything. A failure therefore keeps the old list and points the plug-in back at the old
 * disc. Free helpers turn a chosen file or folder into a disc root and tell whether a path can be
 * or hold a disc.
 */
#include "DvdImport.h"

#include "DVDPlugIn.h"
#include "DvdStreamNames.h"
#include "FFmpegLoader.h"
#include "FormatCatalogue.h"
#include "GlobalObject.h"
#include "IniFile.h"
#include "InterfaceServices.h"
#include "RowTracks.h"
#include "SourceRows.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Works byte by byte, so only ASCII letters change; the cast to unsigned char keeps std::tolower
// defined for bytes above 127.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

std::string DriveEntryCaption(const TOpticalDrive& drive) {
    // Example: device "/dev/sr0" with label "MOVIE" gives "/dev/sr0: MOVIE"; without a label it
    // gives just "/dev/sr0:".
    return drive.Label.empty() ? drive.Device + ":" : drive.Device + ": " + drive.Label;
}

// Examples: "/media/d/VIDEO_TS", "/media/d/VIDEO_TS/" and "/media/d/VIDEO_TS/VTS_01_0.IFO" all
// give "/media/d", in any letter case. An IFO outside a VIDEO_TS folder gives its own folder, and
// any other file, such as an image, comes back unchanged.
std::string DiscRootOfChoice(const std::string& chosenFile) {
    fs::path chosen(chosenFile);
    if (!chosen.has_filename() && chosen.has_parent_path()) chosen = chosen.parent_path(); // a trailing "/"
    const std::string name = lowerCase(chosen.filename().string());
    if (name == "video_ts" && chosen.has_parent_path()) return chosen.parent_path().string();
    if (lowerCase(chosen.extension().string()) != ".ifo") return chosenFile;
    const fs::path folder = chosen.parent_path();
    if (lowerCase(folder.filename().string()) == "video_ts" && folder.has_parent_path())
        return folder.parent_path().string();
    return folder.string();
}

// Folders and block devices pass as they are; regular files pass only as .iso or .ifo. A path
// whose status cannot be read has no type, so the result is false.
bool MayBeDisc(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status) || fs::is_block_file(status)) return true;
    const std::string extension = lowerCase(fs::path(path).extension().string());
    return fs::is_regular_file(status) && (extension == ".iso" || extension == ".ifo");
}

bool DiscPresent(const std::string& root) {
    struct stat info {};
    if (root.empty() || stat(root.c_str(), &info) != 0) return false;
    // A folder needs read and search permission; an image file needs only read.
    if (S_ISDIR(info.st_mode)) return access(root.c_str(), R_OK | X_OK) == 0;
    if (S_ISREG(info.st_mode)) return access(root.c_str(), R_OK) == 0;
    if (S_ISBLK(info.st_mode)) {
        // Opening a drive without a medium fails (ENOMEDIUM).
        const int fd = open(root.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        close(fd);
        return true;
    }
    return false;
}

TDvdImport::TDvdImport(TControls controls, std::function<void()> clearList)
    : PlugInFolder(DefaultLibraryPath()), controls_(controls), clearList_(std::move(clearList)) {}

// Returns the number of rows after the import, or 0 whenever nothing was imported; driveRoot
// changes only on success.
int TDvdImport::Import(const std::string& root, std::string& driveRoot) {
    if (!IsDvdPlugInLoaded() && !LoadDvdPlugIn(PlugInFolder, DvdInitText)) {
        ShowMessage("Warning", DvdLastError());
        return 0;
    }
    if (!DiscPresent(root)) {
        ShowMessage("Warning", "Can't find a DVD Disk!");
        return 0;
    }
    // The list is replaced only by a disc with a readable title; until then it stays as it was.
    const int32_t count = EnumDvdTitles(root);
    // The damaged-disc code is tested before the general count < 1 case, so it gets its own
    // warning instead of the no-titles message.
    if (count == DvdDamagedDisc) {
        // Nothing could be read safely.
        keepCurrentDisc(driveRoot);
        ShowMessage("Warning", DvdPlugInErrorText());
        return 0;
    }
    if (count < 1) {
        const std::string reason = DvdPlugInErrorText();
        keepCurrentDisc(driveRoot);
        ShowMessage("Message",
                    "No DVD title(s) found. Maybe not a valid DVD." + (reason.empty() ? "" : "\n" + reason),
                    mkInformation);
        return 0;
    }
    std::vector<std::pair<int, std::unique_ptr<TDvdTitleInfo>>> titles;
    for (int32_t i = 0; i < count; ++i) {
        auto title = std::make_unique<TDvdTitleInfo>();
        // An unreadable title is reported and skipped while the rest still load. Each title keeps
        // its disc index, so row names and plug-in lookups keep the disc's numbering even with
        // gaps.
        if (!GetDvdTitle(i, *title)) {
            ShowMessage("Warning",
                        "Title #" + std::to_string(i + 1) + " is invalid: " + DvdTitleErrorText(i));
            continue;
        }
        titles.emplace_back(i, std::move(title));
    }
    if (titles.empty()) {
        keepCurrentDisc(driveRoot);
        return 0;
    }
    // The list is cleared only here, after at least one title was read.
    if (clearList_) clearList_();
    driveRoot = root;
    for (const auto& [index, title] : titles)
        addTitle(index, *title);
    if (controls_.Rows->Count() > 0) controls_.Rows->Select(0);
    return controls_.Rows->Count();
}

// The rows of the list read their titles again at Start: the plug-in goes back to their disc.
void TDvdImport::keepCurrentDisc(const std::string& driveRoot) {
    // Enumerating the previous root again switches the plug-in back after the failed call on the
    // new disc; an empty list has nothing to restore.
    if (!driveRoot.empty() && controls_.Rows->Count() > 0) EnumDvdTitles(driveRoot);
}

void TDvdImport::addTitle(int index, const TDvdTitleInfo& title) {
    auto record = std::make_unique<TlvFilesRecord>();
    record->Title = title;
    record->TitleIndex = index;
    // The edit dialogs name the title in their captions.
    record->SourceName = "DVD Title " + std::to_string(index + 1);
    record->TitleSeconds = RoundSeconds(title.Seconds);
    record->ChapterFrom = 1;
    record->ChapterTo = title.ChapterCount;
    // The role is set only when the plug-in reports one; otherwise the record keeps its default.
    if (TDvdTitleRole role; GetDvdTitleRole(index, role)) record->Role = role;
    ChooseDefaultStreams(*record);
    // The controls above the list show the title just added.
    ShowStreamChoices(controls_.cmbAudioLanguage, controls_.cmbSubtitle, *record,
                      GlobalObject ? ReadFormatCode(TIniFile(GlobalObject->SettingsFile()))
                                   : DefaultFormatCode);

    const std::string duration = "   " + FormatSeconds(record->TitleSeconds);
    // Columns: the duration twice, the picture size such as "720 x 576", the video format's name,
    // and an empty last column.
    std::vector<std::string> texts = {duration, duration,
                                      "   " + std::to_string(title.Width) + " x " + std::to_string(title.Height),
                                      "   " + DvdFormatName(title.VideoFormat), ""};
    controls_.Rows->Add("DVD Title " + std::to_string(index + 1), std::move(texts), std::move(record));
    // The chapter fields show the whole title, 1 to its chapter count, matching ChapterFrom and
    // ChapterTo.
    controls_.edtFrom->setText(QString::number(1));
    controls_.edtTo->setText(QString::number(title.ChapterCount));
}

void ShowStreamChoices(QComboBox* audio, QComboBox* subtitle, const TlvFilesRecord& record, int formatCode) {
    const TDvdTitleInfo& title = record.Title;
    // The counts are clamped to DvdMaxAudio and DvdMaxSubtitles, so a count from the plug-in
    // beyond them never reads past the Audio or Subtitles arrays.
    const int audioCount = std::clamp<int>(title.AudioCount, 0, DvdMaxAudio);
    const int subtitleCount = std::clamp<int>(title.SubtitleCount, 0, DvdMaxSubtitles);
    const std::vector<int32_t> audioTracks = RowAudioTracks(record, formatCode);
    const std::vector<int32_t> subtitleTracks = RowSubtitleTracks(record, formatCode);
    // Sets the check state of the item just added: checked when its stream id is one of the row's
    // chosen tracks.
    const auto tick = [](QComboBox* combo, const std::vector<int32_t>& tracks, int32_t id) {
        const bool ticked = std::find(tracks.begin(), tracks.end(), id) != tracks.end();
        combo->setItemData(combo->count() - 1, ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    };
    // Signals stay blocked while the boxes are cleared and refilled, so none of these changes
    // emits a change signal.
    const QSignalBlocker audioBlocker(audio);
    const QSignalBlocker subtitleBlocker(subtitle);
    audio->clear();
    audio->setEnabled(audioCount > 0);
    for (int i = 0; i < audioCount; ++i) {
        audio->addItem(qs(DvdAudioText(title.Audio[i])));
        tick(audio, audioTracks, title.Audio[i].StreamId);
    }
    if (audioCount > 0)
        audio->setCurrentIndex(record.AudioItem < 0 || record.AudioItem >= audioCount ? 0 : record.AudioItem);
    subtitle->setEnabled(true);
    subtitle->clear();
    for (int i = 0; i < subtitleCount; ++i) {
        subtitle->addItem(qs(DvdSubtitleText(title.Subtitles[i])));
        tick(subtitle, subtitleTracks, title.Subtitles[i].StreamId);
    }
    // The no-subtitle entry always comes last, at index subtitleCount. It is the fallback for an
    // out-of-range SubtitleItem and gets no check state.
    subtitle->addItem(QString::fromUtf8(DvdNoSubtitleText));
    subtitle->setCurrentIndex(
        record.SubtitleItem < 0 || record.SubtitleItem > subtitleCount ? subtitleCount : record.SubtitleItem);
    // The signals are blocked: the hints that follow the current item are set here.
    audio->setToolTip(audio->currentText());
    subtitle->setToolTip(subtitle->currentText());
}
