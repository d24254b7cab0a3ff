// Setting up the jobs of a batch, shared by the main window's Start and the command line's convert: the
// output file names, the part of a title a row converts, and one conversion job per checked row with the
// options of the chosen format.
#pragma once

#include "CropDetect.h"
#include "DvdRecords.h"
#include "FormatTracks.h"
#include "ThreadPriority.h"

#include <cstdint>
#include <string>
#include <vector>

class TCustomFFmpegComponent;
class TIniFile;
struct TlvFilesRecord;

// What a batch reads: the user settings and the format profiles, and the choices a caller may make
// instead of the stored ones.
struct TBatchSettings {
    std::string SettingsFile;
    std::string ProfileFile;
    int FormatCode = -1;      // -1: "FormatCode" of the settings
    std::string OutputFolder; // empty: "OutPutDir" of the settings
    std::string ZoomMode;     // empty: "parazoom" of the format's user section (default "lbox")
    bool AutoCrop = false;    // rows without a crop of their own lose the black bars their title carries
};

// The next free output name in the folder: the caption's file name without its extension, then
// "_(new)" or the first free "_(new_N)", then the extension (with its dot). The name is reserved
// (OutputReservation.h): the caller's job takes it over, or the caller gives it up. A name is free when
// no file has it and no conversion is writing it.
std::string NextOutputName(std::string folder, const std::string& caption, const std::string& extension);
// The next free output name in folder "OutPutDir", which is created when missing; when it cannot be
// created, the default folder is used and stored, with a warning.
std::string MakeOutputName(const std::string& caption, const std::string& extension, TIniFile& settings);

// The part of its title a row converts, in microseconds: the trim, narrowed to the chapter range when the
// range does not cover the whole title.
struct TJobRange {
    int64_t StartTime = 0;     // input start
    int64_t RecordingTime = 0; // length; 0 = to the end
    bool Empty = false;        // the chapter range and the trim do not overlap
};
TJobRange RowRange(const TlvFilesRecord& record);

// The thread priority of the conversions for the preferences' work priority "priority" (0 "Idle",
// 1 "Normal", 2 "Lower", 3 "Lowest"); another value counts as "Normal".
TThreadPriority WorkPriority(int priority);

// The plug-in's choice for reading the row's title: its audio stream and subtitle.
TDvdParam RowDvdParam(const TlvFilesRecord& record);
// The row's choices of streams, as the formats plan the tracks of a job.
TTrackChoice RowTrackChoice(const TlvFilesRecord& record);

// The row changes the pictures: picture values off neutral, or a first mark with a text or a picture file.
bool RowNeedsCustomHook(const TlvFilesRecord& record);

enum TJobSetupResult {
    jsAdded,   // the job is in the component
    jsSkipped, // the row was left out (its title cannot be read again or opened, or its range is empty)
    jsRefused  // the component or the format's profile refused the job; the batch must not start
};

struct TJobSetup {
    TJobSetupResult Result = jsSkipped;
    int TaskIndex = -1;
    std::string OutputFile;
    bool AutoCropped = false; // the crop is the detected one, AutoCrop
    TCropMargins AutoCrop;
    std::vector<std::string> Notes; // what the format leaves out of the title (also logged)
};

// Sets up the job of one checked row: reads its title again, names the output, takes the zoom mode from
// "parazoom", sets the plug-in's title and streams, adds the job on "opendvd:" + driveRoot, detects the
// title's black bars when the batch crops automatically, assembles the output options and sets the output
// file. Problems are shown through ShowMessage ("Warning"); an exception of the option assembly (a
// non-numeric volume) goes to the caller.
TJobSetup SetUpBatchJob(TCustomFFmpegComponent& component, TlvFilesRecord& record, const std::string& caption,
                        const std::string& driveRoot, const TBatchSettings& batch);
