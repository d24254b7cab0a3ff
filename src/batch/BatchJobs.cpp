/*
 * Prepares one conversion task per source row for the FFmpeg component. SetUpBatchJob checks the
 * row's title and time range and sets the DVD plug-in's parameters and streams. It then picks and
 * reserves an output name, opens the disc as an input task, and gives that task output options
 * built from the format profile, the settings, the crop and the track plan. The helpers above it
 * turn a row into its range, plug-in parameters and track choice. Once reserved, an output name is
 * released on each later failure, and each failure is shown as a warning.
 */
#include "BatchJobs.h"

#include "AssembleOptions.h"
#include "DVDPlugIn.h"
#include "FFmpegComponent.h"
#include "FFmpegLogger.h"
#include "FFmpegUtils.h"
#include "FormatCatalogue.h"
#include "FormatProfile.h"
#include "IniFile.h"
#include "InterfaceServices.h"
#include "LvFilesRecord.h"
#include "OutputReservation.h"
#include "RowCrop.h"
#include "Settings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool pathExists(const fs::path& path) {
    std::error_code ec;
    // symlink_status makes a broken link count as existing, since its name is taken.
    return fs::exists(fs::symlink_status(path, ec));
}

bool makeFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // True when the folder exists afterwards, whether it was made now or was already there.
    return fs::is_directory(folder, ec);
}

std::string outputFolder(TIniFile& settings) {
    std::string folder =
        settings.ReadString(SettingsKey::Section, SettingsKey::OutPutDir, DefaultVideoFolder());
    // An empty or uncreatable stored folder is replaced by the default, which is created and
    // stored so that later conversions use it directly.
    if (!folder.empty() && makeFolder(folder)) return folder;
    const std::string fallback = DefaultVideoFolder();
    ShowMessage("Warning", "Cannot create output directory:" + folder + ".It will create default directory " +
                               fallback + "!");
    makeFolder(fallback);
    settings.WriteString(SettingsKey::Section, SettingsKey::OutPutDir, fallback);
    return fallback;
}

constexpr int64_t microsecondsPerMillisecond = 1000;

// Display aspect of the job's video stream as the input opening found it; 0 when unknown.
double streamAspect(TCustomFFmpegComponent& component, int task) {
    TAVProbe* probe = component.InputProbe(task, 0);
    TVideoStreamInfo video;
    // Any failing step, or a missing video stream, gives 0.
    if (!probe || probe->VideoStreamIndex() < 0 || !probe->GetVideoStreamInfo(-1, video)) return 0.0;
    return video.DisplayAspect;
}

// How long the title plays as its streams tell (what the engine measures a start against); the disc's
// own statement when they cannot be read.
int64_t PlayedLength(TCustomFFmpegComponent& component, const std::string& driveRoot,
                     const TDvdTitleInfo& title) {
    TFileStreamInfo info;
    TAVProbe& probe = component.Probe();
    // The probe opens the disc path, which names no title; SetUpBatchJob sets the row's plug-in
    // parameters before calling this.
    const bool probed = probe.LoadFile(DvdSourcePrefix + driveRoot) && probe.GetFileStreamInfo(info);
    probe.CloseFile();
    if (probed && info.Duration > 0) return info.Duration;
    // For example, 5.5 seconds gives 5500000 microseconds.
    return static_cast<int64_t>(std::llround(title.Seconds * 1e6));
}

} // namespace

std::string NextOutputName(std::string folder, const std::string& caption, const std::string& extension) {
    // Example: folder "/v", caption "Title 1.vob" and ".mp4" give "/v/Title 1_(new).mp4", then
    // "/v/Title 1_(new_1).mp4", "_(new_2)" and so on while names are taken.
    if (folder.empty() || folder.back() != '/') folder += '/';
    // Only the caption's last path part is used, without its extension.
    const std::string base = folder + fs::path(caption).filename().stem().string();
    std::string name = base + "_(new)" + extension;
    // Taken by creating it: another conversion choosing at the same moment gets the next name.
    for (int n = 1; pathExists(name) || ReserveOutputFile(name) == EEXIST; ++n)
        name = base + "_(new_" + std::to_string(n) + ")" + extension;
    // The search stops at the first name that does not exist and whose reservation gives anything
    // but EEXIST.
    return name;
}

