// The audio and subtitle tracks of a job: what each output format can hold beyond one picture and one
// sound, which of a title's streams a row's choices give, and the output tracks that write them.
#pragma once

#include "DvdRecords.h"
#include "JobOptions.h"

#include <optional>
#include <string>
#include <vector>

class TIniFile;

// What a format holds of a title's streams.
struct TFormatTracks {
    bool SeveralAudio = false;  // more than one audio track
    bool SoftSubtitles = false; // DVD subtitles as tracks of their own
    bool AllByDefault = false;  // every stream of the title unless the row chose
    bool CopiesVideo = false;   // the pictures are copied, so nothing can be drawn into them
};
TFormatTracks FormatTrackRule(int code);

// A row's choices of streams.
struct TTrackChoice {
    // Audio and subtitle streams to write as tracks (ids, any order); nullopt: the format's default
    // (every stream for the archive formats; the chosen audio alone, and no subtitle track, otherwise).
    std::optional<std::vector<int32_t>> Audio;
    std::optional<std::vector<int32_t>> Subtitles;
    // The chosen audio and subtitle (0 for none): marked as the default tracks, or the audio of a
    // format with one track and the subtitle drawn into the pictures.
    int32_t AudioStreamId = 0;
    int32_t SubtitleStreamId = 0;
    // The chosen subtitle is drawn into the pictures also by formats that hold subtitle tracks.
    bool BurnSubtitle = false;
};

struct TTrackPlan {
    std::vector<int32_t> Audio;     // audio tracks in the title's order
    std::vector<int32_t> Subtitles; // subtitle tracks in the title's order
    int32_t DefaultAudio = 0;       // the plug-in's audio stream: the chosen one when it is written
    int32_t DefaultSubtitle = 0;    // the subtitle track marked default; 0 for none
    int32_t BurnedSubtitle = 0;     // the subtitle drawn into the pictures; 0 for none
    // Tracks are written one by one (empty: the one audio and subtitle stream as before).
    bool Tracks = false;
    std::vector<std::string> Notes; // what the job leaves out, for the log
};
TTrackPlan PlanTracks(int code, const TDvdTitleInfo& title, const TTrackChoice& choice);

// The output tracks of a plan, each audio track with the codec the format's settings choose ("pass
// through" copies AC-3, DTS and MPEG audio and turns LPCM into FLAC), subtitles copied. options already
// holds the assembled audio settings (codec, channels, rate, bit rate) that tracks of other formats take.
void AssembleTracks(int code, const TTrackPlan& plan, const TDvdTitleInfo& title, TOutputOptions& options,
                    const TIniFile& profile, const TIniFile& settings);