std::string MakeOutputName(const std::string& caption, const std::string& extension, TIniFile& settings) {
    return NextOutputName(outputFolder(settings), caption, extension);
}

TJobRange RowRange(const TlvFilesRecord& record) {
    TJobRange range;
    // A negative start or trim length counts as none.
    range.StartTime = std::max<int64_t>(record.StartTime, 0);
    range.RecordingTime = std::max<int64_t>(record.TrimLength, 0);

    const TDvdTitleInfo& title = record.Title;
    const int count = title.ChapterCount;
    const int from = std::max(record.ChapterFrom, 1);
    // A ChapterTo below 1 means up to the last chapter, and larger values are cut to the count.
    // With one chapter, the whole title chosen, an inverted choice or a first chapter past the
    // known starts, the trim range is returned unchanged.
    const int to = record.ChapterTo < 1 ? count : std::min(record.ChapterTo, count);
    // Chapter starts are known for the first DvdMaxChapterStarts chapters only.
    if (count <= 1 || (from <= 1 && to >= count) || from > to || from > DvdMaxChapterStarts) return range;
    // Chapter starts are stored in milliseconds and the range is kept in microseconds.
    const int64_t chapterStart = int64_t{title.ChapterStarts[from - 1]} * microsecondsPerMillisecond;
    int64_t chapterEnd;
    if (to < count) {
        // The end of chapter to is the start of chapter to + 1, which is known only below
        // DvdMaxChapterStarts; otherwise the trim range stays.
        if (to >= DvdMaxChapterStarts) return range;
        chapterEnd = int64_t{title.ChapterStarts[to]} * microsecondsPerMillisecond;
    } else {
        chapterEnd = static_cast<int64_t>(title.Seconds * 1e6);
    }
    // Without a trim length, the trimmed part runs to the end.
    const int64_t trimEnd = range.RecordingTime > 0 ? range.StartTime + range.RecordingTime : INT64_MAX;
    const int64_t start = std::max(chapterStart, range.StartTime);
    const int64_t end = std::min(chapterEnd, trimEnd);
    // Worked example: chapter starts at 0, 60000 and 120000 ms, chapter 2 only, and a trim from 90
    // s lasting 60 s. Then start = max(60 s, 90 s) = 90 s and end = min(120 s, 150 s) = 120 s,
    // giving 30 s from 90 s. A trim that starts after the chapter ends marks the range Empty.
    if (end <= start) {
        range.Empty = true;
        return range;
    }
    range.StartTime = start;
    range.RecordingTime = end - start;
    return range;
}

TDvdParam RowDvdParam(const TlvFilesRecord& record) {
    TDvdParam param{};
    param.TitleIndex = record.TitleIndex;
    param.Param2 = 0;
    param.Param3 = 1;
    // Negative stream ids reach the plug-in as 0.
    param.AudioStreamId = std::max(record.AudioStreamId, 0);
    param.SubtitleStreamId = std::max(record.SubtitleStreamId, 0);
    param.Param6 = 2;
    param.Param7 = 0;
    return param;
}

TTrackChoice RowTrackChoice(const TlvFilesRecord& record) {
    TTrackChoice choice;
    choice.Audio = record.AudioTracks;
    choice.Subtitles = record.SubtitleTracks;
    choice.AudioStreamId = std::max(record.AudioStreamId, 0);
    choice.SubtitleStreamId = std::max(record.SubtitleStreamId, 0);
    choice.BurnSubtitle = record.BurnSubtitle;
    return choice;
}

bool RowNeedsCustomHook(const TlvFilesRecord& record) {
    // Picture settings other than 255, 0, 255 and 0, or a first mark with text or a picture, call
    // for the custom hook; a missing first mark, or one with neither, does not.
    if (record.Brightness != 255 || record.Contrast != 0 || record.Saturation != 255 || record.Exposure != 0)
        return true;
    if (record.Marks.empty() || record.Marks.front() == nullptr) return false;
    const TWmRec& first = *record.Marks.front();
    return !first.MarkText.empty() || !first.ImageFile.empty();
}

TJobSetup SetUpBatchJob(TCustomFFmpegComponent& component, TlvFilesRecord& record, const std::string& caption,
                        const std::string& driveRoot, const TBatchSettings& batch) {
    TJobSetup setup;
    TDvdTitleInfo title;
    if (!GetDvdTitle(record.TitleIndex, title)) {
        ShowMessage("Warning", "Title #" + std::to_string(record.TitleIndex + 1) + " is invalid");
        // Returns with the result TJobSetup starts with; only profile, stream and output failures
        // set jsRefused.
        return setup;
    }
    const TJobRange range = RowRange(record);
    // Set before PlayedLength, whose probe opens the disc path without naming a title.
    SetDvdParam(RowDvdParam(record));
    const int64_t titleEnd =
        range.StartTime > 0 ? PlayedLength(component, driveRoot, title) : static_cast<int64_t>(0);
    // A titleEnd of 0 (not measured, or unknown) skips this check.
    if (titleEnd > 0 && range.StartTime >= titleEnd) {
        ShowMessage("Warning", "Start " + SecondsText(range.StartTime) + " s is past the end of Title " +
                                   std::to_string(record.TitleIndex + 1) + " (" + SecondsText(titleEnd) +
                                   " s)");
        return setup;
    }
    if (range.Empty) {
        ShowMessage("Warning",
                    "Title #" + std::to_string(record.TitleIndex + 1) +
                        ": the chapter range lies outside the trimmed part, the title is left out.");
        return setup;
    }

    TIniFile settings(batch.SettingsFile);
    const TIniFile profile(batch.ProfileFile);
    // A negative format code in batch means the one stored in the settings.
    const int code = batch.FormatCode >= 0 ? batch.FormatCode : ReadFormatCode(settings);
    for (const std::string& problem :
         {ProfileSectionProblem(profile, code), VideoEncoderProblem(settings, profile, code)}) {
        // The first non-empty problem refuses the job; no output name exists yet that would need
        // releasing.
        if (problem.empty()) continue;
        ShowMessage("Warning", problem);
        setup.Result = jsRefused;
        return setup;
    }
    const std::string extension = "." + FormatFileExt(profile, code);
    setup.OutputFile = batch.OutputFolder.empty() ? MakeOutputName(caption, extension, settings)
                                                  : NextOutputName(batch.OutputFolder, caption, extension);
    // The batch's zoom mode wins; otherwise the format's "parazoom" setting is used, with "lbox"
    // when it is unset.
    record.ZoomMode = batch.ZoomMode.empty() ? settings.ReadString(FormatSection(code), "parazoom", "lbox")
                                             : batch.ZoomMode;

    TTrackPlan plan = PlanTracks(code, title, RowTrackChoice(record));
    const bool copiesVideo = FormatTrackRule(code).CopiesVideo;
    if (copiesVideo && RowNeedsCustomHook(record))
        plan.Notes.push_back(FormatCodeCaption(code) +
                             " copies the pictures: the row's marks and picture settings are left out");
    // The parameters are set again with the plan's default audio (0 when it has none) and its
    // burned subtitle, replacing the row's own streams set above.
    TDvdParam param = RowDvdParam(record);
    param.AudioStreamId = std::max(plan.DefaultAudio, 0);
    param.SubtitleStreamId = plan.BurnedSubtitle;
    SetDvdParam(param);
    if (plan.Tracks) {
        // Audio streams come first and subtitles after them, in one list for the plug-in.
        std::vector<int32_t> streams = plan.Audio;
        streams.insert(streams.end(), plan.Subtitles.begin(), plan.Subtitles.end());
        if (!SetDvdStreams(streams)) {
            ReleaseOutputFile(setup.OutputFile);
            ShowMessage("Warning",
                        "The DVD plug-in cannot serve several streams of a title: " + DvdPlugInErrorText());
            setup.Result = jsRefused;
            return setup;
        }
    }

    TInputOptions input;
    InitInputOptions(input);
    input.StartTime = range.StartTime;
    // Copied pictures need every presentation time, which a disc states only for some of them.
    if (copiesVideo) input.ExtOptions = "fflags=+genpts";
    const int task = component.AddTask(DvdSourcePrefix + driveRoot, &input);
    if (task < 0) {
        // The title's own trouble: the other titles may still convert.
        ReleaseOutputFile(setup.OutputFile);
        // The name is cleared as well as released, so the setup carries no output name for the
        // title left out.
        setup.OutputFile.clear();
        ShowMessage("Warning", "Title " + std::to_string(record.TitleIndex + 1) +
                                   " cannot be converted: " + component.LastErrorText());
        return setup;
    }

    TOutputOptions output;
    InitOutputOptions(output);
    TCropMargins crop{record.CropTop, record.CropBottom, record.CropLeft, record.CropRight};
    // The archive formats cut the title's black bars off unless the row has a crop of its own.
    setup.AutoCropped = (batch.AutoCrop || (IsArchiveFormatCode(code) && !copiesVideo)) && !crop.Any();
    if (setup.AutoCropped) {
        const TCropDetection detection = DetectRowCrop(record, driveRoot);
        if (!detection.Ok)
            ShowMessage("Warning", "Title #" + std::to_string(record.TitleIndex + 1) +
                                       ": its black bars cannot be found, it is converted uncropped. " +
                                       detection.ErrorText);
        // The detected margins are taken even after a failed detection and its warning.
        crop = setup.AutoCrop = detection.Margins;
    }
    if (crop.Any()) {
        output.CropTop = crop.Top;
        output.CropBottom = crop.Bottom;
        output.CropLeft = crop.Left;
        output.CropRight = crop.Right;
    }
    // streamAspect reads the task's opened video, so it needs the task added above.
    AssembleOptions(record.ZoomMode, code, output, title, profile, settings, streamAspect(component, task),
                    setup.AutoCropped);
    AssembleTracks(code, plan, title, output, profile, settings);
    // Only a positive length is set; zero leaves the recording time as assembled.
    if (range.RecordingTime > 0) output.RecordingTime = range.RecordingTime;
    output.CustomHook = RowNeedsCustomHook(record) && !copiesVideo;
    output.IncompleteName = true; // the name is the program's own: an unfinished output says so

    if (!component.SetOutputFile(task, setup.OutputFile, &output)) {
        // Read first, while the component's last error is still the output's own.
        const std::string reason = component.LastErrorText();
        component.RemoveTask(task);
        ReleaseOutputFile(setup.OutputFile);
        ShowMessage("Warning", reason);
        setup.Result = jsRefused;
        return setup;
    }
    setup.Result = jsAdded;
    setup.TaskIndex = task;
    // Each note is logged with the caption in front and then handed to the caller.
    for (const std::string& note : plan.Notes)
        FFLogger()->Log(nullptr, llInfo, caption + ": " + note);
    setup.Notes = std::move(plan.Notes);
    return setup;
}

TThreadPriority WorkPriority(int priority) {
    static constexpr TThreadPriority priorities[] = {tpIdle, tpNormal, tpLower, tpLowest};
    // Indexes 0 to 3 pick idle, normal, lower and lowest; for example 2 gives tpLower, and -1 or 4
    // gives tpNormal.
    return priority >= 0 && priority < int(std::size(priorities)) ? priorities[priority] : tpNormal;
}
